// The three trainings on the simulated telescope: the mount and the AO unit
// move the sky on both sensors, so what a training learns can be checked
// against how the simulator was set up.

#include "guiding/Training.h"

#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "guiding/GuiderFrame.h"
#include "messages/Messages.h"
#include "settings/SettingsFile.h"
#include "sim/SimAo.h"
#include "sim/SimMount.h"
#include "sim/SimRig.h"
#include "support/SimulatedCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace kor::test {
namespace {

// The simulated sky moves 6 pixels a second at guide rate (7.5"/s at 1.25"/pixel).
constexpr double kPixelsPerSecond = 6.0;
// The bright star of the guider sensor, and of the imaging sensor (full resolution).
constexpr int kGuiderStarX = 250, kGuiderStarY = 145;
constexpr int kImagingStarX = 2600, kImagingStarY = 1800;

// The simulated camera with the mount and the AO unit on its second serial
// port, coupled into one rig: the mount's moves and the unit's tilt shift
// the sky on both sensors. What the training shows is recorded.
struct Rig : SimulatedCamera {
    sim::SimMount mount;
    sim::SimAo ao{t.clock, &mount};
    sim::SimSerialSplit port{&mount, &ao};
    std::unique_ptr<sim::SimRig> rig;
    std::vector<std::string> titles;
    std::vector<std::pair<int, int>> marks; // the stage mark at each frame shown
    int framesShown = 0;

    explicit Rig(double cameraDegrees = 0, sim::SimMountConfig mountConfig = {}, char drive = 'l')
        : mount(t.clock, mountConfig)
    {
        std::filesystem::create_directories(t.program.paths.root());
        rig = std::make_unique<sim::SimRig>(*camera, mount, &ao, sim::SimRigConfig{1.25, cameraDegrees});
        camera->attachSerialDevice(0, &port);
        camera->attachSerialDevice(1, &port);
        Program& p = t.program;
        p.settings.telescopeComPort = '2';
        p.settings.telescopeType = drive;
        p.settings.guiderClearCamera = 'y';
        p.guider.setPanelTitle = [this](const char* title) { titles.emplace_back(title); };
        p.guider.guiderFrameShown = [this] {
            ++framesShown;
            marks.emplace_back(t.program.guider.stageMarkX, t.program.guider.stageMarkY);
        };
    }
    ~Rig() { rig.reset(); }
    std::vector<Message>& messages() { return t.messages.messages; }

    void selectGuiderStar()
    {
        ASSERT_TRUE(TakeGuiderFrame(program()));
        ASSERT_TRUE(SelectGuideStarAt(program(), kGuiderStarX, kGuiderStarY));
        messages().clear();
    }
};

sim::SimMountConfig mountWith(double guideRate, double decBacklash = 0)
{
    sim::SimMountConfig c;
    c.rates.guide = guideRate;
    c.decBacklashArcsec = decBacklash;
    return c;
}

double angleBetween(double a, double b)
{
    return std::remainder(a - b, 2 * std::numbers::pi);
}

// The camera turned in each quadrant (and on the axes): the trained angle is
// the direction a west move takes the star on the picture, the vectors are the
// simulated rate along the turned axes, and the results message shows them.
TEST(TrainGuiderMount, LearnsTheRatesAndTheAngleAtAnyCameraAngle)
{
    double firstHandedness = 0;
    for (double degrees : {0.0, 30.0, 90.0, 135.0, 200.0, -150.0, 270.0, 315.0}) {
        SCOPED_TRACE(testing::Message() << "camera at " << degrees << " degrees");
        Rig r(degrees);
        r.selectGuiderStar();
        ASSERT_EQ(TrainGuiderMount(r.program()), TrainingResult::Trained);
        const GuiderState& g = r.program().guider;
        const double theta = degrees * std::numbers::pi / 180;
        EXPECT_NEAR(angleBetween(g.trainedAngle, theta), 0.0, 0.05);
        // A west move goes along (cos, sin) of the angle; a north move at
        // right angles to it, on the same side at every camera angle.
        const double rxf = g.trainedRaVectorXf, ryf = g.trainedRaVectorYf;
        const double dxf = g.trainedDecVectorXf, dyf = g.trainedDecVectorYf;
        EXPECT_NEAR(rxf, kPixelsPerSecond * std::cos(theta), 0.3);
        EXPECT_NEAR(ryf, kPixelsPerSecond * std::sin(theta), 0.3);
        EXPECT_NEAR(std::hypot(dxf, dyf), kPixelsPerSecond, 0.3);
        EXPECT_NEAR((rxf * dxf + ryf * dyf) / 36, 0.0, 0.05);
        const double handedness = (rxf * dyf - ryf * dxf) / 36;
        EXPECT_NEAR(std::abs(handedness), 1.0, 0.05);
        if (degrees == 0.0)
            firstHandedness = handedness;
        EXPECT_GT(handedness * firstHandedness, 0.0);
        EXPECT_NEAR(g.trainedRaRate, 6, 1);
        EXPECT_NEAR(g.trainedDecRate, 6, 1);
        EXPECT_LE(g.trainedRaBacklash, 1);
        EXPECT_LE(g.trainedDecBacklash, 1);
        const int rx = g.trainedRaVectorX, ry = g.trainedRaVectorY;
        EXPECT_EQ(g.trainedQuadrant, (rx >= 0 && ry >= 0) ? 1 : (rx < 0 && ry < 0) ? 3 : 2);
        EXPECT_TRUE(g.mountTrained);
        EXPECT_TRUE(g.useTrainedValues);
        EXPECT_FALSE(g.trainingInProgress);

        ASSERT_EQ(r.messages().size(), 1u);
        EXPECT_EQ(r.messages()[0].code, kMsgOwnText);
        char theta5[16];
        std::snprintf(theta5, sizeof theta5, "Theta = %5d", int(g.trainedAngle));
        char slew[64];
        std::snprintf(slew, sizeof slew, "slew RA = %5d,%5d, %5d\nslew Dec = %5d, %5d, %5d\n", rx, ry, g.trainedRaRate,
                      g.trainedDecVectorX, g.trainedDecVectorY, g.trainedDecRate);
        EXPECT_EQ(r.messages()[0].text.rfind(slew, 0), 0u) << r.messages()[0].text;
        EXPECT_NE(r.messages()[0].text.find(theta5), std::string::npos) << r.messages()[0].text;
    }
}

// The stages in order with their captions, one frame shown for each, the
// title put back at the end; the mount's Dec backlash is measured on the
// reversal of stage 8; the east/west swap changes nothing the guiding needs
// (the trained vectors follow the letters the guiding will send).
TEST(TrainGuiderMount, StagesCaptionsAndBacklash)
{
    const sim::SimMountConfig backlash = mountWith(7.5, 5); // 4 pixels of Dec backlash
    Rig r(0, backlash, 'b');
    r.selectGuiderStar();
    const std::pair<int, int> picked{r.program().guider.guideStarX, r.program().guider.guideStarY};
    ASSERT_EQ(TrainGuiderMount(r.program()), TrainingResult::Trained);
    const std::string t = "Auto Guider Camera Control - Training / ";
    const std::vector<std::string> expected = {
        t + "slewing West",           t + "slewing West again",        t + "slewing West third time",
        t + "slewing East",           t + "slewing West to stabilise", t + "pausing for 1/2 second",
        t + "slewing North",          t + "slewing North again",       t + "slewing South",
        "Auto Guider Camera Control",
    };
    EXPECT_EQ(r.titles, expected);
    EXPECT_EQ(r.framesShown, 8);
    ASSERT_EQ(r.marks.size(), 8u);
    const GuiderState& g = r.program().guider;
    EXPECT_EQ(r.marks[0], picked); // stage 1 looks where the star was picked
    // Guiding starts where the last stage found the star.
    EXPECT_NE(std::make_pair(g.guideStarX, g.guideStarY), picked);
    EXPECT_NEAR(g.trainedDecBacklash, 4, 1);
    EXPECT_LE(g.trainedRaBacklash, 1);
    EXPECT_NEAR(g.trainedDecRate, 6, 1);

    // With east and west swapped the west letter sends the mount east: the
    // trained RA vector turns round with it.
    Rig swapped(0, backlash, 'b');
    swapped.program().settings.driveDirections = {'n', 's', 'w', 'e'};
    swapped.selectGuiderStar();
    ASSERT_EQ(TrainGuiderMount(swapped.program()), TrainingResult::Trained);
    EXPECT_NEAR(swapped.program().guider.trainedRaVectorXf, -kPixelsPerSecond, 0.3);
    EXPECT_NEAR(std::abs(angleBetween(swapped.program().guider.trainedAngle, 0)), std::numbers::pi, 0.05);
}

// A star that leaves the frame ends the training at that stage: the
// centroid's message is the only report, and the values trained before stay.
TEST(TrainGuiderMount, StarLeavingTheFrameStoresNothing)
{
    // The camera turned 90 degrees (west moves go down the picture) and 9
    // pixels a second for 8 seconds: the third west move leaves the frame.
    Rig r(90, mountWith(11.25));
    r.program().guiderTrainSeconds = 8;
    r.selectGuiderStar();
    GuiderState& g = r.program().guider;
    g.trainedRaRate = 7;
    g.trainedRaVectorX = 5;
    g.trainedAngle = 0.25f;
    g.trainedDecBacklash = 3;
    const std::filesystem::path ini = r.program().paths.root() / "KOR_T53K.ini";
    std::filesystem::remove(ini);

    EXPECT_EQ(TrainGuiderMount(r.program()), TrainingResult::Failed);
    ASSERT_EQ(r.messages().size(), 1u);
    EXPECT_EQ(r.messages()[0].text, "Find centre failed - outside image area");
    EXPECT_EQ(g.trainedRaRate, 7);
    EXPECT_EQ(g.trainedRaVectorX, 5);
    EXPECT_EQ(g.trainedAngle, 0.25f);
    EXPECT_EQ(g.trainedDecBacklash, 3);
    EXPECT_FALSE(g.mountTrained);
    EXPECT_FALSE(g.trainingInProgress);
    EXPECT_EQ(r.titles.back(), "Auto Guider Camera Control");
    EXPECT_LT(r.titles.size(), 6u);
    EXPECT_FALSE(std::filesystem::exists(ini));
}

// A mount that does not move (a guide rate of 0) gives rates of 0, stored as
// 1 so that nothing divides by them, and an angle of 0.
TEST(TrainGuiderMount, ZeroRateIsStoredAsOne)
{
    Rig r(0, mountWith(0));
    r.selectGuiderStar();
    ASSERT_EQ(TrainGuiderMount(r.program()), TrainingResult::Trained);
    const GuiderState& g = r.program().guider;
    EXPECT_EQ(g.trainedRaVectorX, 0);
    EXPECT_EQ(g.trainedRaVectorY, 0);
    EXPECT_EQ(g.trainedRaRate, 1);
    EXPECT_EQ(g.trainedDecRate, 1);
    EXPECT_EQ(g.trainedAngle, 0.0f);
    EXPECT_EQ(g.trainedQuadrant, 1);
}

TEST(Training, NothingHappensWithoutAStarOrADriveMethod)
{
    Rig r;
    EXPECT_EQ(TrainGuiderMount(r.program()), TrainingResult::NotStarted);
    EXPECT_EQ(TrainGuiderAo(r.program()), TrainingResult::NotStarted);
    r.selectGuiderStar();
    r.program().settings.telescopeType = 'n';
    EXPECT_EQ(TrainGuiderMount(r.program()), TrainingResult::NotStarted);
    EXPECT_EQ(TrainMainGuiding(r.program()), TrainingResult::NotStarted);
    EXPECT_TRUE(r.messages().empty());
    EXPECT_TRUE(r.titles.empty());
}

// 25 steps move the simulated star 6.25 pixels: measured in whole pixels, 6
// or 7, so 4 or 3 steps a pixel, stored in the settings file's trained AO scales.
TEST(TrainGuiderAo, LearnsStepsPerPixelAndSavesThem)
{
    Rig r;
    r.selectGuiderStar();
    ASSERT_EQ(TrainGuiderAo(r.program()), TrainingResult::Trained);
    const Settings& s = r.program().settings;
    for (int scale : {s.aoTrainedRaScale, s.aoTrainedDecScale}) {
        EXPECT_GE(scale, 3);
        EXPECT_LE(scale, 4);
    }
    EXPECT_TRUE(r.program().guider.aoTrained);
    EXPECT_TRUE(r.program().guider.useAoTrainedValues);
    EXPECT_TRUE(r.messages().empty());
    EXPECT_EQ(r.framesShown, 4);
    EXPECT_EQ(r.titles.back(), "Auto Guider Camera Control");
    Settings saved;
    RecordingMessageSink sink;
    ASSERT_EQ(LoadSettings(saved, r.program().paths, sink), SettingsResult::Ok);
    EXPECT_EQ(saved.aoTrainedRaScale, s.aoTrainedRaScale);
    EXPECT_EQ(saved.aoTrainedDecScale, s.aoTrainedDecScale);
}

// A unit whose tilt does not move the star (out and back cancel, |a| = 0)
// stores a scale of 1, never a division by zero.
TEST(TrainGuiderAo, NoMovementStoresOne)
{
    Rig r;
    r.ao.config.pixelsPerStep = 0;
    r.selectGuiderStar();
    ASSERT_EQ(TrainGuiderAo(r.program()), TrainingResult::Trained);
    EXPECT_EQ(r.program().settings.aoTrainedRaScale, 1);
    EXPECT_EQ(r.program().settings.aoTrainedDecScale, 1);
}

// Main-camera training on a focus frame around the picked star: 6 pixels a
// second on both axes, with the wake-up pulses on the socket first.
TEST(TrainMainGuiding, LearnsRatesOnTheFocusFrame)
{
    Rig r(0, {}, 'b');
    Program& p = r.program();
    p.measure.pickedStarX = kImagingStarX;
    p.measure.pickedStarY = kImagingStarY;
    p.exposure.ExposureUnit = 't';
    p.exposure.ExposureValue = 5;
    ASSERT_TRUE(p.guider.wakeUpPending);
    ASSERT_EQ(TrainMainGuiding(p), TrainingResult::Trained);

    // The focus frame's placement, then the results.
    ASSERT_EQ(r.messages().size(), 2u);
    EXPECT_EQ(r.messages()[0].text.rfind("xcent=", 0), 0u);
    EXPECT_EQ(r.messages()[1].text, "slewx =     6, slewy =     6\nbacklashx =     0, backlashy =     0");
    EXPECT_EQ(p.settings.raPixelsPerSecond, 6);
    EXPECT_EQ(p.settings.decPixelsPerSecond, 6);
    EXPECT_FALSE(p.measure.mainGuidingActive);
    EXPECT_FALSE(p.measure.focusFrameActive);
    EXPECT_FALSE(p.guider.wakeUpPending);

    // The first guide-port levels: 100 ms each of north, south, east, west.
    std::vector<int> levels;
    for (const auto& b : r.camera->blocks)
        if (b.size() >= 4 && b[1] == kCmdGuideOutputs)
            levels.push_back(b[2]);
    ASSERT_GE(levels.size(), 8u);
    EXPECT_EQ(std::vector<int>(levels.begin(), levels.begin() + 8), (std::vector<int>{4, 0, 2, 0, 8, 0, 1, 0}));
}

} // namespace
} // namespace kor::test
