/*
 * Simulates a filter wheel reached two ways. SimWheelSerial parses 4-byte serial commands from the
 * camera's port. SimWheelLink acts as a HID device, where each write arms one reply for the
 * following read. Both routes end in SimWheel::moveTo, which logs every request.
 */
#include "sim/SimWheel.h"

#include <algorithm>
#include <cerrno>

namespace kor::sim {

void SimWheel::moveTo(int p)
{
    // Every request is logged, even one out of range. On a 7-position wheel, 0 or 8 is recorded,
    // but the position stays where it was.
    moves.push_back(p);
    if (p >= 1 && p <= positions)
        position = p;
}

void SimWheelSerial::receive(std::span<const std::uint8_t> bytes)
{
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    while (m_pending.size() >= 4) {
        const std::uint8_t* c = m_pending.data();
        // A command is A5 01 p, then the low byte of the sum of those three bytes. For p = 3, that
        // sum byte is A9.
        if (c[0] == 0xA5 && c[1] == 0x01 && std::uint8_t(c[0] + c[1] + c[2]) == c[3]) {
            m_wheel.moveTo(c[2]);
            m_pending.erase(m_pending.begin(), m_pending.begin() + 4);
        } else {
            ++m_wheel.badCommands;
            // Each byte that cannot start a valid command is dropped and counted on its own, so
            // three bytes of garbage add 3 to badCommands. An incomplete tail waits for more
            // bytes.
            m_pending.erase(m_pending.begin()); // look for the next command start
        }
    }
}

bool SimWheelLink::open(std::string& error)
{
    if (m_wheel->missing) {
        error.clear(); // nothing found is no error to show
        return false;
    }
    return true;
}

bool SimWheelLink::writeReport(const WheelReport& report)
{
    // The failure happens once. No reply is armed, so the next read also times out.
    if (m_wheel->failNextWrite) {
        m_wheel->failNextWrite = false;
        m_error = EIO;
        return false;
    }
    // A malformed report still arms a reply, and a report with p = 0 only asks for the position.
    if (report[0] != 0 || report[2] != 0)
        ++m_wheel->badCommands;
    else if (report[1] != 0)
        m_wheel->moveTo(report[1]);
    m_replyPending = true;
    return true;
}

int SimWheelLink::readReport(std::span<std::uint8_t> buffer, int)
{
    // Reports a time-out with no bytes. The injected failure is cleared here, so it applies to one
    // read only.
    if (m_wheel->failNextRead || !m_replyPending) {
        // Nothing comes before the time-out.
        m_wheel->failNextRead = false;
        m_error = ETIMEDOUT;
        return 0;
    }
    m_replyPending = false;
    std::vector<std::uint8_t> reply{std::uint8_t(m_wheel->position), std::uint8_t(m_wheel->positions)};
    if (m_wheel->replyWithReportNumber)
        reply.insert(reply.begin(), 0);
    // A buffer too small gets the start of the report, as a HID read does.
    const std::size_t count = std::min(reply.size(), buffer.size());
    std::copy_n(reply.begin(), count, buffer.begin());
    return int(count);
}

} // namespace kor::sim
