#pragma once

#include "sim/SimAo.h"
#include "sim/SimMount.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kor::sim {

// Opens a pseudo-terminal with its far side raw, so every byte passes
// unchanged both ways; returns the path of the far side. Throws when the
// system has none to give.
std::string openRawPseudoTerminal(int& master, int& slave);

// The simulated mount behind a real pseudo-terminal, so that the program's
// PC serial port code (termios, time-outs, clearing) runs against it. The
// program opens path() as it would a USB serial adapter; a thread answers on
// the other side. Use the mount through withMount() while the thread runs.
// With `withAo` the adaptive-optics unit shares the line (its commands go to
// it, the mount's to the mount), reached through withAo().
class SimPtyMount {
public:
    explicit SimPtyMount(Clock& clock, SimMountConfig config = {}, bool withAo = false);
    SimPtyMount(const SimPtyMount&) = delete;
    SimPtyMount& operator=(const SimPtyMount&) = delete;
    ~SimPtyMount();

    const std::string& path() const { return m_path; }

    template <typename F> auto withMount(F f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_mount);
    }

    template <typename F> auto withAo(F f)
    {
        std::lock_guard lock(m_mutex);
        return f(*m_ao);
    }

    // For a rig that couples the mount and the unit to a camera: use them
    // only while holding mutex().
    std::mutex& mutex() { return m_mutex; }
    SimMount& mountUnlocked() { return m_mount; }
    SimAo* aoUnlocked() { return m_ao.get(); }

    // Returns once the answering thread has taken and answered every byte
    // written so far (a program that sends without reading a reply may end
    // before then). Gives up after two seconds.
    void settle();

    // Closes the terminal, as an unplugged adapter vanishes.
    void unplug();

private:
    void run();

    SimMount m_mount;
    std::unique_ptr<SimAo> m_ao;
    std::unique_ptr<SimSerialSplit> m_line; // the mount and the unit on one line
    std::mutex m_mutex;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_busy{false};
    std::thread m_thread;
};

} // namespace kor::sim
