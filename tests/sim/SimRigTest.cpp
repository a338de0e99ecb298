// The simulated mount and adaptive-optics unit coupled to the sky: their
// moves show in the images the program reads from both sensors.

#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "camera/Exposure.h"
#include "sim/SimRig.h"
#include "support/SimulatedCamera.h"
#include "telescope/AoUnit.h"
#include "telescope/Telescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace kor::test {
namespace {

struct Position {
    double x = 0, y = 0;
};

// The brightness-weighted mean position of what stands above the background
// in a box, on any 16-bit plane.
Position starAt(const std::uint16_t* image, int width, int height, Position guess, int half)
{
    std::vector<std::uint16_t> box;
    const int x0 = std::max(0, int(guess.x) - half), x1 = std::min(width - 1, int(guess.x) + half);
    const int y0 = std::max(0, int(guess.y) - half), y1 = std::min(height - 1, int(guess.y) + half);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            box.push_back(image[y * width + x]);
    std::nth_element(box.begin(), box.begin() + long(box.size() / 2), box.end());
    const double background = box[box.size() / 2];
    const double peak = *std::max_element(box.begin(), box.end());
    double sum = 0, sx = 0, sy = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double v = image[y * width + x] - background;
            if (v < (peak - background) * 0.1)
                continue;
            sum += v;
            sx += v * x;
            sy += v * y;
        }
    return {sx / sum, sy / sum};
}

// The simulated camera with the mount on its second serial port and the
// unit's lines free, coupled into one rig; the mount points at the equator.
struct Rig : SimulatedCamera {
    sim::SimMount mount{t.clock};
    sim::SimAo ao{t.clock, &mount};
    sim::SimSerialSplit port{&mount, &ao};
    std::unique_ptr<sim::SimRig> rig;

    explicit Rig(sim::SimRigConfig config = {})
    {
        std::filesystem::create_directories(t.dir.path());
        rig = std::make_unique<sim::SimRig>(*camera, mount, &ao, config);
        camera->attachSerialDevice(1, &port);
        Program& p = program();
        p.settings.telescopeComPort = '2';
        p.settings.telescopeType = 'l';
        ConnectTelescope(p);
        p.workspace.ExposureMode = 3; // binned 2 x 2, mono
    }

    // The bright star of the imaging sensor (sky 2600.25, 1800.5) and of the
    // guider (250.3, 145.6), in full-resolution pixels, as the program reads them.
    struct Seen {
        Position imaging, guider;
    };
    Seen look()
    {
        Program& p = program();
        TakeExposure(p, [](Program& q) {
            q.exposure.ExposureUnit = 't';
            q.exposure.ExposureValue = 1;
            q.exposure.ExposureCount = 1;
            return PanelResult::TakePhoto;
        });
        EXPECT_TRUE(t.messages.messages.empty()) << t.messages.messages.front().text;
        EXPECT_EQ(p.workspace.ImageWidth, 1950);
        const Position binned =
            starAt(p.workspace.CurrentImage.data(), p.workspace.ImageWidth, p.workspace.ImageHeight,
                   {2600.25 / 2 + rigShift().x / 2, 1800.5 / 2 + rigShift().y / 2}, 12);
        EXPECT_TRUE(FlushGuider(p, false));
        t.clock.advanceMs(50);
        EXPECT_TRUE(ReadGuiderFrame(p, false));
        const Position guider = starAt(p.workspace.GuiderImage.data(), 500, 290,
                                       {250.3 + rigShift().x, 145.6 + rigShift().y}, 12);
        return {{binned.x * 2, binned.y * 2}, guider};
    }
    Position rigShift() { return {camera->rigShiftX, camera->rigShiftY}; }
};

// A 1000 ms guide pulse at guide rate (7.5"/s, 1.25"/pixel: 6 pixels) by both
// paths, an LX200 move and the autoguider socket, at two camera angles.
TEST(SimRig, AGuidePulseMovesTheStarOnBothSensors)
{
    struct Case {
        const char* name;
        char drive;
        char direction;
        double angle;
        double dx, dy;
    };
    const Case cases[] = {
        {"LX200 west", 'l', 'w', 0, 6, 0},
        {"socket west", 'b', 'w', 0, 6, 0},
        {"LX200 north", 'l', 'n', 0, 0, 6},
        {"socket south, camera turned 90 degrees", 'b', 's', 90, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r({1.25, c.angle});
        const Rig::Seen before = r.look();
        r.program().settings.telescopeType = c.drive;
        r.program().telescope.guideDirection = c.direction;
        r.program().telescope.guidePulseMs = 1000;
        PulseMount(r.program());
        const Rig::Seen after = r.look();
        EXPECT_NEAR(after.imaging.x - before.imaging.x, c.dx, 0.3);
        EXPECT_NEAR(after.imaging.y - before.imaging.y, c.dy, 0.3);
        EXPECT_NEAR(after.guider.x - before.guider.x, c.dx, 0.3);
        EXPECT_NEAR(after.guider.y - before.guider.y, c.dy, 0.3);
    }
}

// Drift and periodic error move the star between frames with nobody guiding;
// the unit's tilt adds to the mount's pointing; the focuser sets the focus.
TEST(SimRig, DriftTiltAndFocusReachTheImages)
{
    Rig r;
    r.mount.config.driftRaArcsecPerSecond = 0.5; // east: the stars toward -x
    r.mount.config.driftDecArcsecPerSecond = -0.25; // south: toward -y
    const std::uint32_t start = r.t.clock.nowMs();
    const Rig::Seen first = r.look();
    // Each look takes the same time, so the frames are this far apart.
    const double seconds = (r.t.clock.nowMs() - start) / 1000.0 + 10;
    r.t.clock.advanceMs(10'000);
    const Rig::Seen second = r.look();
    EXPECT_NEAR(second.imaging.x - first.imaging.x, -0.5 * seconds / 1.25, 0.3);
    EXPECT_NEAR(second.imaging.y - first.imaging.y, -0.25 * seconds / 1.25, 0.3);
    EXPECT_NEAR(second.guider.x - first.guider.x, -0.5 * seconds / 1.25, 0.3);

    // 20 steps north at 0.25 pixel a step, from the unit's serial commands.
    r.mount.config.driftRaArcsecPerSecond = r.mount.config.driftDecArcsecPerSecond = 0;
    const Rig::Seen untilted = r.look();
    const std::vector<std::uint8_t> tilt = {'G', 'N', '0', '0', '0', '2', '0'};
    ASSERT_TRUE(SendSerialData(r.program(), 1, tilt));
    const Rig::Seen tilted = r.look();
    EXPECT_NEAR(tilted.imaging.y - untilted.imaging.y, 5, 0.3);
    EXPECT_NEAR(tilted.guider.y - untilted.guider.y, 5, 0.3);
    EXPECT_NEAR(tilted.imaging.x - untilted.imaging.x, 0, 0.3);

    r.program().telescope.focusSpeedCommand = "#:FF#";
    r.program().telescope.focusMoveCommand = "#:F-#";
    SendFocusStart(r.program());
    r.t.clock.advanceMs(1000);
    SendFocusStop(r.program());
    r.look();
    EXPECT_DOUBLE_EQ(r.camera->sky.focusPosition, -r.mount.config.focusFast);
}

// A goto moves the field away and a new field of stars is where it arrives:
// the sky is back in place once the slew is over.
TEST(SimRig, ASlewArrivesAtAFieldOfItsOwn)
{
    Rig r;
    ASSERT_EQ(GotoCatalogObject(r.program(), 'm', 31), ScopeResult::Ok);
    r.t.clock.advanceMs(1000);
    r.rig->update(*r.camera);
    EXPECT_GT(std::abs(r.camera->rigShiftX) + std::abs(r.camera->rigShiftY), 1000);
    r.t.clock.advanceMs(120'000);
    r.rig->update(*r.camera);
    EXPECT_NEAR(r.camera->rigShiftX, 0, 1e-6);
    EXPECT_NEAR(r.camera->rigShiftY, 0, 1e-6);
}

// Wired in parallel, the unit has the guide-port lines: a line held low
// moves the plate a step a millisecond, all four low centre it, and the
// mount does not move.
TEST(SimRig, TheUnitOnTheGuideLinesInParallelMode)
{
    Rig r;
    r.rig->aoOnGuidePort = [&r] { return isSet(r.program().settings.aoParallelMode); };
    r.program().settings.aoParallelMode = 'y';
    const double ra = r.mount.raHours(), dec = r.mount.decDegrees();
    ASSERT_TRUE(AoMove(r.program(), 'e', 25));
    ASSERT_TRUE(AoMove(r.program(), 's', 12));
    EXPECT_DOUBLE_EQ(r.ao.leftRight(), 25);
    EXPECT_DOUBLE_EQ(r.ao.upDown(), -12);
    r.rig->update(*r.camera);
    EXPECT_DOUBLE_EQ(r.camera->rigShiftX, -25 * r.ao.config.pixelsPerStep);
    EXPECT_DOUBLE_EQ(r.camera->rigShiftY, -12 * r.ao.config.pixelsPerStep);
    ASSERT_TRUE(CentreAo(r.program()));
    EXPECT_DOUBLE_EQ(r.ao.leftRight(), 0);
    EXPECT_DOUBLE_EQ(r.ao.upDown(), 0);
    EXPECT_EQ(r.mount.raHours(), ra);
    EXPECT_EQ(r.mount.decDegrees(), dec);
}

} // namespace
} // namespace kor::test

namespace kor::test {
namespace {

// --simulator's own rig, built from the options given for the run.
struct SimulatorRun {
    TestProgram t;
    explicit SimulatorRun(const SimulatorOptions& options, int aoPortSelect = 0)
    {
        Program& p = t.program;
        p.useSimulator = true;
        p.simulator = options;
        p.settings.showInterfaceDetails = 'n';
        p.settings.aoPortSelect = std::int16_t(aoPortSelect);
        p.settings.telescopeType = 'l';
        FindCamera(p);
        ConnectTelescope(p);
    }
    sim::SimCamera& camera() { return dynamic_cast<sim::SimCameraBus&>(*t.program.camera.bus).camera(); }
    // The rig's shift as the next guider frame sees it.
    Position shift()
    {
        EXPECT_TRUE(ReadGuiderFrame(t.program, false));
        return {camera().rigShiftX, camera().rigShiftY};
    }
};

TEST(SimRig, TheSimulatorOptionsReachItsRig)
{
    struct Case {
        const char* name;
        double guideRate, imageScale, angle;
        double dx, dy;
    };
    const Case cases[] = {
        {"guide rate 15\"/s at 2.5\"/pixel", 15, 2.5, 0, 6, 0},
        {"camera turned 90 degrees", 7.5, 1.25, 90, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions options;
        options.guideRateArcsecPerSecond = c.guideRate;
        options.imageScaleArcsecPerPixel = c.imageScale;
        options.cameraAngleDegrees = c.angle;
        options.focuserStart = 40;
        SimulatorRun run(options);
        ASSERT_TRUE(run.t.program.camera.CameraPresent);
        const Position before = run.shift();
        run.t.program.telescope.guideDirection = 'w';
        run.t.program.telescope.guidePulseMs = 1000;
        PulseMount(run.t.program);
        const Position after = run.shift();
        EXPECT_NEAR(after.x - before.x, c.dx, 1e-6);
        EXPECT_NEAR(after.y - before.y, c.dy, 1e-6);
        EXPECT_DOUBLE_EQ(run.camera().sky.focusPosition, 40);
        EXPECT_TRUE(run.t.messages.messages.empty());
    }
}

// The sky of the guiding runs: the mount's east and west wired the other way,
// seeing that widens the stars and moves them between guider frames, and
// clouds that hide them from a given minute.
TEST(SimRig, SwappedMountSeeingAndClouds)
{
    SimulatorOptions options;
    options.swapEastWest = true;
    options.seeingArcsec = 2.5; // 2 pixels at 1.25"/pixel
    options.cloudAtMinutes = 1;
    SimulatorRun run(options);
    Program& p = run.t.program;
    EXPECT_DOUBLE_EQ(run.camera().sky.config.seeingFwhmPixels, 2);
    EXPECT_DOUBLE_EQ(run.camera().guiderWanderPixels, 0.2);

    const Position before = run.shift();
    p.telescope.guideDirection = 'w';
    p.telescope.guidePulseMs = 1000;
    PulseMount(p); // the mount goes east: the stars toward -x
    const Position after = run.shift();
    EXPECT_NEAR(after.x - before.x, -6, 1e-6);

    // The bright guider star wanders a little from frame to frame, and is gone under the clouds.
    const auto frame = [&] {
        run.t.clock.advanceMs(200);
        EXPECT_TRUE(ReadGuiderFrame(p, false));
        const auto& g = p.workspace.GuiderImage;
        const int peak = *std::max_element(g.data(), g.data() + 500 * 290) >> 8;
        const Position star = starAt(g.data(), 500, 290, {250.3 + after.x, 145.6 + after.y}, 8);
        return std::make_pair(peak, star);
    };
    const auto [peak1, star1] = frame();
    const auto [peak2, star2] = frame();
    EXPECT_GT(peak1, 200);
    const double moved = std::hypot(star2.x - star1.x, star2.y - star1.y);
    EXPECT_GT(moved, 0.02);
    EXPECT_LT(moved, 1.5);
    run.t.clock.advanceMs(60'000);
    frame(); // a minute's sky and dark current
    EXPECT_LT(frame().first, 40);
}

// The unguided drift the guide verb reports comes from the mount's own
// tracking errors through the sky's scale and angle.
TEST(SimRig, TrackingErrorAloneMovesTheSkyAsTheMountDoes)
{
    sim::SimMountConfig config;
    config.periodicErrorArcsec = 5;
    config.periodicPeriodSeconds = 240;
    config.driftDecArcsecPerSecond = 5.0 / 60;
    VirtualClock clock;
    sim::SimMount mount(clock, config);
    clock.advanceMs(90'000);
    const sim::SimSkyOffset seen = mount.skyOffset();
    const sim::SimSkyOffset model = sim::trackingError(config, 90);
    EXPECT_NEAR(seen.raArcsec, model.raArcsec, 1e-6);
    EXPECT_NEAR(seen.decArcsec, model.decArcsec, 1e-6);
    const sim::SimRig::Shift s = sim::SimRig::skyShift({1.25, 90}, {0, 7.5}, 0);
    EXPECT_NEAR(s.x, -6, 1e-9); // north is +y, turned a quarter: -x
    EXPECT_NEAR(s.y, 0, 1e-9);
}

// With every serial command sent to the PC port, the simulator's mount
// answers behind a pseudo-terminal that becomes the PC port's device, and it
// still moves the sky.
TEST(SimRig, OnThePcRouteTheMountAnswersThroughAPseudoTerminal)
{
    SimulatorRun run({}, kRouteToPcPort);
    Program& p = run.t.program;
    EXPECT_EQ(p.telescope.pc.deviceOverride.rfind("/dev/pts/", 0), 0u) << p.telescope.pc.deviceOverride;
    ASSERT_EQ(GotoCatalogObject(p, 'm', 31), ScopeResult::Ok);
    EXPECT_EQ(p.telescope.scopeInfoText, "M31 GALAXY MAG 3.4 SZ178.0'");
    run.t.clock.advanceMs(1000);
    const Position slewing = run.shift();
    EXPECT_GT(std::abs(slewing.x) + std::abs(slewing.y), 1000);
}

} // namespace
} // namespace kor::test
