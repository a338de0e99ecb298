#pragma once

#include "platform/Clock.h"
#include "sim/SimCamera.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kor::sim {

class SimMount;

struct SimAoConfig {
    // How far one step tilts the image, full-resolution pixels.
    double pixelsPerStep = 0.25;
    // What an 'M' count means: the mount is driven at guide rate this long
    // per count. The program's bump (400 / 6 px/s, halved: 33 counts) then
    // moves the stars about 0.4 pixel, a nudge the tilt follows within a frame.
    std::uint32_t bumpMsPerCount = 2;
    // Parallel wiring: steps per second while a direction line is held low.
    double parallelStepsPerSecond = 1000;
};

// The adaptive-optics unit: a tip-tilt plate that shifts the image on both
// sensors, with a mount-guiding output of its own.
//
// On a serial line it takes 7-character commands, no terminator: 'G' (tilt)
// or 'M' (drive the mount), a direction 'N', 'S', 'T' (east) or 'W', and a
// count of five digits; "K" centres the plate; an 'H' is answered with 'H'.
// Wired to the guide-port lines instead (parallel), the lines are active low:
// 7 east, 11 north, 13 south, 14 west move the plate while held, 15 releases
// them all and 0 (all four low) centres it.
class SimAo final : public SimSerialDevice {
public:
    SimAo(Clock& clock, SimMount* mount, SimAoConfig config = {});

    void receive(std::span<const std::uint8_t> bytes) override;
    std::vector<std::uint8_t> transmit(std::size_t count) override;
    std::string feed(std::string_view bytes);
    // True when the unit is in the middle of a command, so the next byte is its.
    bool inCommand() const { return !m_pending.empty(); }

    // Parallel wiring: the guide-port levels as they change.
    void setLines(std::uint8_t levels);

    // The plate's position in steps: + north, + east.
    double upDown();
    double leftRight();
    // The image shift it gives, full-resolution pixels (x right, y down): a
    // west tilt moves the stars toward +x, a north tilt toward +y, as the
    // mount's own moves do.
    double shiftX() { return -leftRight() * config.pixelsPerStep; }
    double shiftY() { return upDown() * config.pixelsPerStep; }

    const std::vector<std::string>& commands() const { return m_commands; }

    SimAoConfig config;

private:
    void advance();
    std::string execute(const std::string& command);

    Clock& m_clock;
    SimMount* m_mount;
    std::uint32_t m_lastMs;
    std::uint8_t m_lines = 15;
    double m_upDown = 0, m_leftRight = 0;
    std::string m_pending;
    std::string m_out;
    std::vector<std::string> m_commands;
};

// One camera serial port shared by the mount and the adaptive-optics unit:
// mount commands (from ':' to '#') go to the mount, the unit's commands to
// the unit, and both answer on the same line.
class SimSerialSplit final : public SimSerialDevice {
public:
    SimSerialSplit(SimSerialDevice* mount, SimAo* ao) : m_mount(mount), m_ao(ao) {}
    void receive(std::span<const std::uint8_t> bytes) override;
    std::vector<std::uint8_t> transmit(std::size_t count) override;

private:
    SimSerialDevice* m_mount;
    SimAo* m_ao;
    bool m_inMountCommand = false;
    std::vector<std::uint8_t> m_out;
};

} // namespace kor::sim
