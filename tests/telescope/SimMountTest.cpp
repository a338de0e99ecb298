// The program's mount commands against the simulated mount on the camera's
// serial port, on the virtual clock.

#include "sim/SimMount.h"
#include "sim/SimPtyMount.h"
#include "support/SimulatedCamera.h"
#include "telescope/Telescope.h"

#include <gtest/gtest.h>

namespace kor::test {
namespace {

// The members start in declaration order, so sc and its virtual clock exist before the mount is
// built on sc.t.clock.
struct SimMountOnCamera : ::testing::Test {
    SimulatedCamera sc;
    // Pointing away from RA 0 so that small moves do not wrap.
    sim::SimMount mount{sc.t.clock, [] {
                            sim::SimMountConfig config;
                            config.raHours = 12;
                            config.decDegrees = 30;
                            return config;
                        }()};
    Program& program() { return sc.program(); }

    void SetUp() override
    {
        // Port setting '2' is the camera's serial port index 1, the same index the mount is
        // attached to below.
        program().settings.telescopeComPort = '2'; // the camera's second port
        program().settings.telescopeType = 'l';
        // ConnectTelescope picks the port before the device is attached; the attach only has to
        // land on that index before the first command goes out.
        ConnectTelescope(program());
        sc.camera->attachSerialDevice(1, &mount);
    }
};

TEST_F(SimMountOnCamera, GotoMessier31ShowsItsTextAndArrives)
{
    // The goto returns while the mount is still moving, so slewing() is true here and false only
    // after a further minute of virtual time.
    ASSERT_EQ(GotoCatalogObject(program(), 'm', 31), ScopeResult::Ok);
    EXPECT_EQ(program().telescope.scopeInfoText, "M31 GALAXY MAG 3.4 SZ178.0'");
    EXPECT_EQ(program().telescope.scopeSlewText, "");
    EXPECT_TRUE(mount.slewing());
    sc.t.clock.advanceMs(60'000);
    EXPECT_FALSE(mount.slewing());
    // The simulated mount lands exactly on its stored M31 position, hence the 1e-9 tolerance.
    EXPECT_NEAR(mount.raHours(), 0.712, 1e-9);
    EXPECT_NEAR(mount.decDegrees(), 41.267, 1e-9);
    EXPECT_TRUE(sc.t.messages.messages.empty());
}

TEST_F(SimMountOnCamera, CoordinatesAcceptedOrRefused)
{
    ASSERT_EQ(GotoCoordinates(program(), 5, 35, -5, 30), ScopeResult::Ok);
    sc.t.clock.advanceMs(60'000);
    // 5h35m is 5 + 35/60 = 5.5833 hours, and -5°30' is -5.5 degrees.
    EXPECT_NEAR(mount.raHours(), 5 + 35 / 60.0, 1e-9);
    EXPECT_NEAR(mount.decDegrees(), -5.5, 1e-9);

    // Declination 91 is refused before any slew, so the mount's command list still holds the
    // single "MS" from the first goto.
    EXPECT_EQ(GotoCoordinates(program(), 1, 0, 91, 0), ScopeResult::Refused);
    ASSERT_EQ(sc.t.messages.messages.size(), 1u);
    EXPECT_EQ(sc.t.messages.messages[0].text, "The mount refused the declination +91*00");
    EXPECT_EQ(std::count(mount.commands().begin(), mount.commands().end(), "MS"), 1);
    sc.t.clock.advanceMs(60'000);
    // A further minute leaves RA at the first target, so the refused goto set no new target.
    EXPECT_NEAR(mount.raHours(), 5 + 35 / 60.0, 1e-9) << "moved after a refused target";
}

TEST_F(SimMountOnCamera, GuidePulseAndFocuserMoveByRateTimesTime)
{
    const double ra = mount.raHours(), dec = mount.decDegrees();
    program().telescope.guideDirection = 'w';
    program().telescope.guidePulseMs = 1000;
    PulseMount(program());
    // A west pulse lowers RA; hours times 15 times 3600 gives arcseconds, to compare with the
    // guide rate (arcseconds per second) times the 1 s pulse.
    EXPECT_NEAR((ra - mount.raHours()) * 15 * 3600, mount.config.rates.guide * 1.0, 1e-6);
    EXPECT_EQ(mount.decDegrees(), dec);

    program().telescope.focusSpeedCommand = "#:FF#";
    program().telescope.focusMoveCommand = "#:F+#";
    SendFocusStart(program());
    sc.t.clock.advanceMs(500);
    SendFocusStop(program());
    // Half a second at focusFast, a rate per second, moves the focuser focusFast * 0.5.
    EXPECT_NEAR(mount.focusPosition(), mount.config.focusFast * 0.5, 1e-9);
}

TEST_F(SimMountOnCamera, DeclinationBacklashIsTakenUpAfterAReversal)
{
    mount.config.decBacklashArcsec = 30;
    const double start = mount.decDegrees();
    const auto pulse = [&](char direction, int ms) {
        program().telescope.guideDirection = direction;
        program().telescope.guidePulseMs = ms;
        PulseMount(program());
        // Each call returns the total declination offset from start in arcseconds, not the change
        // made by that pulse.
        return (mount.decDegrees() - start) * 3600;
    };
    const double guide = mount.config.rates.guide; // arcseconds per second
    EXPECT_NEAR(pulse('n', 1000), guide, 1e-6);
    // Reversing: the first 30" of travel only take up the play.
    EXPECT_NEAR(pulse('s', 5000), guide - (5 * guide - 30), 1e-6);
    // Still going south there is no reversal, so the whole second of travel counts.
    EXPECT_NEAR(pulse('s', 1000), guide - (5 * guide - 30) - guide, 1e-6);
}

// The autoguider socket's levels move the mount at guide rate whatever rate
// the hand-controller commands chose; opposite levels cancel; a reversal in
// declination takes up the backlash first.
TEST(SimMountGuidePort, LevelsMoveAtGuideRate)
{
    struct Case {
        const char* name;
        std::uint8_t levels;
        double raArcsec, decArcsec;
    };
    // The cases give the bit of each direction: 1 west, 2 south, 4 north, 8 east; one second at
    // guide rate is 7.5", and west moves RA negative.
    const Case cases[] = {
        {"west", 1, -7.5, 0},
        {"east and north", 8 | 4, 7.5, 7.5},
        {"south", 2, 0, -7.5},
        {"west and east cancel", 1 | 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        sim::SimMountConfig config;
        config.raHours = 12;
        sim::SimMount mount(clock, config);
        mount.feed("#:RS#"); // slew rate chosen: the levels still guide
        mount.setGuidePort(c.levels);
        clock.advanceMs(1000);
        // Dropping the levels and waiting another second checks that the mount stops when the
        // levels return to 0.
        mount.setGuidePort(0);
        clock.advanceMs(1000);
        EXPECT_NEAR(mount.skyOffset().raArcsec, c.raArcsec, 1e-6);
        EXPECT_NEAR(mount.skyOffset().decArcsec, c.decArcsec, 1e-6);
    }

    VirtualClock clock;
    sim::SimMountConfig config;
    config.decBacklashArcsec = 5;
    sim::SimMount mount(clock, config);
    mount.setGuidePort(4); // north 7.5"
    clock.advanceMs(1000);
    mount.setGuidePort(2); // south: 5" of play, then 2.5"
    clock.advanceMs(1000);
    mount.setGuidePort(0);
    // North 7.5", then south: 5" take up the play and 2.5" move, leaving 7.5 - 2.5 = 5".
    EXPECT_NEAR(mount.skyOffset().decArcsec, 5, 1e-6);
}

TEST(SimMountTracking, PeriodicErrorAndDrift)
{
    struct Case {
        const char* name;
        sim::SimMountConfig config;
        std::uint32_t afterMs;
        double raArcsec, decArcsec;
    };
    sim::SimMountConfig periodic;
    periodic.raHours = 12;
    periodic.periodicErrorArcsec = 10;
    periodic.periodicPeriodSeconds = 400;
    sim::SimMountConfig drift;
    drift.raHours = 12;
    drift.driftRaArcsecPerSecond = 0.1;
    drift.driftDecArcsecPerSecond = -0.05;
    const std::vector<Case> cases = {
        {"periodic error at a quarter period", periodic, 100'000, 10, 0},
        {"periodic error back to zero at half a period", periodic, 200'000, 0, 0},
        {"drift", drift, 200'000, 20, -10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        sim::SimMount mount(clock, c.config);
        clock.advanceMs(c.afterMs);
        // Declination starts at 0, so decDegrees * 3600 is the offset directly; RA is measured
        // from 12 h in arcseconds.
        EXPECT_NEAR((mount.raHours() - 12) * 15 * 3600, c.raArcsec, 1e-6);
        // Periodic error of 10" over 400 s peaks at 100 s and is back to 0 at 200 s; drift gives
        // 0.1 * 200 = 20" and -0.05 * 200 = -10".
        EXPECT_NEAR(mount.decDegrees() * 3600, c.decArcsec, 1e-6);
    }
}

} // namespace
} // namespace kor::test

namespace kor::test {
namespace {

// The same mount behind a real pseudo-terminal on the PC port route.
TEST(SimMountOnPcPort, GotoAndRefusalThroughTheTerminal)
{
    TestProgram t;
    sim::SimPtyMount mount(t.clock);
    Program& program = t.program;
    // The telescope goes through the PC port, and deviceOverride points that port at the
    // pseudo-terminal's path instead of a real device.
    program.settings.aoPortSelect = kRouteToPcPort;
    program.settings.telescopeType = 'l';
    program.telescope.pc.deviceOverride = mount.path();
    ConnectTelescope(program);

    ASSERT_EQ(GotoCatalogObject(program, 'm', 31), ScopeResult::Ok);
    EXPECT_EQ(program.telescope.scopeInfoText, "M31 GALAXY MAG 3.4 SZ178.0'");
    t.clock.advanceMs(120'000);
    // withMount hands the wrapped SimMount to the lambda and returns the lambda's result.
    EXPECT_NEAR(mount.withMount([](sim::SimMount& m) { return m.decDegrees(); }), 41.267, 1e-9);

    EXPECT_EQ(GotoCoordinates(program, 1, 0, -91, 0), ScopeResult::Refused);
    ASSERT_EQ(t.messages.messages.size(), 1u);
    EXPECT_EQ(t.messages.messages[0].text, "The mount refused the declination -91*00");
    // Only the M31 goto slewed; the refused declination sent no "MS".
    const auto slews =
        mount.withMount([](sim::SimMount& m) { return std::count(m.commands().begin(), m.commands().end(), "MS"); });
    EXPECT_EQ(slews, 1);
}

} // namespace
} // namespace kor::test
