/*
 * Simulates the adaptive-optics unit and a serial port the unit shares with the mount. SimAo keeps
 * a plate position in steps. Serial bytes go through feed, which collects commands and hands them
 * to execute. Guide-port levels set by setLines move the plate at a steady rate, which advance
 * integrates from the clock whenever the position is read or changed. Replies queue up until
 * transmit drains them. SimSerialSplit sends each byte to the mount or the unit by tracking which
 * command is open, then gathers both devices' replies into one queue.
 */
#include "sim/SimAo.h"

#include "sim/SimMount.h"

#include <algorithm>
#include <cctype>

namespace kor::sim {

namespace {

constexpr std::size_t kCommandLength = 7;
constexpr std::uint8_t kLinesEast = 7, kLinesNorth = 11, kLinesSouth = 13, kLinesWest = 14, kLinesCentre = 0;

} // namespace

SimAo::SimAo(Clock& clock, SimMount* mount, SimAoConfig cfg)
    : config(cfg), m_clock(clock), m_mount(mount), m_lastMs(clock.nowMs())
{
}

void SimAo::advance()
{
    const std::uint32_t now = m_clock.nowMs();
    // The elapsed time is an unsigned difference, so a clock wrap still counts. For example, going
    // from 0xFFFFFF00 to 0x100 is 512 ms, which is 512 steps at 1000 per second.
    const double steps = double(std::uint32_t(now - m_lastMs)) / 1000.0 * config.parallelStepsPerSecond;
    m_lastMs = now;
    // Only the four single-line levels move the plate. Level 15, level 0 and mixed levels hold it
    // still.
    switch (m_lines) {
    case kLinesEast: m_leftRight += steps; break;
    case kLinesWest: m_leftRight -= steps; break;
    case kLinesNorth: m_upDown += steps; break;
    case kLinesSouth: m_upDown -= steps; break;
    default: break;
    }
}

double SimAo::upDown()
{
    advance();
    return m_upDown;
}

double SimAo::leftRight()
{
    advance();
    return m_leftRight;
}

void SimAo::setLines(std::uint8_t levels)
{
    // Advancing first charges the time spent under the old levels to the old direction.
    advance();
    m_lines = levels & 15;
    if (m_lines == kLinesCentre)
        m_upDown = m_leftRight = 0;
}

void SimAo::receive(std::span<const std::uint8_t> bytes)
{
    m_out += feed({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::vector<std::uint8_t> SimAo::transmit(std::size_t count)
{
    const std::size_t n = std::min(count, m_out.size());
    std::vector<std::uint8_t> bytes(m_out.begin(), m_out.begin() + std::ptrdiff_t(n));
    m_out.erase(0, n);
    return bytes;
}

std::string SimAo::feed(std::string_view bytes)
{
    std::string out;
    for (char c : bytes) {
        // "K" and "H" are one character long and are recognised only between commands. A 'G' or
        // 'M' opens a seven-character command.
        if (m_pending.empty()) {
            if (c == 'K' || c == 'H') {
                out += execute(std::string(1, c));
                continue;
            }
            if (c != 'G' && c != 'M')
                continue; // noise between commands
        }
        m_pending += c;
        // For example, "GN00012" tilts the plate 12 steps north.
        if (m_pending.size() == kCommandLength) {
            out += execute(m_pending);
            m_pending.clear();
        }
    }
    return out;
}

std::string SimAo::execute(const std::string& command)
{
    advance();
    // Every command is logged, including those that are then ignored.
    m_commands.push_back(command);
    if (command == "K") {
        m_upDown = m_leftRight = 0;
        return {};
    }
    if (command == "H")
        return "H";
    const char direction = command[1];
    int count = 0;
    // The five digits allow counts from 0 to 99999. A single non-digit drops the whole command.
    for (std::size_t i = 2; i < kCommandLength; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(command[i])))
            return {}; // not a command the unit knows: ignored
        count = count * 10 + (command[i] - '0');
    }
    if (command[0] == 'G') {
        switch (direction) {
        case 'N': m_upDown += count; break;
        case 'S': m_upDown -= count; break;
        case 'T': m_leftRight += count; break;
        case 'W': m_leftRight -= count; break;
        default: break;
        }
        return {};
    }
    const char mountDirection = direction == 'N' ? 'n' : direction == 'S' ? 's' : direction == 'T' ? 'e'
                                : direction == 'W'                         ? 'w'
                                                                           : 0;
    if (m_mount && mountDirection)
        m_mount->guideFor(mountDirection, std::uint32_t(count) * config.bumpMsPerCount);
    return {};
}

void SimSerialSplit::receive(std::span<const std::uint8_t> bytes)
{
    for (const std::uint8_t b : bytes) {
        bool toMount;
        // A ':' sends every byte up to and including the next '#' to the mount. While the unit has
        // a command open, every byte goes to the unit, even a ':'.
        if (m_inMountCommand) {
            toMount = true;
            m_inMountCommand = b != '#';
        } else if (m_ao && m_ao->inCommand()) {
            toMount = false;
        } else if (b == ':' || b == '#') {
            toMount = true;
            m_inMountCommand = b == ':';
        } else {
            toMount = false;
        }
        SimSerialDevice* device = toMount ? m_mount : static_cast<SimSerialDevice*>(m_ao);
        if (device)
            device->receive({&b, 1});
    }
    // After each write, up to 1024 reply bytes are taken from each device, mount first, into the
    // shared queue.
    for (SimSerialDevice* device : {m_mount, static_cast<SimSerialDevice*>(m_ao)})
        if (device) {
            const std::vector<std::uint8_t> reply = device->transmit(1024);
            m_out.insert(m_out.end(), reply.begin(), reply.end());
        }
}

std::vector<std::uint8_t> SimSerialSplit::transmit(std::size_t count)
{
    const std::size_t n = std::min(count, m_out.size());
    std::vector<std::uint8_t> bytes(m_out.begin(), m_out.begin() + std::ptrdiff_t(n));
    m_out.erase(m_out.begin(), m_out.begin() + std::ptrdiff_t(n));
    return bytes;
}

} // namespace kor::sim
