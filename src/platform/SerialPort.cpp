/*
 * Drives a tty as a raw 8N1 serial line with non-blocking I/O that waits in poll(). open
 * configures the device and flushes it; write and read loop until done and retry interrupted
 * calls. Every device failure goes through fail, which records the errno and closes the port, so
 * later calls find it closed. serialOpenFailureReason turns an open errno into plain advice.
 */
#include "platform/SerialPort.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kor {

SerialPort::~SerialPort()
{
    close();
}

int SerialPort::open(const std::string& device, int baud)
{
    // Reopening closes any previous device first, so one object holds at most one descriptor.
    close();
    speed_t speed;
    // Only two speeds are mapped; any other baud is refused with EINVAL before the device is
    // touched.
    if (baud == 300)
        speed = B300;
    else if (baud == 9600)
        speed = B9600;
    else
        return EINVAL;

    // O_NONBLOCK so that opening never waits for carrier; reads wait in poll().
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;

    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    // Raw mode drops line editing, echo and character translation, so binary replies arrive
    // unchanged.
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN and VTIME at zero, read() returns at once; all waiting is done by poll() with the
    // caller's time-out.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    // DTR and RTS up; a pseudo-terminal has no modem lines, which is no failure.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &lines);
    // Discards bytes queued either way before the open, so stale input is not read as a reply.
    tcflush(fd, TCIOFLUSH);

    // State is set only after every step succeeded; a failed open leaves m_fd at -1.
    m_fd = fd;
    m_device = device;
    m_lastError = 0;
    return 0;
}

void SerialPort::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void SerialPort::fail(int error)
{
    m_lastError = error;
    close();
}

int SerialPort::write(std::span<const std::uint8_t> bytes)
{
    // A closed port records and returns EBADF and closes nothing.
    if (m_fd < 0)
        return m_lastError = EBADF;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A partial write advances `done`, and the loop goes on until every byte is out.
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The output queue is full: wait for room, at most one second.
            pollfd p{m_fd, POLLOUT, 0};
            if (poll(&p, 1, 1000) > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                continue;
            fail(ETIMEDOUT);
            return m_lastError;
        }
        // A write that returns 0 with no error is treated as EIO.
        fail(n < 0 ? errno : EIO);
        return m_lastError;
    }
    return 0;
}

SerialRead SerialPort::read(std::span<std::uint8_t> buffer, int endChar, int timeoutMs)
{
    SerialRead result;
    if (m_fd < 0)
        return result;
    // Starts as TimedOut so every early return on a quiet line reports it; NotOpen is returned
    // only for a closed port.
    result.status = SerialStatus::TimedOut;
    while (result.count < buffer.size()) {
        pollfd p{m_fd, POLLIN, 0};
        // The time-out restarts for each byte, so it bounds the gap between bytes, not the whole
        // reply: 20 bytes 400 ms apart all arrive under a 500 ms time-out.
        const int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return result; // TimedOut, with what did arrive
        // A hang-up with data still pending is read first; only a hang-up with nothing left fails.
        if (ready < 0 || (p.revents & (POLLERR | POLLNVAL)) || ((p.revents & POLLHUP) && !(p.revents & POLLIN))) {
            fail(ready < 0 ? errno : EIO);
            result.status = SerialStatus::Failed;
            return result;
        }
        // One byte at a time, so nothing beyond the end character is taken
        // from the device and nothing is stored beyond the buffer.
        std::uint8_t byte;
        const ssize_t n = ::read(m_fd, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
            result.status = SerialStatus::Failed;
            return result;
        }
        buffer[result.count++] = byte;
        // An endChar of -1 turns the check off, so the read ends only on a full buffer or a
        // time-out.
        if (endChar >= 0 && byte == std::uint8_t(endChar)) {
            result.status = SerialStatus::Ok;
            return result;
        }
    }
    // A full buffer counts as Ok without the end character; an empty buffer gives Ok at once
    // without polling.
    result.status = SerialStatus::Ok;
    return result;
}

void SerialPort::clearReceive()
{
    if (m_fd >= 0)
        tcflush(m_fd, TCIFLUSH);
}

std::string serialOpenFailureReason(const std::string& device, int error)
{
    std::string why = device + ": ";
    // EACCES and EPERM share the group advice, and ENOENT, ENODEV and ENXIO the plug-in advice;
    // other errors fall back to the strerror text.
    switch (error) {
    case EACCES:
    case EPERM:
        why += "permission denied. Serial devices belong to the 'dialout' group: "
               "add your user to it (sudo usermod -aG dialout $USER) and log in again.";
        break;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        why += "no such device. Is the serial adapter plugged in? Set \"PC Com Port\" or "
               "KOR_T53K_SERIAL to the device it appears as.";
        break;
    case EBUSY: why += "the device is in use by another program."; break;
    default: why += std::strerror(error); break;
    }
    return why;
}

} // namespace kor
