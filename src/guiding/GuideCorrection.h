#pragma once

#include "telescope/AoUnit.h"
#include "telescope/Telescope.h"

#include <cstdint>

namespace kor {

struct GuiderState;
struct Settings;

// What one guide frame asks of the drives, computed from the measured error
// and the guiding state alone; the loops send it. Errors are in milli-pixels:
// (reference - new position) x 1000 with the tenths, so a positive x error
// means the star now lies at a smaller x than the reference.

inline constexpr int kMainCameraErrorLimit = 5000; // milli-pixels; beyond it a main-camera frame is not corrected
inline constexpr int kGuiderErrorLimit = 8000;     // the same for the guider camera's default path and the AO
inline constexpr int kMainRaThreshold = 50;        // smallest main-camera error corrected when drift is not ignored
inline constexpr int kMainDecThreshold = 30;
inline constexpr int kGuiderThreshold = 30; // both guider axes, and the AO

// The milli-pixel error of one axis, held in 16 bits. An error too large for
// them (a star more than 32 pixels away) saturates rather than wrapping to
// the opposite sign, so it is skipped by the limits above instead of being
// corrected the wrong way.
std::int16_t guideError(int reference, int referenceTenths, int position, int positionTenths);

// A pulse on one axis: the direction letter and its length. Nothing is sent
// when ms is 0 or less (or there is no letter).
struct AxisPulse {
    char direction = 0;
    int ms = 0;
    bool sent() const { return direction != 0 && ms > 0; }
};

struct MountCorrection {
    bool skipped = false; // the error was beyond the limit: nothing this frame
    AxisPulse ra, dec;
};

// The constants of one axis: rate in pixels per second (below 1 counts as 1),
// backlash in pixels, hysteresis in tenths of a second.
struct AxisConstants {
    int rate = 1, backlash = 0, hysteresis = 0;
};

// One axis of the default paths: acts when |error| is above `threshold`;
// the letter follows the error's sign; a reversal from `lastDirection` adds
// the backlash to the error's size; the length is |error| / rate less the
// hysteresis, times `factor`. `lastDirection` becomes the letter whenever
// the axis acts.
AxisPulse axisPulse(int error, int threshold, char positiveLetter, char negativeLetter, char& lastDirection,
                    const AxisConstants& constants, int factor = 1);

// The threshold of an axis: the "Ignore drift < Selected" threshold when it
// is on, else the axis' own.
int driftThreshold(const Settings& settings, int ownThreshold);

// Main-camera guiding: east for a positive x error, north for a positive y
// error (skipped with "Turn off North/South Corrections"), the main-camera
// rates, backlash and hysteresis, lengths times the slew-time factor.
MountCorrection mainCameraCorrection(int errX, int errY, const Settings& settings, int slewTimeFactor,
                                     const DirectionLetters& letters, char& lastRa, char& lastDec);

// The guider's default path to the mount: as the main camera's with the
// guider defaults, threshold 30 on both axes and the 8000 limit.
MountCorrection guiderDefaultCorrection(int errX, int errY, const Settings& settings, const DirectionLetters& letters,
                                        char& lastRa, char& lastDec);

// The trained axes, pixels per second of a west and of a north move.
struct TrainedAxes {
    double raX = 0, raY = 0, decX = 0, decY = 0;
    double raRate() const;
    double decRate() const;
    // The error split along the axes: err = u x RA + v x Dec, u and v in
    // milliseconds of a west and of a north move. False when the axes are
    // (nearly) parallel or one is missing, so no split is possible.
    bool split(double errX, double errY, double& u, double& v) const;
};
TrainedAxes trainedAxes(const GuiderState& guider);

// The guider's trained path: the error split along the trained axes, RA
// west for u > 0 and Dec north for v > 0; a reversal adds the trained
// backlash (pixels along that axis); the guider hysteresis comes off. No
// limit, thresholds or north/south switches. `solvable` is false (and
// nothing is asked) when the axes cannot split the error.
MountCorrection guiderTrainedCorrection(int errX, int errY, const GuiderState& guider, const Settings& settings,
                                        const DirectionLetters& letters, char& lastRa, char& lastDec, bool& solvable);

// One tip-tilt axis: the AO letter and a count of steps.
struct AoAxisMove {
    char letter = 0;
    int steps = 0;
    bool sent() const { return letter != 0 && steps > 0; }
};
struct AoCorrection {
    bool skipped = false;
    AoAxisMove x, y;
};

// AO guiding: beyond 30 milli-pixels an axis moves |error x scale| / 1000
// steps, AO west for a positive x error, AO north for a positive y error.
AoCorrection aoCorrection(int errX, int errY, int raScale, int decScale, const AoLetters& letters);

} // namespace kor
