// The telescope verbs driving a mount through a real pseudo-terminal given
// with --serial (the simulated mount, or a scripted one for refusals and
// silence), on the virtual clock the mount shares.

#include "sim/SimPtyMount.h"
#include "support/CliRun.h"
#include "support/PtyPeer.h"
#include "telescope/ScriptedMount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace kor::test {
namespace {

struct CliWithMount {
    TempDir dir;
    ScopedHome home{dir / "home"};
    VirtualClock clock;

    CliRun run(std::vector<std::string> args) { return runCliOnClock(args, clock); }
};

// The commands the mount behind the terminal has taken (without ':' and '#'),
// once `count` have come through (it reads them on its own thread) or two
// seconds have passed.
std::vector<std::string> commandsTaken(sim::SimPtyMount& mount, std::size_t count)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        auto commands = mount.withMount([](sim::SimMount& m) { return m.commands(); });
        if (commands.size() >= count || std::chrono::steady_clock::now() > giveUp)
            return commands;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(CliTelescope, GotoMessier31MovesTheSimulatedMountAndPrintsItsText)
{
    CliWithMount c;
    sim::SimPtyMount mount(c.clock);
    const CliRun r = c.run({"--serial", mount.path(), "--drive", "lx200", "goto-messier", "31", "scope-info"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "info: M31 GALAXY MAG 3.4 SZ178.0'\n"
                     "info: M31 GALAXY MAG 3.4 SZ178.0'\n"
                     "slew: \n");
    EXPECT_EQ(r.err, "");
    c.clock.advanceMs(60000); // the slew takes its time
    mount.withMount([](sim::SimMount& m) {
        EXPECT_NEAR(m.raHours(), 0.712, 1e-3);
        EXPECT_NEAR(m.decDegrees(), 41.267, 1e-3);
        EXPECT_FALSE(m.slewing());
    });
}

// A slew the mount does not start fails the step with the mount's own words.
TEST(CliTelescope, SlewTheMountRefusesFailsWithItsText)
{
    CliWithMount c;
    sim::SimPtyMount mount(c.clock); // knows no Messier 2, and has no target yet
    const CliRun r = c.run({"--serial", mount.path(), "--drive", "lx200", "goto-messier", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "info: NO OBJECT\n");
    EXPECT_EQ(r.err, "The mount did not slew: 2No Object\n");
}

// Each verb's commands as the mount receives them (without ':' and '#').
TEST(CliTelescope, EveryVerbSendsItsCommands)
{
    struct Case {
        std::vector<std::string> verb;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {{"goto-cngc", "7000"}, {"LC 7000", "LI", "MS"}},
        {{"goto-star", "2"}, {"LS 0002", "LI", "MS"}},
        {{"goto-planet", "Mars"}, {"LS 0904", "LI", "MS"}},
        {{"goto", "5", "35", "-0", "30"}, {"Sr 05:35.0", "Sd -00*30", "LI", "MS"}},
        {{"pulse", "w", "1000"}, {"RG", "Mw", "Qw"}},
        {{"pulse", "e", "0"}, {"RG", "Me", "Qe"}},
        {{"move", "n", "500", "--rate", "centre"}, {"RC", "Mn", "Qn", "Qs", "Qe", "Qw"}},
        {{"move", "s", "500"}, {"RS", "Ms", "Qn", "Qs", "Qe", "Qw"}}, // slew rate until --rate says otherwise
        {{"focuser", "in", "200", "--fast"}, {"FF", "F+", "FQ"}},
        {{"focuser", "out", "200"}, {"FS", "F-", "FQ"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.verb[0] + " " + k.verb[1]);
        CliWithMount c;
        sim::SimPtyMount mount(c.clock);
        std::vector<std::string> args = {"--serial", mount.path(), "--drive", "lx200"};
        args.insert(args.end(), k.verb.begin(), k.verb.end());
        const CliRun r = c.run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(commandsTaken(mount, k.commands.size()), k.commands);
    }
}

// Pulses and moves last as long as asked, on the clock. On the PC port each
// command takes 62 ms (2 + 10 ms to send, 50 ms of quiet); a pulse starts
// its move 20 ms after the guide rate (here already past) and ends 4 ms
// after its stop.
TEST(CliTelescope, MovesLastAsLongAsAsked)
{
    struct Case {
        std::vector<std::string> verb;
        std::uint32_t elapsedMs;
    };
    const Case cases[] = {
        {{"pulse", "w", "1000"}, 62 + 1000 + 62 + 4},
        {{"pulse", "n", "0"}, 62 + 62 + 62 + 4},
        {{"move", "n", "500"}, 2 * 62 + 500 + 4 * 62},
        {{"focuser", "in", "200"}, 2 * 62 + 200 + 62},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.verb[0] + " " + k.verb[2]);
        CliWithMount c;
        sim::SimPtyMount mount(c.clock);
        std::vector<std::string> args = {"--serial", mount.path(), "--drive", "lx200"};
        args.insert(args.end(), k.verb.begin(), k.verb.end());
        const std::uint32_t start = c.clock.nowMs();
        const CliRun r = c.run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(c.clock.nowMs() - start, k.elapsedMs);
    }
}

TEST(CliTelescope, RefusedDeclinationIsReportedAndNothingSlews)
{
    CliWithMount c;
    ScriptedMount scripted;
    scripted.refuseDec = true;
    std::mutex lock;
    PtyPeer peer([&](std::string_view bytes) {
        std::lock_guard guard(lock);
        return scripted.feed(bytes);
    });
    const CliRun r = c.run({"--serial", peer.path(), "--drive", "lx200", "goto", "5", "35", "-5", "30"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The mount refused the declination -05*30\n");
    EXPECT_EQ(peer.received().find(":MS"), std::string::npos);
}

TEST(CliTelescope, SilentMountGivesItsMessageWithinTheTimeOut)
{
    CliWithMount c;
    PtyPeer peer([](std::string_view) { return std::string(); });
    const auto before = std::chrono::steady_clock::now();
    const CliRun r = c.run({"--serial", peer.path(), "--drive", "lx200", "goto-messier", "31", "info"});
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "The mount did not answer the information request on " + peer.path() + ".\n");
    EXPECT_EQ(peer.received().find(":MS"), std::string::npos);
}

// With --simulator and no --serial the simulated mount answers on the camera's serial port.
TEST(CliTelescope, SimulatedMountOnTheCameraPort)
{
    CliWithMount c;
    const CliRun r = c.run({"--simulator", "--drive", "lx200", "goto-messier", "42"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "info: M42 NEBULA MAG 4.0 SZ 85.0'\n");
}

TEST(CliTelescope, LinesThatCannotRun)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string usage = "kor-t53k-cli: ";
    const std::string noDevice = "ERROR -2 \nOpen Communications Failed\n/nonexistent/tty: no such device. Is the "
                                 "serial adapter plugged in? Set \"PC Com Port\" or KOR_T53K_SERIAL to the device it "
                                 "appears as.\n";
    const Case cases[] = {
        {{"--drive"}, 2, usage + "--drive needs lx200 or socket\n"},
        {{"--drive", "meade", "info"}, 2, usage + "--drive: 'meade' is not lx200 or socket\n"},
        {{"--serial"}, 2, usage + "--serial needs PATH\n"},
        {{"goto", "24", "0", "0", "0"},
         2,
         usage + "goto: R.A. runs from 0 0 to 23 59 and Dec. from -89 0 to 89 59 (-0 30 is half a degree south)\n"},
        {{"goto", "5", "35", "-90", "0"},
         2,
         usage + "goto: R.A. runs from 0 0 to 23 59 and Dec. from -89 0 to 89 59 (-0 30 is half a degree south)\n"},
        {{"goto-messier", "111"}, 2, usage + "goto-messier: '111' is not a whole number from 1 to 110\n"},
        {{"goto-planet", "Earth"},
         2,
         usage + "goto-planet: 'Earth' is not one of Mercury, Venus, Mars, Jupiter, Saturn, Uranus, Neptune, Pluto\n"},
        {{"pulse", "x", "10"}, 2, usage + "pulse: 'x' is no direction: give n, s, e or w\n"},
        {{"move", "n", "10", "--rate", "warp"}, 2, usage + "move: --rate: 'warp' is not slew, find, centre or guide\n"},
        {{"focuser", "up", "10"}, 2, usage + "focuser: 'up' is not in or out\n"},
        // The drive method is None in fresh settings.
        {{"--serial", "/nonexistent/tty", "goto-messier", "31"},
         1,
         "Sorry. No Connection to Telescope\nThe telescope drive method is None: give --drive lx200 or --drive "
         "socket, or choose one in the program defaults.\n"},
        // A device that cannot be opened fails the step with the reason.
        {{"--serial", "/nonexistent/tty", "--drive", "lx200", "goto-messier", "31"}, 1, noDevice},
        {{"--serial", "/nonexistent/tty", "--drive", "lx200", "move", "n", "10"}, 1, noDevice},
        {{"--serial", "/nonexistent/tty", "--drive", "socket", "focuser", "in", "10"},
         1,
         "the focuser needs an LX200 mount: the autoguider socket only moves the mount (--drive lx200)\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args[0] + " " + k.args.back());
        CliWithMount c;
        const CliRun r = c.run(k.args);
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.err, k.err);
    }
}

} // namespace
} // namespace kor::test
