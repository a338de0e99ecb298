/*
 * Gives the telescope code two interchangeable serial routes behind SerialLine. CameraSerialLine
 * passes bytes through the camera's serial pass-through calls. PcSerialLine uses a local port
 * whose SerialPort lives in the shared PcSerialState, so the port stays open across calls. Each
 * PcSerialLine call opens the port on demand. A write or read failure reports the loss and closes
 * the port, so the next call reopens it. Both routes turn raw bytes into a SerialReply cut at the
 * first NUL.
 */
#include "telescope/SerialLink.h"

#include "camera/CameraCommands.h"
#include "messages/Messages.h"
#include "program/Program.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kor {

std::string pcPortDevice(int portNumber)
{
    // A set, non-empty variable wins over the port number entirely.
    if (const char* path = std::getenv("KOR_T53K_SERIAL"); path && *path)
        return path;
    const std::string usb = "/dev/ttyUSB" + std::to_string(portNumber);
    const std::string builtIn = "/dev/ttyS" + std::to_string(portNumber);
    std::error_code ec;
    // The error_code form keeps a filesystem error from throwing; an error counts as "does not
    // exist". Port 0 gives /dev/ttyUSB0, unless only /dev/ttyS0 exists.
    if (!std::filesystem::exists(usb, ec) && std::filesystem::exists(builtIn, ec))
        return builtIn;
    return usb;
}

namespace {

SerialReply textOf(const std::uint8_t* bytes, std::size_t count, SerialStatus status)
{
    SerialReply reply;
    reply.status = status;
    const auto* end = std::find(bytes, bytes + count, std::uint8_t(0));
    reply.text.assign(bytes, end);
    return reply;
}

} // namespace

bool CameraSerialLine::send(std::span<const std::uint8_t> bytes)
{
    return SendSerialData(m_program, m_port, bytes);
}

SerialReply CameraSerialLine::receive(std::size_t count, int endChar)
{
    std::vector<std::uint8_t> bytes;
    const bool ok = ReadSerialData(m_program, m_port, count, bytes);
    // This guards against the read returning fewer bytes than asked for.
    std::size_t used = std::min(count, bytes.size());
    if (endChar >= 0) {
        const auto at = std::find(bytes.begin(), bytes.begin() + std::ptrdiff_t(used), std::uint8_t(endChar));
        // The reply is cut just after the first end character within the bytes read: "12#45" with
        // '#' becomes "12#". With no end character the whole count is kept.
        if (at != bytes.begin() + std::ptrdiff_t(used))
            used = std::size_t(at - bytes.begin()) + 1;
    }
    return textOf(bytes.data(), used, ok ? SerialStatus::Ok : SerialStatus::Failed);
}

void CameraSerialLine::clearInput()
{
    // The camera has no command that empties its receive queue; a read of a
    // whole buffer's worth takes what is there (the rest comes back as zeros).
    std::vector<std::uint8_t> discarded;
    ReadSerialData(m_program, m_port, kReceiveBufferBytes, discarded);
}

std::string CameraSerialLine::name() const
{
    // The port is shown counting from 1, so internal port 0 appears as "port 1".
    return "the camera's serial port " + std::to_string(m_port + 1);
}

bool PcSerialLine::open()
{
    // An already open port is reused with its existing baud, even if the drive method has changed
    // since.
    if (m_state.port.isOpen())
        return true;
    const std::string device = name();
    const int baud = driveMethod(m_program) == 'b' ? kBaudGuideSocket : kBaudTelescope;
    const int error = m_state.port.open(device, baud);
    if (error == 0)
        return true;
    // The negative error goes to the shared result check, which may close the port, before the
    // specific open message is shown.
    CheckSerialResult(-error, m_program.messages, [this] { m_state.port.close(); });
    ShowMessage(m_program.messages, kMsgOwnText,
                "Open Communications Failed\n" + serialOpenFailureReason(device, error));
    return false;
}

void PcSerialLine::reportLost(int error)
{
    ShowMessage(m_program.messages, kMsgOwnText,
                "The serial device " + m_state.port.device() + " stopped working (" + std::strerror(error) +
                    "). Is it still plugged in? The next command opens it again.");
    // Closing here is what makes the next open() try again.
    m_state.port.close();
}

bool PcSerialLine::send(std::span<const std::uint8_t> bytes)
{
    if (!open())
        return false;
    if (const int error = m_state.port.write(bytes); error != 0) {
        reportLost(error);
        return false;
    }
    return true;
}

SerialReply PcSerialLine::receive(std::size_t count, int endChar)
{
    if (!open())
        return {SerialStatus::NotOpen, {}};
    std::uint8_t buffer[kReceiveBufferBytes];
    // Requests are capped at the 50-byte buffer.
    count = std::min(count, sizeof buffer);
    const SerialRead read = m_state.port.read({buffer, count}, endChar, m_state.replyTimeoutMs);
    // Only a failure drops the port; other statuses, such as a timeout, pass through with whatever
    // bytes arrived.
    if (read.status == SerialStatus::Failed)
        reportLost(m_state.port.lastError());
    return textOf(buffer, read.count, read.status);
}

void PcSerialLine::clearInput()
{
    m_state.port.clearReceive();
}

std::string PcSerialLine::name() const
{
    // The device shown is the open one first, then the run's override, then the settings' port
    // number.
    if (m_state.port.isOpen())
        return m_state.port.device();
    if (!m_state.deviceOverride.empty())
        return m_state.deviceOverride;
    return pcPortDevice(m_program.settings.aoPcComPort);
}

} // namespace kor
