// What one guide frame asks of the drives, as a table of (error, state) ->
// pulse: thresholds, limits, backlash on reversal, hysteresis, the north and
// south switches, the AO steps and the trained path's split along the axes.

#include "guiding/GuideCorrection.h"
#include "guiding/GuiderState.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kor::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(GuidingCorrection, ErrorsAreMilliPixelsThatSaturateInsteadOfWrapping)
{
    EXPECT_EQ(guideError(100, 5, 99, 2), 1300); // star 1.3 px toward smaller x: positive
    EXPECT_EQ(guideError(100, 0, 102, 7), -2700);
    // 40 pixels away would wrap to +25536 in 16 bits: it stays at the far negative end.
    EXPECT_EQ(guideError(0, 0, 40, 0), -32768);
    EXPECT_EQ(guideError(40, 0, 0, 0), 32767);
}

TEST(GuidingCorrection, MainCameraThresholdsAreStrictAndSwitchesSkipOneSideOnly)
{
    Settings s;
    s.ignoreDriftBelowThreshold = '0';
    s.raPixelsPerSecond = 2;
    s.decPixelsPerSecond = 3;
    struct Case {
        const char* name;
        int errX, errY;
        char noNorth;
        char ra;
        int raMs;
        char dec;
        int decMs;
        bool skipped;
    };
    const Case cases[] = {
        {"RA 50 is not corrected, Dec 31 is", 50, 31, 'n', 0, 0, 'n', 10, false},
        {"RA 51 is, Dec 30 is not", 51, 30, 'n', 'e', 25, 0, 0, false},
        {"negative errors go west and south", -400, -300, 'n', 'w', 200, 's', 100, false},
        {"no north: a positive Dec error is ignored", 0, 900, 'y', 0, 0, 0, 0, false},
        {"no north: a negative one is corrected", 0, -900, 'y', 0, 0, 's', 300, false},
        {"beyond 5000 nothing at all", 5001, 100, 'n', 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.noNorthCorrections = c.noNorth;
        char lastRa = 'e', lastDec = 'n';
        if (c.dec == 's')
            lastDec = 's'; // no reversal in these rows
        if (c.ra == 'w')
            lastRa = 'w';
        const MountCorrection m = mainCameraCorrection(c.errX, c.errY, s, 1, {}, lastRa, lastDec);
        EXPECT_EQ(m.skipped, c.skipped);
        EXPECT_EQ(m.ra.sent() ? m.ra.direction : 0, c.ra);
        EXPECT_EQ(m.ra.sent() ? m.ra.ms : 0, c.raMs);
        EXPECT_EQ(m.dec.sent() ? m.dec.direction : 0, c.dec);
        EXPECT_EQ(m.dec.sent() ? m.dec.ms : 0, c.decMs);
    }
}

TEST(GuidingCorrection, AReversalAddsTheBacklashWhicheverWayItGoes)
{
    AxisConstants k{2, 3, 0}; // 2 px/s, 3 px of backlash
    char last = 'e';
    // Same direction: 1000 / 2.
    EXPECT_EQ(axisPulse(1000, 30, 'e', 'w', last, k).ms, 500);
    // Reversal to west: (1000 + 3000) / 2, not (-1000 + 3000) / 2.
    const AxisPulse west = axisPulse(-1000, 30, 'e', 'w', last, k);
    EXPECT_EQ(west.direction, 'w');
    EXPECT_EQ(west.ms, 2000);
    EXPECT_EQ(last, 'w');
    // Hysteresis (tenths of a second) comes off; a result of 0 or less sends nothing.
    k.backlash = 0;
    k.hysteresis = 5;
    EXPECT_EQ(axisPulse(-1200, 30, 'e', 'w', last, k).ms, 100);
    EXPECT_FALSE(axisPulse(-1000, 30, 'e', 'w', last, k).sent());
    EXPECT_FALSE(axisPulse(-900, 30, 'e', 'w', last, k).sent());
    // A zero rate divides by 1.
    EXPECT_EQ(axisPulse(700, 30, 'e', 'w', last = 'e', {0, 0, 0}).ms, 700);
    // The slew-time factor doubles the length.
    EXPECT_EQ(axisPulse(700, 30, 'e', 'w', last = 'e', {1, 0, 0}, 2).ms, 1400);
}

TEST(GuidingCorrection, GuiderDefaultPathUsesTheDriftThresholdAndItsLimit)
{
    Settings s;
    s.guiderRaPixelsPerSecond = 6;
    s.guiderDecPixelsPerSecond = 6;
    s.ignoreDriftBelowThreshold = '1';
    s.driftThresholdMilliPixels = 500;
    char lastRa = 'e', lastDec = 'n';
    MountCorrection m = guiderDefaultCorrection(500, 501, s, {}, lastRa, lastDec);
    EXPECT_FALSE(m.ra.sent());
    EXPECT_EQ(m.dec.direction, 'n');
    EXPECT_EQ(m.dec.ms, 83);
    s.ignoreDriftBelowThreshold = '0';
    m = guiderDefaultCorrection(31, 30, s, {}, lastRa, lastDec);
    EXPECT_EQ(m.ra.direction, 'e');
    EXPECT_EQ(m.ra.ms, 5);
    EXPECT_FALSE(m.dec.sent());
    EXPECT_TRUE(guiderDefaultCorrection(100, -8001, s, {}, lastRa, lastDec).skipped);
    EXPECT_FALSE(guiderDefaultCorrection(8000, -8000, s, {}, lastRa, lastDec).skipped);
    // The swapped letters are the ones sent.
    DirectionLetters swapped;
    std::swap(swapped.east, swapped.west);
    EXPECT_EQ(guiderDefaultCorrection(600, 0, s, swapped, lastRa, lastDec).ra.direction, 'w');
}

TEST(GuidingCorrection, AoStepsFollowTheScaleAndTheLetters)
{
    AoLetters letters;
    AoCorrection c = aoCorrection(2000, -31, 12, 6, letters);
    EXPECT_EQ(c.x.letter, 'w');
    EXPECT_EQ(c.x.steps, 24);
    EXPECT_EQ(c.y.letter, 's');
    EXPECT_EQ(c.y.steps, 0); // 31 x 6 / 1000: a move of no steps is not sent
    EXPECT_FALSE(c.y.sent());
    c = aoCorrection(-30, 1000, 12, 6, letters);
    EXPECT_FALSE(c.x.sent());
    EXPECT_EQ(c.y.letter, 'n');
    EXPECT_EQ(c.y.steps, 6);
    EXPECT_TRUE(aoCorrection(8001, 0, 12, 6, letters).skipped);
}

// Trained axes at a camera angle: a west move shifts the stars along the
// angle, a north move a quarter turn further (or, mirrored, a quarter back).
GuiderState trainedAt(double degrees, double rate, bool mirrored = false)
{
    GuiderState g;
    const double a = degrees * kPi / 180;
    g.trainedRaVectorXf = float(rate * std::cos(a));
    g.trainedRaVectorYf = float(rate * std::sin(a));
    const double n = mirrored ? -1 : 1;
    g.trainedDecVectorXf = float(-n * rate * std::sin(a));
    g.trainedDecVectorYf = float(n * rate * std::cos(a));
    g.trainedRaRate = g.trainedDecRate = int(rate);
    return g;
}

TEST(GuidingCorrection, TheTrainedPathSplitsTheErrorAlongTheTrainedAxes)
{
    Settings s;
    // In every quadrant and mirrored: an error that a west move of 300 ms and
    // a south move of 200 ms would take away is answered with exactly those.
    for (double degrees : {15.0, 100.0, 200.0, 290.0, -45.0}) {
        for (bool mirrored : {false, true}) {
            SCOPED_TRACE(testing::Message() << degrees << (mirrored ? " mirrored" : ""));
            const GuiderState g = trainedAt(degrees, 6, mirrored);
            const double ex = 0.3 * g.trainedRaVectorXf - 0.2 * g.trainedDecVectorXf;
            const double ey = 0.3 * g.trainedRaVectorYf - 0.2 * g.trainedDecVectorYf;
            char lastRa = 'w', lastDec = 's';
            bool solvable = false;
            const MountCorrection m = guiderTrainedCorrection(int(std::lround(ex * 1000)), int(std::lround(ey * 1000)),
                                                              g, s, {}, lastRa, lastDec, solvable);
            ASSERT_TRUE(solvable);
            EXPECT_EQ(m.ra.direction, 'w');
            EXPECT_NEAR(m.ra.ms, 300, 1);
            EXPECT_EQ(m.dec.direction, 's');
            EXPECT_NEAR(m.dec.ms, 200, 1);
        }
    }
}

TEST(GuidingCorrection, TheTrainedPathKeepsBacklashAndHysteresisAndRefusesParallelAxes)
{
    Settings s;
    s.guiderRaHysteresis = 1; // 100 ms
    GuiderState g = trainedAt(0, 5);
    g.trainedRaBacklash = 2; // pixels: 400 ms at 5 px/s
    char lastRa = 'w', lastDec = 'n';
    bool solvable = false;
    // 1 px toward -x needs 200 ms east: a reversal from west.
    MountCorrection m = guiderTrainedCorrection(-1000, 0, g, s, {}, lastRa, lastDec, solvable);
    EXPECT_EQ(m.ra.direction, 'e');
    EXPECT_EQ(m.ra.ms, 200 + 400 - 100);
    EXPECT_EQ(lastRa, 'e');
    EXPECT_FALSE(m.dec.sent());
    // No threshold: 40 milli-pixels is 8 ms, less the hysteresis: nothing sent.
    m = guiderTrainedCorrection(-40, 0, g, s, {}, lastRa, lastDec, solvable);
    EXPECT_FALSE(m.ra.sent());

    // Axes within a few degrees of each other cannot split an error.
    g.trainedDecVectorXf = 5;
    g.trainedDecVectorYf = 0.2f;
    guiderTrainedCorrection(1000, 1000, g, s, {}, lastRa, lastDec, solvable);
    EXPECT_FALSE(solvable);
}

TEST(GuidingCorrection, WholePixelVectorsServeWhenNoFloatingOnesWereKept)
{
    GuiderState g;
    g.trainedRaVectorX = 0;
    g.trainedRaVectorY = 4;
    g.trainedDecVectorX = -4;
    g.trainedDecVectorY = 0;
    const TrainedAxes axes = trainedAxes(g);
    double u = 0, v = 0;
    ASSERT_TRUE(axes.split(800, 400, u, v));
    EXPECT_DOUBLE_EQ(u, 100); // 400 / 4
    EXPECT_DOUBLE_EQ(v, -200);
}

} // namespace
} // namespace kor::test
