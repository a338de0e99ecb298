/*
 * Simulates a telescope mount and focuser behind a camera serial port: receive feeds bytes to a
 * parser that collects ':'…'#' commands, executes them and queues the replies for transmit. Motion
 * is integrated lazily: every query, command and guide-port change first calls advance, which
 * applies the time since the last call to the slew, hand-controller moves, guide inputs, Dec
 * backlash, drift and focuser. Positions are reported as "seen" positions, which add periodic
 * error and accumulated drift to the mechanical axes, and skyOffset measures them from the field
 * centre where the last slew ended.
 */
#include "sim/SimMount.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kor::sim {

namespace {

// Longer commands than this are noise: they are dropped, never buffered without end.
constexpr std::size_t kLongestCommand = 40;
// 15 degrees per hour of RA times 3600, so a rate of 54000 arcsec per second moves RA by one hour
// per second.
constexpr double kArcsecPerHourOfRa = 15 * 3600;
constexpr double kArcsecPerDegree = 3600;

// Looked up by the L commands through the kind letter and number; the text is the reply to LI.
constexpr SimCatalogueObject kCatalogue[] = {
    {'m', 1, 5.575, 22.017, "M1 SNR MAG 8.4 SZ 6.0'"},
    {'m', 13, 16.695, 36.467, "M13 GLOB MAG 5.8 SZ 20.0'"},
    {'m', 31, 0.712, 41.267, "M31 GALAXY MAG 3.4 SZ178.0'"},
    {'m', 42, 5.588, -5.390, "M42 NEBULA MAG 4.0 SZ 85.0'"},
    {'m', 45, 3.783, 24.117, "M45 OPEN CLUSTER MAG 1.6"},
    {'m', 57, 18.893, 33.033, "M57 PLAN NEB MAG 8.8 SZ 1.4'"},
    {'s', 1, 6.752, -16.716, "STAR 1 SIRIUS MAG -1.4"},
    {'s', 2, 18.616, 38.784, "STAR 2 VEGA MAG 0.0"},
    {'s', 901, 2.10, 12.5, "MERCURY"},
    {'s', 902, 4.30, 21.0, "VENUS"},
    {'s', 903, 11.00, 5.0, "MOON"},
    {'s', 904, 9.80, 14.2, "MARS"},
    {'s', 905, 12.40, -2.6, "JUPITER"},
    {'s', 906, 22.90, -8.1, "SATURN"},
    {'s', 907, 3.20, 17.9, "URANUS"},
    {'s', 908, 23.95, -1.4, "NEPTUNE"},
    {'s', 909, 20.20, -22.9, "PLUTO"},
    {'c', 224, 0.712, 41.267, "CNGC 224 GALAXY MAG 3.4"},
    {'c', 7000, 20.983, 44.333, "CNGC 7000 NEBULA MAG 4.0"},
};

// Moves `value` toward `target` by at most `step`; true when it arrived.
bool approach(double& value, double target, double step)
{
    // Snaps onto the target once it is within one step, so it cannot overshoot: value 1.0, target
    // 1.05, step 0.1 arrives at 1.05.
    if (std::abs(target - value) <= step) {
        value = target;
        return true;
    }
    value += target > value ? step : -step;
    return false;
}

} // namespace

// A sine of the run time plus linear drift in RA, and linear drift only in Dec; a period of zero
// or less turns the sine off. With period 480 s, amplitude 10 and 120 s of run, the sine term is
// 10 arcsec.
SimSkyOffset trackingError(const SimMountConfig& c, double runSeconds)
{
    const double periodic =
        c.periodicPeriodSeconds > 0 ? c.periodicErrorArcsec * std::sin(2 * M_PI * runSeconds / c.periodicPeriodSeconds)
                                    : 0;
    return {periodic + c.driftRaArcsecPerSecond * runSeconds, c.driftDecArcsecPerSecond * runSeconds};
}

std::span<const SimCatalogueObject> simCatalogue()
{
    return kCatalogue;
}

// Starts at the slew rate and slow focus speed, with the field centred where the mount points.
SimMount::SimMount(Clock& clock, SimMountConfig cfg)
    : config(cfg), m_clock(clock), m_lastMs(clock.nowMs()), m_raHours(cfg.raHours), m_decDegrees(cfg.decDegrees),
      m_focus(cfg.focusPosition), m_rate(cfg.rates.slew), m_fieldRa(cfg.raHours), m_fieldDec(cfg.decDegrees),
      m_focusSpeed(cfg.focusSlow)
{
}

void SimMount::advance()
{
    const std::uint32_t now = m_clock.nowMs();
    // The difference is taken in unsigned 32 bits, so it stays right when the clock reading wraps.
    double seconds = double(std::uint32_t(now - m_lastMs)) / 1000.0;
    m_lastMs = now;
    // A timed move ends inside the interval: the time is split there.
    while (seconds > 0) {
        // With 2 s elapsed and 0.5 s of a timed pulse left, this integrates 0.5 s with the pulse,
        // then 1.5 s without it.
        const double step = m_timedSecondsLeft > 0 ? std::min(seconds, m_timedSecondsLeft) : seconds;
        integrate(step);
        seconds -= step;
        if (m_timedSecondsLeft > 0) {
            m_timedSecondsLeft -= step;
            // The tolerance absorbs floating-point leftovers, so a pulse cannot linger for a tiny
            // remainder.
            if (m_timedSecondsLeft <= 1e-9) {
                m_timedSecondsLeft = 0;
                m_timedRa = m_timedDec = 0;
            }
        }
    }
}

void SimMount::integrate(double seconds)
{
    bool arrived = false;
    // While slewing, manual moves and guide inputs are ignored; the slew ends only when both axes
    // have arrived.
    if (m_slewing) {
        const double step = config.rates.slew * seconds;
        const bool raDone = approach(m_raHours, m_targetRa, step / kArcsecPerHourOfRa);
        const bool decDone = approach(m_decDegrees, m_targetDec, step / kArcsecPerDegree);
        m_slewing = !(raDone && decDone);
        arrived = !m_slewing;
    } else {
        // The hand-controller move at the chosen rate, plus the guide inputs at guide rate.
        int portRa = (m_guidePort & 8 ? 1 : 0) - (m_guidePort & 1 ? 1 : 0);
        if (config.swapEastWest)
            portRa = -portRa;
        const int portDec = (m_guidePort & 4 ? 1 : 0) - (m_guidePort & 2 ? 1 : 0);
        const double guide = config.rates.guide;
        // Speeds are in arcsec per second: the manual move at the chosen rate plus port and timed
        // pulses at the guide rate.
        const double raSpeed = m_moveRa * m_rate + (portRa + m_timedRa) * guide;
        const double decSpeed = m_moveDec * m_rate + (portDec + m_timedDec) * guide;
        m_raHours += raSpeed * seconds / kArcsecPerHourOfRa;
        if (decSpeed != 0) {
            const int direction = decSpeed > 0 ? 1 : -1;
            // Reversing Dec reloads the backlash play, which is used up before the axis moves. The
            // first move ever takes up no play. With 20 arcsec of play and 30 arcsec of travel
            // after a reversal, Dec moves 10 arcsec.
            if (m_lastDecDirection != 0 && direction != m_lastDecDirection)
                m_decPlayLeft = config.decBacklashArcsec;
            m_lastDecDirection = direction;
            double travel = std::abs(decSpeed) * seconds;
            const double play = std::min(travel, m_decPlayLeft);
            m_decPlayLeft -= play;
            travel -= play;
            m_decDegrees = std::clamp(m_decDegrees + direction * travel / kArcsecPerDegree, -90.0, 90.0);
        }
    }
    // Drift builds up during every interval, whether or not the mount moves.
    m_runSeconds += seconds;
    m_driftRaArcsec += config.driftRaArcsecPerSecond * seconds;
    m_driftDecArcsec += config.driftDecArcsecPerSecond * seconds;
    // Adding 24 before fmod brings a slightly negative RA into the range 0 to 24.
    m_raHours = std::fmod(m_raHours + 24.0, 24.0);
    m_focus += m_focusDirection * m_focusSpeed * seconds;
    // Recentring the field on arrival makes skyOffset zero right after a slew.
    if (arrived) {
        // Where a slew arrives is a new field of stars.
        m_fieldRa = seenRaHours();
        m_fieldDec = seenDecDegrees();
    }
}

double SimMount::seenRaHours() const
{
    // The same terms as trackingError, applied to the mount's own run time.
    const double periodic =
        config.periodicPeriodSeconds > 0
            ? config.periodicErrorArcsec * std::sin(2 * M_PI * m_runSeconds / config.periodicPeriodSeconds)
            : 0;
    return std::fmod(m_raHours + (periodic + m_driftRaArcsec) / kArcsecPerHourOfRa + 24.0, 24.0);
}

double SimMount::seenDecDegrees() const
{
    return std::clamp(m_decDegrees + m_driftDecArcsec / kArcsecPerDegree, -90.0, 90.0);
}

double SimMount::raHours()
{
    advance();
    return seenRaHours();
}

double SimMount::decDegrees()
{
    advance();
    return seenDecDegrees();
}

SimSkyOffset SimMount::skyOffset()
{
    advance();
    // The RA difference is scaled to arcsec without a declination factor. Seen 23.9 h against
    // field 0.1 h gives 23.8, which wraps to -0.2 h, or -10800 arcsec.
    double hours = seenRaHours() - m_fieldRa;
    // The short way round, across 0 hours.
    if (hours >= 12)
        hours -= 24;
    else if (hours < -12)
        hours += 24;
    return {hours * kArcsecPerHourOfRa, (seenDecDegrees() - m_fieldDec) * kArcsecPerDegree};
}

void SimMount::setGuidePort(std::uint8_t levels)
{
    // Advancing first makes the old levels apply up to now and the new ones only from now on.
    advance();
    m_guidePort = levels;
}

void SimMount::guideFor(char direction, std::uint32_t ms)
{
    // A new pulse replaces any running one; a direction letter other than e, w, n or s leaves no
    // pulse.
    advance();
    m_timedRa = direction == 'e' ? 1 : direction == 'w' ? -1 : 0;
    if (config.swapEastWest)
        m_timedRa = -m_timedRa;
    m_timedDec = direction == 'n' ? 1 : direction == 's' ? -1 : 0;
    m_timedSecondsLeft = m_timedRa || m_timedDec ? ms / 1000.0 : 0;
}

void SimMount::receive(std::span<const std::uint8_t> bytes)
{
    m_out += feed({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::vector<std::uint8_t> SimMount::transmit(std::size_t count)
{
    // Takes at most count bytes from the reply queue; the rest wait for the next call.
    const std::size_t n = std::min(count, m_out.size());
    std::vector<std::uint8_t> bytes(m_out.begin(), m_out.begin() + std::ptrdiff_t(n));
    m_out.erase(0, n);
    return bytes;
}

std::string SimMount::feed(std::string_view bytes)
{
    std::string out;
    for (char c : bytes) {
        // A ':' inside a command is kept as part of it; only '#' ends a command.
        if (!m_inCommand) {
            // Between commands only ':' matters; '#' and stray bytes are ignored.
            m_inCommand = c == ':';
            m_pending.clear();
            continue;
        }
        if (c == '#') {
            // Advancing before execution makes a stop or rate change act at this moment, not at
            // the last update.
            advance();
            m_commands.push_back(m_pending);
            out += execute(m_pending);
            m_inCommand = false;
            continue;
        }
        m_pending += c;
        // Overlong input is abandoned and the parser waits for the next ':'.
        if (m_pending.size() > kLongestCommand)
            m_inCommand = false;
    }
    return out;
}

std::string SimMount::execute(const std::string& command)
{
    const auto is = [&](const char* name) { return command == name; };
    const char op = command.empty() ? 0 : command[0];
    const char arg = command.size() > 1 ? command[1] : 0;

    if (op == 'R' && command.size() == 2) {
        // An unknown rate letter keeps the present rate; rate commands get no reply.
        m_rate = arg == 'S'   ? config.rates.slew
                 : arg == 'M' ? config.rates.find
                 : arg == 'C' ? config.rates.centre
                 : arg == 'G' ? config.rates.guide
                              : m_rate;
        return {};
    }
    // M starts a move on an axis and cancels any slew; Q stops that axis only if it moves in the
    // named direction. With swapEastWest set, "Me" sets the RA move to -1.
    if ((op == 'M' || op == 'Q') && command.size() == 2 &&
        std::string_view("ewns").find(arg) != std::string_view::npos) {
        int sign = arg == 'e' || arg == 'n' ? 1 : -1;
        if (config.swapEastWest && (arg == 'e' || arg == 'w'))
            sign = -sign;
        int& axis = arg == 'e' || arg == 'w' ? m_moveRa : m_moveDec;
        if (op == 'M') {
            m_slewing = false;
            axis = sign;
        } else if (axis == sign) {
            axis = 0;
        }
        return {};
    }
    if (is("Q")) {
        m_moveRa = m_moveDec = 0;
        m_slewing = false;
        return {};
    }
    if (op == 'F' && command.size() == 2) {
        switch (arg) {
        case 'F': m_focusSpeed = config.focusFast; break;
        case 'S': m_focusSpeed = config.focusSlow; break;
        case '+': m_focusDirection = 1; break;
        case '-': m_focusDirection = -1; break;
        case 'Q': m_focusDirection = 0; break;
        }
        return {};
    }
    if (op == 'L' && (arg == 'M' || arg == 'S' || arg == 'C') && command.size() > 3) {
        // The number is read from the fourth character on. The last matching entry wins, and no
        // match clears the selection and keeps the old target.
        const int number = std::atoi(command.c_str() + 3);
        const char kind = arg == 'M' ? 'm' : arg == 'S' ? 's' : 'c';
        m_selected = nullptr;
        for (const auto& object : kCatalogue)
            if (object.kind == kind && object.number == number)
                m_selected = &object;
        if (m_selected) {
            m_targetRa = m_selected->raHours;
            m_targetDec = m_selected->decDegrees;
            m_targetRaSet = m_targetDecSet = true;
        }
        return {};
    }
    if (is("LI"))
        return std::string(m_selected ? m_selected->info : "NO OBJECT") + "#";
    if (op == 'S' && arg == 'r') {
        int h = -1, m = -1, tenths = 0;
        // The tenths are optional, since two fields are enough: " 05:35.1" gives 5 + 35.1/60 =
        // 5.585 hours. The reply has no '#'.
        const bool ok = std::sscanf(command.c_str() + 2, " %d:%d.%d", &h, &m, &tenths) >= 2 && h >= 0 && h < 24 &&
                        m >= 0 && m < 60 && tenths >= 0 && tenths < 10;
        if (ok) {
            m_targetRa = h + (m + tenths / 10.0) / 60.0;
            m_targetRaSet = true;
        }
        return ok ? "1" : "0";
    }
    if (op == 'S' && arg == 'd') {
        char sign = 0;
        int d = -1, m = -1;
        const bool parsed = std::sscanf(command.c_str() + 2, " %c%d*%d", &sign, &d, &m) == 3;
        const bool ok =
            parsed && (sign == '+' || sign == '-') && d >= 0 && m >= 0 && m < 60 && (d < 90 || (d == 90 && m == 0));
        if (ok) {
            m_targetDec = (sign == '-' ? -1 : 1) * (d + m / 60.0);
            m_targetDecSet = true;
        }
        return ok ? "1" : "0";
    }
    if (is("MS")) {
        // A slew needs both target coordinates; it clears manual moves and answers "0".
        if (!m_targetRaSet || !m_targetDecSet)
            return "2No Object#";
        m_moveRa = m_moveDec = 0;
        m_slewing = true;
        return "0";
    }
    // Unknown commands change nothing and get no reply.
    return {};
}

} // namespace kor::sim
