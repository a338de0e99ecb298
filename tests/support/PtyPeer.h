#pragma once

#include "sim/SimPtyMount.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kor::test {

// A pseudo-terminal whose far end runs `answer` on every chunk of bytes the
// program writes, sending back what it returns. The peer's own file is closed
// by unplug(), as an unplugged adapter would vanish.
class PtyPeer {
public:
    using Answer = std::function<std::string(std::string_view)>;

    // A reply goes out in writes of `pieceBytes` (all at once when 0), `gapMs` apart.
    explicit PtyPeer(Answer answer, std::size_t pieceBytes = 0, int gapMs = 0)
        : m_answer(std::move(answer)), m_pieceBytes(pieceBytes), m_gapMs(gapMs)
    {
        // The far side is held open so that the terminal survives the program closing its end.
        m_path = sim::openRawPseudoTerminal(m_master, m_slave);
        m_thread = std::thread([this] { run(); });
    }
    ~PtyPeer()
    {
        unplug();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    void unplug()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }
    const std::string& path() const { return m_path; }
    // Waits (at most two seconds) until `count` bytes have come from the program.
    std::string receivedAtLeast(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_arrived.wait_for(lock, std::chrono::seconds(2), [&] { return m_received.size() >= count; });
        return m_received;
    }
    std::string received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    void run()
    {
        char buffer[256];
        while (!m_stop) {
            pollfd p{m_master, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN))
                continue;
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                continue;
            const std::string_view chunk(buffer, std::size_t(n));
            {
                std::lock_guard lock(m_mutex);
                m_received.append(chunk);
            }
            m_arrived.notify_all();
            const std::string reply = m_answer(chunk);
            const std::size_t piece = m_pieceBytes ? m_pieceBytes : reply.size();
            for (std::size_t at = 0; at < reply.size(); at += piece) {
                if (at > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(m_gapMs));
                (void)!::write(m_master, reply.data() + at, std::min(piece, reply.size() - at));
            }
        }
    }

    Answer m_answer;
    std::size_t m_pieceBytes;
    int m_gapMs;
    int m_master = -1, m_slave = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::string m_received;
    std::thread m_thread;
};

} // namespace kor::test
