// The adaptive-optics unit's commands as they leave the program through the
// camera (serial port writes and guide-output levels), timed on the virtual
// clock, and the simulated unit that answers them.

#include "camera/CameraCommands.h"
#include "sim/SimAo.h"
#include "sim/SimMount.h"
#include "support/SimulatedCamera.h"
#include "telescope/AoUnit.h"
#include "telescope/Telescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace kor::test {
namespace {

// What went out: a serial write as its text, a guide-output command as
// "lines N"; each with its time from the start of the action.
struct Out {
    std::uint32_t ms;
    std::string what;
    bool operator==(const Out&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Out& o)
{
    return os << "{" << o.ms << " ms, \"" << o.what << "\"}";
}

// The simulated unit and mount on the camera's serial port 0 ("Ser 2" is
// port 0 for the unit, "Com1" port 0 for the mount).
struct AoOnCamera : ::testing::Test {
    SimulatedCamera sc;
    sim::SimMount mount{sc.t.clock};
    sim::SimAo ao{sc.t.clock, &mount};
    sim::SimSerialSplit port{&mount, &ao};
    Program& program() { return sc.program(); }

    void SetUp() override
    {
        program().settings.aoPortSelect = 0;
        program().settings.aoParallelMode = 'n';
        program().settings.telescopeComPort = '1';
        ConnectTelescope(program());
        sc.camera->attachSerialDevice(0, &port);
        sc.t.clock.advanceMs(10'000); // well past any bump's 700 ms
    }

    std::vector<Out> run(const std::function<void()>& action)
    {
        const std::size_t first = sc.camera->blocks.size();
        const std::uint32_t start = sc.t.clock.nowMs();
        action();
        std::vector<Out> out;
        for (std::size_t i = first; i < sc.camera->blocks.size(); ++i) {
            const auto& b = sc.camera->blocks[i];
            const std::uint32_t ms = sc.camera->blockTimesMs[i] - start;
            if (b[1] == kCmdSerialWrite)
                out.push_back({ms, std::string(b.begin() + 8, b.end())});
            else if (b[1] == kCmdGuideOutputs)
                out.push_back({ms, "lines " + std::to_string(b[2])});
        }
        return out;
    }
};

TEST_F(AoOnCamera, SerialMovesLimitsAndBumps)
{
    struct Case {
        const char* name;
        int rate;
        char halfRate;
        std::array<char, 4> bumpLetters;
        std::vector<std::pair<char, int>> moves;
        std::vector<Out> expected;
        int upDown, leftRight;
        bool atLimit;
    };
    const std::array<char, 4> plain{'N', 'S', 'T', 'W'}, swapped{'S', 'N', 'W', 'T'};
    const std::vector<Case> cases = {
        {"one step north", 6, 'n', plain, {{'n', 1}}, {{0, "GN00001"}}, 1, 0, false},
        {"beyond the limit: not sent, a bump of 400 / 7", 7, 'n', plain, {{'n', 45}, {'n', 45}},
         {{0, "GN00045"}, {50, "MN00057"}}, 90, 0, true},
        {"the same at half rate", 7, 'y', plain, {{'n', 45}, {'n', 45}}, {{0, "GN00045"}, {50, "MN00028"}}, 90, 0,
         true},
        {"south past 50 bumped; west past 50 within 700 ms of it not", 8, 'n', plain, {{'s', 60}, {'w', 55}},
         {{0, "GS00060"}, {50, "MS00050"}, {200, "GW00055"}}, -60, -55, false},
        {"swapped mount letters", 7, 'n', swapped, {{'e', 51}}, {{0, "GT00051"}, {50, "MW00057"}}, 0, 51, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        program().ao = {};
        program().settings.guiderRaPixelsPerSecond = std::int16_t(c.rate);
        program().settings.guiderDecPixelsPerSecond = std::int16_t(c.rate);
        program().settings.aoHalfRate = c.halfRate;
        program().settings.directionLetters = c.bumpLetters;
        CentreAo(program());
        sc.t.clock.advanceMs(1000);
        const auto out = run([&] {
            for (auto [letter, steps] : c.moves)
                AoMove(program(), letter, steps);
        });
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(program().ao.upDown, c.upDown);
        EXPECT_EQ(program().ao.leftRight, c.leftRight);
        EXPECT_EQ(program().ao.atLimit, c.atLimit);
    }
    EXPECT_TRUE(sc.t.messages.messages.empty());
}

// A bump at most every 700 ms: a move 700 ms after the last bump bumps
// nothing, one at 701 ms does.
TEST_F(AoOnCamera, BumpsAreAtLeast700MsApart)
{
    program().settings.aoHalfRate = 'n';
    const auto bumps = [&](const std::vector<Out>& out) {
        return std::count_if(out.begin(), out.end(), [](const Out& o) { return o.what[0] == 'M'; });
    };
    EXPECT_EQ(bumps(run([&] { AoMove(program(), 'n', 60); })), 1);
    const std::uint32_t bumpedAt = program().ao.lastBumpMs;
    // The test comes after the move's 50 ms of quiet.
    sc.t.clock.advanceMs(bumpedAt + 700 - 50 - sc.t.clock.nowMs());
    EXPECT_EQ(bumps(run([&] { AoMove(program(), 'n', 1); })), 0);
    sc.t.clock.advanceMs(bumpedAt + 701 - 50 - sc.t.clock.nowMs());
    EXPECT_EQ(bumps(run([&] { AoMove(program(), 'n', 1); })), 1);
    EXPECT_EQ(program().ao.lastBumpLetter, 'N');
}

TEST_F(AoOnCamera, MountMovesAndCentring)
{
    // A mount move through the unit: no limit test, the position follows.
    EXPECT_EQ(run([&] { AoMountMove(program(), 'w', 100); }), (std::vector<Out>{{0, "MW00100"}}));
    EXPECT_EQ(program().ao.leftRight, -100);
    EXPECT_EQ(run([&] { CentreAo(program()); }), (std::vector<Out>{{0, "K"}}));
    EXPECT_EQ(program().ao.leftRight, 0);

    // After an exposure the plate is walked back by the opposite moves.
    program().ao.upDown = 30;
    program().ao.leftRight = -20;
    EXPECT_EQ(run([&] { CentreAoAfterExposure(program()); }),
              (std::vector<Out>{{0, "GS00030"}, {350, "GT00020"}}));
    EXPECT_EQ(program().ao.upDown, 0);
    EXPECT_EQ(program().ao.leftRight, 0);
}

TEST_F(AoOnCamera, ParallelModeDrivesTheGuideLines)
{
    program().settings.aoParallelMode = 'y';
    EXPECT_EQ(run([&] { AoMove(program(), 'e', 25); }), (std::vector<Out>{{10, "lines 7"}, {35, "lines 15"}}));
    EXPECT_EQ(run([&] { AoMountMove(program(), 's', 100); }),
              (std::vector<Out>{{10, "lines 13"}, {110, "lines 15"}}));
    EXPECT_EQ(run([&] { CentreAo(program()); }), (std::vector<Out>{{0, "lines 15"}, {100, "lines 0"}}));
    EXPECT_EQ(run([&] { CentreAoAfterExposure(program()); }), (std::vector<Out>{{0, "lines 0"}}));
}

// The simulated unit follows the commands, and its bumps drive the mount at
// guide rate for 2 ms a count.
TEST_F(AoOnCamera, TheSimulatedUnitTiltsAndBumps)
{
    program().settings.aoHalfRate = 'n';
    program().settings.guiderRaPixelsPerSecond = 8; // a bump of 50 counts: 100 ms
    const double dec = mount.decDegrees();
    AoMove(program(), 'n', 40);
    AoMove(program(), 'e', 30);
    EXPECT_EQ(ao.upDown(), 40);
    EXPECT_EQ(ao.leftRight(), 30);
    AoMove(program(), 'n', 20); // 60: bumped north
    sc.t.clock.advanceMs(2000);
    EXPECT_EQ(ao.upDown(), 60);
    EXPECT_NEAR((mount.decDegrees() - dec) * 3600, mount.config.rates.guide * 0.1, 1e-6);
    CentreAo(program());
    EXPECT_EQ(ao.upDown(), 0);
    EXPECT_EQ(ao.leftRight(), 0);
    // Mount commands on the same port still reach the mount.
    EXPECT_EQ(GotoCatalogObject(program(), 'm', 31), ScopeResult::Ok);
    EXPECT_EQ(program().telescope.scopeInfoText, "M31 GALAXY MAG 3.4 SZ178.0'");
}

} // namespace
} // namespace kor::test

namespace kor::test {
namespace {

// An 'H' command must be echoed: the simulated unit does; a port with
// nothing on it answers zeros, which is shown.
TEST_F(AoOnCamera, AnHCommandMustBeEchoed)
{
    EXPECT_TRUE(AoSend(program(), "H"));
    EXPECT_TRUE(sc.t.messages.messages.empty());
    sc.camera->attachSerialDevice(0, nullptr);
    EXPECT_TRUE(AoSend(program(), "H"));
    ASSERT_EQ(sc.t.messages.messages.size(), 1u);
    EXPECT_EQ(sc.t.messages.messages[0].text, "Return from AO - ");
}

} // namespace
} // namespace kor::test
