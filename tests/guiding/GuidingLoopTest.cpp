// The guiding loops on the simulated telescope, in virtual time: the star is
// held while the mount drifts, a lost star ends guiding with its report only,
// a guided exposure ends early with its frame kept, and every run leaves its
// guide log.

#include "camera/CameraLink.h"
#include "camera/Exposure.h"
#include "guiding/GuideLog.h"
#include "guiding/GuiderFrame.h"
#include "guiding/Guiding.h"
#include "guiding/Training.h"
#include "messages/Messages.h"
#include "sim/SimCamera.h"
#include "support/TestProgram.h"
#include "telescope/Telescope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace kor::test {
namespace {

// The sky, shortened: 2" seeing, 5" periodic error over 4 minutes,
// 5" a minute of declination drift, 3" of declination backlash.
SimulatorOptions driftingSky(double angle, bool swapEastWest = false)
{
    SimulatorOptions o;
    o.seeingArcsec = 2;
    o.periodicErrorArcsec = 5;
    o.periodicPeriodSeconds = 240;
    o.driftDecArcsecPerSecond = 5.0 / 60;
    o.decBacklashArcsec = 3;
    o.cameraAngleDegrees = angle;
    o.swapEastWest = swapEastWest;
    return o;
}

// --simulator's own rig with a guide star selected on a 2 s guider frame.
struct GuidedSky {
    TestProgram t;
    Program& p = t.program;

    explicit GuidedSky(const SimulatorOptions& options, char drive = 'l')
    {
        p.useSimulator = true;
        p.simulator = options;
        p.settings.showInterfaceDetails = 'n';
        p.settings.telescopeType = drive;
        p.guider.guiderExposureUnit = 's';
        p.guider.guiderExposureValue = 2;
        FindCamera(p);
        ConnectTelescope(p);
        EXPECT_TRUE(TakeGuiderFrame(p));
        EXPECT_TRUE(SelectBrightestGuideStar(p));
        t.messages.messages.clear(); // the selected position
    }

    // Trains the mount (or the AO unit) on the selected star, as the panel's "Train" does.
    void train(bool ao = false)
    {
        ASSERT_EQ(ao ? TrainGuiderAo(p) : TrainGuiderMount(p), TrainingResult::Trained);
        t.messages.messages.clear(); // the training's own figures
        p.settings.ignoreRaAngle = 'n';
        if (ao)
            p.settings.guideDrive = 'A';
    }

    // The trained axes the simulated geometry gives, as a training would
    // find them on a still sky: a west move shifts the stars along the
    // camera's angle (back along it with the mount's east and west swapped),
    // a north move a quarter turn further; 6 pixels a second at guide rate.
    void knownAxes()
    {
        const double a = p.simulator.cameraAngleDegrees * std::numbers::pi / 180;
        const double rate = p.simulator.guideRateArcsecPerSecond / p.simulator.imageScaleArcsecPerPixel;
        const double west = p.simulator.swapEastWest ? -rate : rate;
        GuiderState& g = p.guider;
        g.trainedRaVectorXf = float(west * std::cos(a));
        g.trainedRaVectorYf = float(west * std::sin(a));
        g.trainedDecVectorXf = float(-rate * std::sin(a));
        g.trainedDecVectorYf = float(rate * std::cos(a));
        g.trainedRaRate = g.trainedDecRate = int(rate);
        g.trainedDecBacklash = int(p.simulator.decBacklashArcsec / p.simulator.imageScaleArcsecPerPixel);
        g.mountTrained = g.useTrainedValues = true;
        p.settings.ignoreRaAngle = 'n';
    }
};

// The trained path holds the star whatever way the camera is turned, and
// with the mount's east and west wired the other way round: three minutes on
// 2-second frames with the axes a training finds.
TEST(GuidingLoop, TheTrainedPathHoldsTheStarAtAnyCameraAngle)
{
    struct Case {
        double angle;
        bool swapped;
    };
    const Case cases[] = {{15, false}, {120, false}, {-150, false}, {-60, false}, {15, true}, {-150, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << (c.swapped ? ", east/west swapped" : ""));
        GuidedSky sky(driftingSky(c.angle, c.swapped));
        sky.knownAxes();
        RunGuiderGuiding(sky.p, 3 * 60000);
        const GuideFigures f = guideFigures(sky.p.guider);
        EXPECT_GT(f.frames, 70);
        EXPECT_EQ(f.lost, 0);
        EXPECT_LE(f.total, 0.5);
        EXPECT_TRUE(sky.t.messages.messages.empty()) << sky.t.messages.messages.front().text;
    }
}

// The run, shortened: select, train, guide, through LX200 pulses,
// the autoguider socket and the AO unit (whose tilt follows the star while
// the unit pushes the mount after the drift).
TEST(GuidingLoop, SelectTrainAndGuideByEachMethod)
{
    for (const char* method : {"lx200", "socket", "ao"}) {
        SCOPED_TRACE(method);
        const bool ao = method[0] == 'a';
        GuidedSky sky(driftingSky(15), method[0] == 's' ? 'b' : 'l');
        sky.train(ao);
        RunGuiderGuiding(sky.p, 4 * 60000);
        const GuideFigures f = guideFigures(sky.p.guider);
        EXPECT_GT(f.frames, 80);
        EXPECT_EQ(f.lost, 0);
        EXPECT_LE(f.total, 0.5);
        if (ao) {
            EXPECT_TRUE(sky.p.ao.bumped);
            EXPECT_LE(std::abs(sky.p.ao.upDown), 80);
        }
        EXPECT_TRUE(sky.t.messages.messages.empty()) << sky.t.messages.messages.front().text;
    }
}

TEST(GuidingLoop, NoDriveMethodOrNoStarEndsTheStartWithItsMessage)
{
    GuidedSky sky(driftingSky(0));
    sky.p.settings.telescopeType = 'n';
    RunGuiderGuiding(sky.p, 60000);
    sky.p.settings.telescopeType = 'l';
    sky.p.guider.guideStarSelected = false;
    RunGuiderGuiding(sky.p, 60000);
    ASSERT_EQ(sky.t.messages.messages.size(), 2u);
    EXPECT_EQ(sky.t.messages.messages[0].code, kMsgNoTelescopeConfigured);
    EXPECT_EQ(sky.t.messages.messages[0].text,
              "Please choose a telescope drive method and check the guider camera before guiding");
    EXPECT_EQ(sky.t.messages.messages[1].code, kMsgGuiderNotReady);
    EXPECT_EQ(sky.t.messages.messages[1].text, "Please select a guide star on the guider image first");
    EXPECT_FALSE(sky.p.guider.guidingActive);
    EXPECT_EQ(guideFigures(sky.p.guider).frames, 0);
}

std::vector<std::string> linesOf(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Clouds at minute 2: guiding ends at the next frame with the lost-star
// report alone, and the guide log holds every frame and the loss.
TEST(GuidingLoop, CloudsEndGuidingWithTheLostStarReportOnly)
{
    SimulatorOptions o = driftingSky(15);
    o.cloudAtMinutes = 2;
    GuidedSky sky(o);
    sky.train();
    const std::uint32_t start = sky.t.clock.nowMs();
    RunGuiderGuiding(sky.p, 30 * 60000);
    EXPECT_LT(sky.t.clock.nowMs() - start, 3u * 60000);
    ASSERT_EQ(sky.t.messages.messages.size(), 1u);
    EXPECT_EQ(sky.t.messages.messages[0].code, kMsgGuideStarLost);
    const GuiderState& g = sky.p.guider;
    EXPECT_TRUE(g.guideStarLost);
    EXPECT_FALSE(g.guidingActive);
    const GuideFigures f = guideFigures(g);
    EXPECT_EQ(f.lost, 1);

    const std::vector<std::string> lines = linesOf(sky.p.paths.root() / "GUIDE1.CSV");
    ASSERT_GT(lines.size(), 4u);
    EXPECT_EQ(lines.front(),
              "time_s,star_x,star_y,err_x_px,err_y_px,ra_px,dec_px,x_drive,x_amount,y_drive,y_amount,unit,event");
    // The three stabilising corrections, each guided frame, then the loss.
    EXPECT_EQ(lines.size(), 1u + 3u + std::size_t(f.frames) + 1u);
    EXPECT_EQ(lines.back().substr(lines.back().size() - 5), ",lost");
    EXPECT_EQ(std::count(lines[5].begin(), lines[5].end(), ','), 12);

    // The next run writes a log of its own beside it.
    sky.t.messages.messages.clear();
    sky.p.guider.guideStarSelected = true;
    RunGuiderGuiding(sky.p, 60000);
    EXPECT_TRUE(std::filesystem::exists(sky.p.paths.root() / "GUIDE2.CSV"));
    EXPECT_EQ(linesOf(sky.p.paths.root() / "GUIDE1.CSV").size(), lines.size());
}

// A guide log that cannot be created (the auto-save directory is a file) is
// said once, and guiding goes on; a run that never started leaves no log.
TEST(GuidingLoop, AGuideLogThatCannotBeWrittenIsSaidOnce)
{
    GuidedSky sky(driftingSky(0));
    sky.knownAxes();
    sky.p.guider.guideStarSelected = false;
    RunGuiderGuiding(sky.p, 60000);
    EXPECT_FALSE(std::filesystem::exists(sky.p.paths.root() / "GUIDE1.CSV"));

    sky.t.messages.messages.clear();
    sky.p.guider.guideStarSelected = true;
    const std::filesystem::path notADirectory = sky.p.paths.root() / "IMAGES";
    std::filesystem::create_directories(sky.p.paths.root());
    std::ofstream(notADirectory) << "a file";
    sky.p.settings.AutosaveDir = notADirectory.string();
    RunGuiderGuiding(sky.p, 60000);
    ASSERT_EQ(sky.t.messages.messages.size(), 1u);
    EXPECT_EQ(sky.t.messages.messages[0].text.rfind("The guide log could not be written: ", 0), 0u)
        << sky.t.messages.messages[0].text;
    EXPECT_GT(guideFigures(sky.p.guider).frames, 20);
}

// "Autoguide Photo" of 5 minutes under clouds from minute 2: the exposure
// ends early, the frame is read and kept, and the report is the loss alone.
TEST(GuidingLoop, AGuidedExposureEndsEarlyAndKeepsItsFrame)
{
    SimulatorOptions o = driftingSky(15);
    o.cloudAtMinutes = 2;
    GuidedSky sky(o);
    sky.train();
    sky.p.workspace.ExposureMode = 3;
    const std::uint32_t start = sky.t.clock.nowMs();
    TakeExposure(sky.p, [](Program& q) {
        q.exposure.ExposureUnit = 'm';
        q.exposure.ExposureValue = 5;
        q.exposure.ExposureCount = 1;
        return PanelResult::AutoguidePhoto;
    });
    const std::uint32_t took = sky.t.clock.nowMs() - start;
    EXPECT_GT(took, 20'000u);
    EXPECT_LT(took, 180'000u);
    ASSERT_EQ(sky.t.messages.messages.size(), 1u);
    EXPECT_EQ(sky.t.messages.messages[0].code, kMsgGuideStarLost);
    auto& camera = dynamic_cast<sim::SimCameraBus&>(*sky.p.camera.bus).camera();
    EXPECT_EQ(camera.truthKind(), sim::SimRead::MonoBinned2);
    EXPECT_EQ(sky.p.files.currentFileName, kCameraImageName);
    EXPECT_FALSE(sky.p.exposure.FrameIncomplete);
    EXPECT_GT(guideFigures(sky.p.guider).frames, 5);
}

// Main-camera guiding on the focus frame around the picked star: the star is
// held, and the run ends with "AutoGuiding Terminated", the focus frame back
// where the user had it and the main slot as it was.
TEST(GuidingLoop, MainCameraGuidingEndsWithItsMessage)
{
    SimulatorOptions o;
    o.seeingArcsec = 3;
    GuidedSky sky(o);
    Program& p = sky.p;
    p.workspace.BinnedMode = false;
    p.workspace.SetGeometry();
    p.exposure.ExposureUnit = 't';
    p.exposure.ExposureValue = 5;
    p.measure.pickedStarX = 2600;
    p.measure.pickedStarY = 1800;
    p.measure.mainSlot = {11, 22, 3, 4};
    RunMainGuiding(p, 60000);
    const GuideFigures f = guideFigures(p.guider);
    EXPECT_GT(f.frames, 20);
    EXPECT_LT(f.total, 0.5);
    ASSERT_FALSE(sky.t.messages.messages.empty());
    EXPECT_EQ(sky.t.messages.messages.back().code, kMsgGuidingTerminated);
    EXPECT_FALSE(p.measure.mainGuidingActive);
    EXPECT_FALSE(p.measure.focusFrameActive);
    EXPECT_EQ(p.exposure.focusCentreX, p.exposure.focusHomeX);
    EXPECT_EQ(p.measure.mainSlot.x, 11);
    EXPECT_EQ(p.measure.mainSlot.tenthsY, 4);
}

// A guided exposure with the AO unit walks the tilt back to centre at its end.
TEST(GuidingLoop, AnAoGuidedExposureRecentresTheUnit)
{
    GuidedSky sky(driftingSky(15));
    sky.train(true);
    sky.p.workspace.ExposureMode = 3;
    bool tilted = false;
    sky.t.events.onDrain([&](std::size_t) { tilted = tilted || sky.p.ao.upDown != 0 || sky.p.ao.leftRight != 0; });
    TakeExposure(sky.p, [](Program& q) {
        q.exposure.ExposureUnit = 's';
        q.exposure.ExposureValue = 60;
        q.exposure.ExposureCount = 1;
        return PanelResult::AutoguidePhoto;
    });
    EXPECT_TRUE(tilted);
    EXPECT_EQ(sky.p.ao.upDown, 0);
    EXPECT_EQ(sky.p.ao.leftRight, 0);
    EXPECT_TRUE(sky.t.messages.messages.empty()) << sky.t.messages.messages.front().text;
}

} // namespace
} // namespace kor::test
