// The adaptive-optics verbs and the simulated telescope's options on the
// command line, on the virtual clock.

#include "sim/SimPtyMount.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>

namespace kor::test {
namespace {

// A run in a fresh root on `clock`.
CliRun runOn(Clock& clock, const std::vector<std::string>& args)
{
    return runCliInFreshRoot(args, clock);
}

TEST(CliAo, MovesAndCentresTheUnitOnTheSimulatedCamera)
{
    VirtualClock clock;
    const CliRun r = runOn(clock, {"--simulator", "ao-move", "n", "20", "ao-move", "e", "30", "ao-centre"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ao y pos 20 x pos 0\nao y pos 20 x pos 30\nao y pos 0 x pos 0\n");
}

// Through a real pseudo-terminal: the unit gets the commands; a move past the
// limit is not sent, the mount is bumped through the unit and the pipeline
// stops with a message.
TEST(CliAo, APastTheLimitMoveBumpsTheMountAndStops)
{
    VirtualClock clock;
    sim::SimPtyMount line(clock, {}, true);
    const CliRun r = runOn(clock, {"--serial", line.path(), "ao-move", "n", "45", "ao-move", "n", "45", "ao-centre"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ao y pos 45 x pos 0\nmoving mount N\nao y pos 90 x pos 0\n");
    EXPECT_NE(r.err.find("The AO unit did not move: it would be more than 80 steps from centre"), std::string::npos)
        << r.err;
    // The default guider rate 6 and half rate: 400 / 6 / 2.
    line.settle();
    EXPECT_EQ(line.withAo([](sim::SimAo& ao) { return ao.commands(); }),
              (std::vector<std::string>{"GN00045", "MN00033"}));
}

TEST(CliAo, BadWordsAreRefusedBeforeAnythingRuns)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--simulator", "ao-move", "up", "5"}, "ao-move: 'up' is not n, s, e or w"},
        {{"--simulator", "ao-move", "n", "100000"}, "ao-move: '100000' is not a whole number from 0 to 99999"},
        {{"--simulator", "ao-centre", "--sim-drift"}, "--sim-drift needs RA DEC"},
        {{"--simulator", "ao-centre", "--sim-image-scale", "0"}, "--sim-image-scale: '0' is not a number from 0.01 to 100"},
        {{"--simulator", "--sim-periodic-error", "5", "0", "ao-centre"},
         "--sim-periodic-error: '0' is not a number from 1 to 86400"},
        {{"--sim-focus", "100", "ao-centre"}, "the --sim-... options are for the simulated camera: give --simulator too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        VirtualClock clock;
        const CliRun r = runOn(clock, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("kor-t53k-cli: ") + c.message + "\n");
    }
}

} // namespace
} // namespace kor::test
