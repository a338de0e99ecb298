/*
 * Turns one frame's milli-pixel guide error into drive requests without sending anything.
 * mainCameraCorrection and guiderDefaultCorrection check a per-axis limit and threshold, then call
 * axisPulse for each axis. guiderTrainedCorrection instead resolves the error onto trained RA and
 * Dec vectors, and aoCorrection converts it into tip-tilt steps. The caller owns lastRa and
 * lastDec and must pass the same variables frame after frame, because each acting axis overwrites
 * its letter and backlash is added only when the next letter differs.
 */
#include "guiding/GuideCorrection.h"

#include "guiding/GuiderState.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace kor {

namespace {

constexpr int kMilliPerPixel = 1000;
// Hysteresis is in tenths of a second, so one unit takes 100 ms off a pulse.
constexpr int kHysteresisMsPerUnit = 100;
// Axes closer to parallel than this (the sine of the angle between them)
// cannot split an error: a small error would ask for huge opposite pulses.
constexpr double kLeastAxisSine = 0.2;

int atLeastOne(int rate)
{
    return std::max(rate, 1);
}

bool beyond(int errX, int errY, int limit)
{
    // Each component is checked on its own, so (4000, 4000) passes a 5000 limit.
    return std::abs(errX) > limit || std::abs(errY) > limit;
}

} // namespace

std::int16_t guideError(int reference, int referenceTenths, int position, int positionTenths)
{
    // Example: reference 100.3 and position 99.8 give 1 x 1000 + (3 - 8) x 100 = 500. The sum is
    // computed in long so the clamp to -32768..32767 sees the true value.
    const long error = long(reference - position) * kMilliPerPixel + long(referenceTenths - positionTenths) * 100;
    return std::int16_t(
        std::clamp<long>(error, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

AxisPulse axisPulse(int error, int threshold, char positiveLetter, char negativeLetter, char& lastDirection,
                    const AxisConstants& constants, int factor)
{
    // Strict: an error equal to the threshold is left alone, and lastDirection is not touched.
    if (std::abs(error) <= threshold)
        return {};
    const char direction = error > 0 ? positiveLetter : negativeLetter;
    // The backlash makes the move longer whichever way it goes.
    long size = std::abs(error);
    // A lastDirection of 0 also differs, so the first move carries the backlash.
    if (direction != lastDirection)
        size += long(constants.backlash) * kMilliPerPixel;
    lastDirection = direction;
    // Integer division truncates. For example, error 1200 at rate 10 after a reversal with
    // backlash 2 gives (1200 + 2000) / 10 = 320, less hysteresis 1 x 100, for 220 ms times factor.
    // A result of 0 or less still updates lastDirection, but sent() reports nothing.
    const long ms = (size / atLeastOne(constants.rate) - long(constants.hysteresis) * kHysteresisMsPerUnit) * factor;
    return {direction, int(std::clamp<long>(ms, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))};
}

int driftThreshold(const Settings& settings, int ownThreshold)
{
    return isSet(settings.ignoreDriftBelowThreshold) ? settings.driftThresholdMilliPixels : ownThreshold;
}

namespace {

// The declination axis of the default paths, with the two "Turn off" switches.
AxisPulse decPulse(int errY, int threshold, const Settings& settings, const DirectionLetters& letters, char& lastDec,
                   const AxisConstants& constants, int factor)
{
    // A direction turned off returns before axisPulse, so lastDec keeps its old letter.
    if (std::abs(errY) <= threshold)
        return {};
    if (errY > 0 && isSet(settings.noNorthCorrections))
        return {};
    if (errY < 0 && isSet(settings.noSouthCorrections))
        return {};
    return axisPulse(errY, threshold, letters.north, letters.south, lastDec, constants, factor);
}

} // namespace

MountCorrection mainCameraCorrection(int errX, int errY, const Settings& s, int slewTimeFactor,
                                     const DirectionLetters& letters, char& lastRa, char& lastDec)
{
    MountCorrection c;
    // One axis beyond the limit skips both, and both direction memories stay as they were.
    if (beyond(errX, errY, kMainCameraErrorLimit)) {
        c.skipped = true;
        return c;
    }
    c.ra = axisPulse(errX, driftThreshold(s, kMainRaThreshold), letters.east, letters.west, lastRa,
                     {s.raPixelsPerSecond, s.raBacklash, s.raHysteresis}, slewTimeFactor);
    c.dec = decPulse(errY, driftThreshold(s, kMainDecThreshold), s, letters, lastDec,
                     {s.decPixelsPerSecond, s.decBacklash, s.decHysteresis}, slewTimeFactor);
    return c;
}

MountCorrection guiderDefaultCorrection(int errX, int errY, const Settings& s, const DirectionLetters& letters,
                                        char& lastRa, char& lastDec)
{
    MountCorrection c;
    if (beyond(errX, errY, kGuiderErrorLimit)) {
        c.skipped = true;
        return c;
    }
    const int threshold = driftThreshold(s, kGuiderThreshold);
    // RA uses the default factor of 1.
    c.ra = axisPulse(errX, threshold, letters.east, letters.west, lastRa,
                     {s.guiderRaPixelsPerSecond, s.guiderRaBacklash, s.guiderRaHysteresis});
    c.dec = decPulse(errY, threshold, s, letters, lastDec,
                     {s.guiderDecPixelsPerSecond, s.guiderDecBacklash, s.guiderDecHysteresis}, 1);
    return c;
}

double TrainedAxes::raRate() const
{
    return std::hypot(raX, raY);
}

double TrainedAxes::decRate() const
{
    return std::hypot(decX, decY);
}

bool TrainedAxes::split(double errX, double errY, double& u, double& v) const
{
    const double ra = raRate(), dec = decRate();
    // det equals |RA| x |Dec| x the sine of the angle between the axes, which is why the limit is
    // scaled by both rates.
    const double det = raX * decY - decX * raY;
    if (ra <= 0 || dec <= 0 || std::abs(det) < kLeastAxisSine * ra * dec)
        return false;
    // Cramer's rule. With RA (10, 0) and Dec (0, 10) pixels per second, an error of (500, 300)
    // gives u = 50 and v = 30 ms, since milli-pixels over pixels per second is milliseconds.
    u = (errX * decY - decX * errY) / det;
    v = (raX * errY - errX * raY) / det;
    return true;
}

TrainedAxes trainedAxes(const GuiderState& g)
{
    // The floating-point vectors keep the tenths the training measured; a
    // training that left them empty still has its whole-pixel vectors.
    if (g.trainedRaVectorXf != 0 || g.trainedRaVectorYf != 0 || g.trainedDecVectorXf != 0 || g.trainedDecVectorYf != 0)
        return {g.trainedRaVectorXf, g.trainedRaVectorYf, g.trainedDecVectorXf, g.trainedDecVectorYf};
    return {double(g.trainedRaVectorX), double(g.trainedRaVectorY), double(g.trainedDecVectorX),
            double(g.trainedDecVectorY)};
}

namespace {

// One trained axis: `ms` of a move in the positive direction (west or north)
// when above 0, of the negative one below.
AxisPulse trainedAxisPulse(double ms, double rate, int backlashPixels, int hysteresis, char positiveLetter,
                           char negativeLetter, char& lastDirection)
{
    const char direction = ms > 0 ? positiveLetter : negativeLetter;
    double length = std::abs(ms);
    if (direction != lastDirection)
        length += backlashPixels * double(kMilliPerPixel) / rate;
    lastDirection = direction;
    length -= double(hysteresis) * kHysteresisMsPerUnit;
    // Clamped so the conversion to int stays in range; a negative length is returned as is, and
    // sent() ignores it.
    return {direction, int(std::clamp(length, -1e9, 1e9))};
}

} // namespace

MountCorrection guiderTrainedCorrection(int errX, int errY, const GuiderState& g, const Settings& s,
                                        const DirectionLetters& letters, char& lastRa, char& lastDec, bool& solvable)
{
    MountCorrection c;
    const TrainedAxes axes = trainedAxes(g);
    double u = 0, v = 0;
    solvable = axes.split(errX, errY, u, v);
    // No split: nothing is asked and both direction memories are untouched.
    if (!solvable)
        return c;
    // A zero error asks nothing and leaves lastRa and lastDec alone, instead of producing
    // zero-length pulses that would still overwrite them.
    if (errX != 0 || errY != 0) {
        c.ra = trainedAxisPulse(u, axes.raRate(), g.trainedRaBacklash, s.guiderRaHysteresis, letters.west, letters.east,
                                lastRa);
        c.dec = trainedAxisPulse(v, axes.decRate(), g.trainedDecBacklash, s.guiderDecHysteresis, letters.north,
                                 letters.south, lastDec);
    }
    return c;
}

AoCorrection aoCorrection(int errX, int errY, int raScale, int decScale, const AoLetters& letters)
{
    AoCorrection c;
    if (beyond(errX, errY, kGuiderErrorLimit)) {
        c.skipped = true;
        return c;
    }
    if (std::abs(errX) > kGuiderThreshold)
        c.x = {errX > 0 ? letters.west : letters.east, int(std::abs(long(errX) * raScale) / kMilliPerPixel)};
    if (std::abs(errY) > kGuiderThreshold)
        c.y = {errY > 0 ? letters.north : letters.south, int(std::abs(long(errY) * decScale) / kMilliPerPixel)};
    return c;
}

} // namespace kor
