#pragma once

#include "sim/SimMount.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kor::sim {

// The simulated mount behind a real pseudo-terminal, so that the program's
// PC serial port code (termios, time-outs, clearing) runs against it. The
// program opens path() as it would a USB serial adapter; a thread answers on
// the other side. Use the mount through withMount() while the thread runs.
class SimPtyMount {
public:
    explicit SimPtyMount(Clock& clock, SimMountConfig config = {});
    SimPtyMount(const SimPtyMount&) = delete;
    SimPtyMount& operator=(const SimPtyMount&) = delete;
    ~SimPtyMount();

    const std::string& path() const { return m_path; }

    template <typename F> auto withMount(F f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_mount);
    }

    // Closes the terminal, as an unplugged adapter vanishes.
    void unplug();

private:
    void run();

    SimMount m_mount;
    std::mutex m_mutex;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace kor::sim
