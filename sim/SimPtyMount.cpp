/*
 * Serves a SimMount, optionally sharing the line with a SimAo, over a pseudo-terminal. The
 * constructor opens the terminal and starts a thread. That thread polls the master side and passes
 * the bytes it reads, under the mutex, to the mount or to the split line. It then writes the whole
 * reply back. settle() waits until that thread has drained the input, and unplug() stops the
 * thread before closing both descriptors.
 */
#include "sim/SimPtyMount.h"

#include <cstdint>
#include <poll.h>
#include <pty.h>
#include <chrono>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace kor::sim {

std::string openRawPseudoTerminal(int& master, int& slave)
{
    // Receives the slave side's path, which the program opens as a serial port.
    char name[256];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("no pseudo-terminal for a simulated device");
    termios tio{};
    tcgetattr(slave, &tio);
    // Raw mode on the slave side turns off echo, line buffering and character translation, so
    // command bytes such as '#' reach the master side exactly as sent.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    return name;
}

namespace {
// How often the answering thread looks at its stop flag.
constexpr int kStopCheckMs = 5;
} // namespace

SimPtyMount::SimPtyMount(Clock& clock, SimMountConfig config, bool withAo) : m_mount(clock, config)
{
    if (withAo) {
        m_ao = std::make_unique<SimAo>(clock, &m_mount);
        m_line = std::make_unique<SimSerialSplit>(&m_mount, m_ao.get());
    }
    m_path = openRawPseudoTerminal(m_master, m_slave);
    // Started last, so the thread sees the mount, the optional split line and the open
    // descriptors.
    m_thread = std::thread([this] { run(); });
}

SimPtyMount::~SimPtyMount()
{
    unplug();
}

void SimPtyMount::unplug()
{
    // The thread must be joined before the descriptors are closed, so it never polls or reads a
    // closed descriptor. A second call, such as from the destructor, finds the thread not joinable
    // and both descriptors at -1.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (int* fd : {&m_master, &m_slave})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void SimPtyMount::run()
{
    char buffer[256];
    while (!m_stop) {
        pollfd p{m_master, POLLIN, 0};
        // The short poll time-out makes the loop recheck m_stop about every 5 ms, even when
        // nothing arrives.
        if (poll(&p, 1, kStopCheckMs) <= 0 || !(p.revents & POLLIN))
            continue;
        // Set before the read, so settle() never sees an empty input queue while a reply is still
        // being built.
        m_busy = true;
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) {
            m_busy = false;
            continue;
        }
        std::string reply;
        {
            std::lock_guard lock(m_mutex);
            if (m_line) {
                m_line->receive({reinterpret_cast<const std::uint8_t*>(buffer), std::size_t(n)});
                // SIZE_MAX takes everything the mount and the unit have queued.
                const std::vector<std::uint8_t> out = m_line->transmit(SIZE_MAX);
                reply.assign(out.begin(), out.end());
            } else {
                reply = m_mount.feed({buffer, std::size_t(n)});
            }
        }
        // Repeats until the whole reply is written, because a write may take only part of it. It
        // stops on an error or a zero-length write.
        for (std::size_t at = 0; at < reply.size();) {
            const ssize_t w = ::write(m_master, reply.data() + at, reply.size() - at);
            if (w <= 0)
                break;
            at += std::size_t(w);
        }
        m_busy = false;
    }
}

void SimPtyMount::settle()
{
    // 2000 one-millisecond sleeps give the limit of about two seconds.
    for (int i = 0; i < 2000; ++i) {
        int pending = 0;
        // FIONREAD counts the bytes written by the program and not yet read by the thread. The
        // wait also ends once the terminal is closed or the query fails.
        if (m_master < 0 || ::ioctl(m_master, FIONREAD, &pending) != 0 || (pending == 0 && !m_busy))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace kor::sim
