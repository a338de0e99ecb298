// The guide verb and the simulator options of the guiding runs.

#include "cli/SimulatorOptions.h"
#include "platform/Clock.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kor::test {
namespace {

TEST(GuidingCli, TheIssuesSkyOptionsBesideTheOldForms)
{
    struct Case {
        cli::Words args;
        double raPerSecond, decPerSecond, angle, seeing, pe, period, cloud;
        bool swap;
    };
    // A single --sim-drift value is a Dec drift in arcsec per minute: 5 becomes 5/60 per second,
    // with RA at 0. Two values are RA and Dec in arcsec per second. Options left out keep their
    // defaults: a 480 s period and a cloud time of -1.
    const Case cases[] = {
        {{"--sim-drift", "5", "guide"}, 0, 5.0 / 60, 0, 0, 0, 480, -1, false},
        {{"--sim-drift", "2", "-1.5"}, 2, -1.5, 0, 0, 0, 480, -1, false},
        {{"--sim-angle", "15", "--sim-seeing", "2", "--sim-pe", "5", "--sim-pe-period", "240"},
         0,
         0,
         15,
         2,
         5,
         240,
         -1,
         false},
        {{"--sim-camera-angle", "-30", "--sim-swap-ew", "--sim-cloud-at", "10"}, 0, 0, -30, 0, 0, 480, 10, true},
    };
    for (const Case& c : cases) {
        SimulatorOptions o;
        for (std::size_t i = 0; i < c.args.size(); ++i) {
            if (c.args[i].rfind("--", 0) == 0) {
                // Only words starting with "--" are handed over. Plain values such as "15" and
                // "-1.5" are skipped here and left to the option's own parsing.
                ASSERT_TRUE(cli::takeSimulatorOption(c.args, i, o)) << c.args[i];
            }
        }
        EXPECT_DOUBLE_EQ(o.driftRaArcsecPerSecond, c.raPerSecond);
        EXPECT_DOUBLE_EQ(o.driftDecArcsecPerSecond, c.decPerSecond);
        EXPECT_DOUBLE_EQ(o.cameraAngleDegrees, c.angle);
        EXPECT_DOUBLE_EQ(o.seeingArcsec, c.seeing);
        EXPECT_DOUBLE_EQ(o.periodicErrorArcsec, c.pe);
        EXPECT_DOUBLE_EQ(o.periodicPeriodSeconds, c.period);
        EXPECT_DOUBLE_EQ(o.cloudAtMinutes, c.cloud);
        EXPECT_EQ(o.swapEastWest, c.swap);
    }
}

TEST(GuidingCli, BadGuideLinesAreRefusedBeforeAnythingRuns)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"guide"}, "guide: needs --minutes N"},
        {{"guide", "--minutes", "0"}, "guide: '0' is not a whole number from 1 to 1440"},
        {{"guide", "--minutes", "5", "--method", "st4"}, "guide: --method: 'st4' is not lx200, socket or ao"},
        {{"guide", "--minutes", "5", "--camera", "main", "--method", "ao"},
         "guide: the main camera guides the mount: --method ao is for the guider camera"},
        {{"--virtual-time", "guide", "--minutes", "5"},
         "--virtual-time is for the simulated camera: give --simulator too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // These runs use no clock. The command line is expected to fail before anything is
        // simulated, so only the exact error line is checked.
        const CliRun r = runCliInFreshRoot(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("kor-t53k-cli: ") + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// The figures of a "guiding lx200 ..." line; false when the line has another form.
struct GuidingLine {
    double rms = 0, ra = 0, dec = 0, peak = 0, unguided = 0;
    // A lost count of -1 means no line has been parsed into this struct yet.
    int lost = -1;
};
bool parseGuidingLine(const std::string& text, GuidingLine& g)
{
    int end = 0;
    // %n stores how many characters were consumed. The trailing "\n" in the format also matches no
    // whitespace at all, so it proves nothing by itself.
    const int n = std::sscanf(text.c_str(), "guiding lx200 rms %lf ra %lf dec %lf peak %lf lost %d unguided %lf\n%n",
                              &g.rms, &g.ra, &g.dec, &g.peak, &g.lost, &g.unguided, &end);
    // The output must be exactly one such line, all six figures read, and it must end in a
    // newline. Any extra output or any other form returns false.
    return n == 6 && std::size_t(end) == text.size() && text.back() == '\n';
}

// On a still sky the star stays where it was; under clouds from minute 1 the
// run ends with the loss, its line and status 1.
TEST(GuidingCli, GuideOnTheSimulatorPrintsItsLine)
{
    VirtualClock clock;
    // The drive is lx200 with 2 arcsec seeing and no drift, so guiding should hold the star with
    // an RMS under half a unit.
    CliRun r = runCliInFreshRoot(
        {"--simulator", "--drive", "lx200", "--sim-seeing", "2", "guide", "--minutes", "2", "--exposure", "2"}, clock);
    ASSERT_EQ(r.status, 0) << r.err;
    GuidingLine g;
    ASSERT_TRUE(parseGuidingLine(r.out, g)) << r.out;
    EXPECT_LT(g.rms, 0.5);
    EXPECT_EQ(g.lost, 0);
    EXPECT_NE(r.out.find(" unguided 0.0\n"), std::string::npos) << r.out;

    // The same clock carries on from the first run. Clouds from minute 1 with a 5
    // arcsec-per-minute Dec drift end the 10-minute run early, with one loss.
    r = runCliInFreshRoot({"--simulator", "--drive", "lx200", "--sim-cloud-at", "1", "--sim-drift", "5", "guide",
                           "--minutes", "10", "--exposure", "2"},
                          clock);
    EXPECT_EQ(r.status, 1);
    ASSERT_TRUE(parseGuidingLine(r.out, g)) << r.out;
    EXPECT_EQ(g.lost, 1);
    EXPECT_NE(r.err.find("Sorry. Guide star lost."), std::string::npos) << r.err;
    // The loss is reported only as the lost guide star. The failed centre search behind it is not
    // reported separately.
    EXPECT_EQ(r.err.find("Find centre failed"), std::string::npos) << r.err;
}

} // namespace
} // namespace kor::test
