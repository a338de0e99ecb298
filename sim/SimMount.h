#pragma once

#include "platform/Clock.h"
#include "sim/SimCamera.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kor::sim {

// One entry of the simulated mount's object catalogues.
struct SimCatalogueObject {
    char kind; // 'm' Messier, 's' star list (901-909 are the planets), 'c' CNGC
    int number;
    double raHours;
    double decDegrees;
    const char* info; // the information text, without its '#'
};

// The rates of the four rate commands, arcseconds per second.
struct SimMountRates {
    double slew = 4 * 3600;
    double find = 1 * 3600;
    double centre = 8 * 15;
    double guide = 0.5 * 15;
};

struct SimMountConfig {
    SimMountRates rates;
    // Focuser speed, steps per second, fast and slow.
    double focusFast = 200, focusSlow = 20;
    // Tracking errors, arcseconds: a sine in right ascension, a steady drift
    // on both axes, and the play a declination move must take up after it
    // changes direction.
    double periodicErrorArcsec = 0;
    double periodicPeriodSeconds = 480;
    double driftRaArcsecPerSecond = 0;
    double driftDecArcsecPerSecond = 0;
    double decBacklashArcsec = 0;
    // The east and west inputs wired the other way round: the move commands
    // and the guide-port levels for east drive the mount west, and back.
    bool swapEastWest = false;
    // Where the mount points when it is switched on, and where its focuser stands.
    double raHours = 0, decDegrees = 0;
    double focusPosition = 0;
};

// How far the sky has moved since the field was set up (at switch-on, or
// where the last slew arrived), arcseconds: right ascension as a coordinate
// (east positive; on the sky it is shorter by the cosine of the declination)
// and declination (north positive).
struct SimSkyOffset {
    double raArcsec = 0, decArcsec = 0;
};

// A mount that speaks the text command set: commands start with ':' and end
// with '#' (a lone '#' is ignored), at most a few dozen characters. It
// answers as a real mount does: the target-setting commands with '1' or '0',
// the information request with the selected object's text and '#', the slew
// with '0' or a digit and a text ending in '#'. Moves and the focuser run in
// the time of the clock it is given.
class SimMount final : public SimSerialDevice {
public:
    SimMount(Clock& clock, SimMountConfig config = {});

    void receive(std::span<const std::uint8_t> bytes) override;
    std::vector<std::uint8_t> transmit(std::size_t count) override;

    // The bytes a test or transport feeds in, and what the mount has to send.
    std::string feed(std::string_view bytes);

    // Brings the pointing and the focuser up to the clock's present.
    void advance();

    // Where the telescope looks: the axes plus periodic error and drift.
    double raHours();
    double decDegrees();
    SimSkyOffset skyOffset();

    // The autoguider socket's input levels (west 1, south 2, north 4, east 8):
    // the mount moves at guide rate along each one held, whatever rate the
    // hand-controller commands chose.
    void setGuidePort(std::uint8_t levels);
    // A move at guide rate that ends by itself after `ms` (a device driving
    // the mount, such as the adaptive-optics unit's bumps). Direction 'n',
    // 's', 'e' or 'w'; a new one replaces one still running.
    void guideFor(char direction, std::uint32_t ms);
    double focusPosition()
    {
        advance();
        return m_focus;
    }
    double rate() const { return m_rate; }
    bool slewing()
    {
        advance();
        return m_slewing;
    }
    const std::vector<std::string>& commands() const { return m_commands; }

    SimMountConfig config;

private:
    std::string execute(const std::string& command);
    void integrate(double seconds);
    double seenRaHours() const;
    double seenDecDegrees() const;

    Clock& m_clock;
    std::uint32_t m_lastMs;
    std::string m_pending;
    bool m_inCommand = false;
    std::string m_out;
    std::vector<std::string> m_commands;

    // Where the axes are; the sky seen adds the tracking errors.
    double m_raHours, m_decDegrees, m_focus = 0;
    double m_runSeconds = 0;
    double m_driftRaArcsec = 0, m_driftDecArcsec = 0;
    int m_lastDecDirection = 0;
    double m_decPlayLeft = 0; // arcseconds of backlash still to take up
    double m_rate;
    int m_moveRa = 0, m_moveDec = 0; // -1, 0, +1: west/east, south/north
    std::uint8_t m_guidePort = 0;
    int m_timedRa = 0, m_timedDec = 0;
    double m_timedSecondsLeft = 0;
    double m_fieldRa, m_fieldDec; // the seen pointing where the field was set up
    double m_focusSpeed, m_focusDirection = 0;
    double m_targetRa = 0, m_targetDec = 0;
    bool m_targetRaSet = false, m_targetDecSet = false;
    bool m_slewing = false;
    const SimCatalogueObject* m_selected = nullptr;
};

// The tracking errors alone, `runSeconds` after switch-on: the periodic
// error in right ascension and the steady drift on both axes, arcseconds.
// Where nobody guides, the sky moves by this much.
SimSkyOffset trackingError(const SimMountConfig& config, double runSeconds);

// The built-in catalogue.
std::span<const SimCatalogueObject> simCatalogue();

} // namespace kor::sim
