/*
 * Tests the focus loop and focus-frame helpers against a simulated camera and sky, then the
 * command-line focus commands. RecordingFocusPanel stands in for the panel: each RefreshPanel
 * records the frame's peak, width and exposure, and each invalidatePanel runs the test's
 * afterFrame hook. The tests use that hook to move the simulated focuser, unplug the camera or
 * call StopFocusLoop between frames. FocusRig fixes a 50 ms starting exposure and a focus frame
 * origin that puts the bright star near the middle of the 128 x 128 frame. The command-line tests
 * run on a virtual clock in a fresh home directory and parse the printed "frame ... exposure ...
 * peak ... fwhm" lines.
 */
#include "camera/FocusMode.h"
#include "camera/CameraCommands.h"
#include "camera/Exposure.h"
#include "camera/Rearrange.h"
#include "files/BitmapFile.h"
#include "measure/FocusMeasure.h"
#include "support/CliRun.h"
#include "support/SimulatedCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace kor {
namespace {

using test::SimulatedCamera;

// The bright star of the simulated sky and the focus frame origin that
// centres it in the frame.
constexpr double kStarX = 2600.25, kStarY = 1800.5;
// Each origin is the star's position less 64, e.g. 2600.25 - 2536 = 64.25, so the star lands near
// column 64.25 and row 64.5 of the frame.
constexpr int kOriginX = 2536, kOriginY = 1736;

// The panel as the focus loop sees it: what each frame showed.
struct RecordingFocusPanel final : FocusPanel {
    // One entry per RefreshPanel: the measured peak and width, and the exposure unit and value
    // held at that moment.
    struct Shown {
        std::uint16_t peak, width;
        char unit;
        int value;
    };
    // Read on every refresh, so the program must outlive the panel.
    Program& program;
    std::vector<Shown> shown;
    // Compared with the frame count: the loop is expected to invalidate once per frame.
    int invalidations = 0;
    int exposureChanges = 0;
    // RefreshPanel fails the test if the loop refreshes while the wait cursor is still on.
    bool waitCursor = false;
    // Run after each frame is shown (the user turning the focuser, pressing "Stop").
    std::function<void()> afterFrame;

    explicit RecordingFocusPanel(Program& p) : program(p) {}
    // Snapshots the program's current measure and exposure rather than anything passed in, so it
    // shows whatever the loop left there.
    bool RefreshPanel() override
    {
        EXPECT_FALSE(waitCursor);
        const ExposureState& e = program.exposure;
        shown.push_back({program.measure.FocusMaxValue, program.measure.FocusFwhm, e.ExposureUnit, e.ExposureValue});
        return true;
    }
    // The hook between frames: afterFrame runs here, after the frame has been counted.
    void invalidatePanel() override
    {
        ++invalidations;
        if (afterFrame)
            afterFrame();
    }
    void showWaitCursor(bool on) override { waitCursor = on; }
    void exposureChanged() override { ++exposureChanges; }
};

struct FocusRig : SimulatedCamera {
    // Built after the SimulatedCamera base, so program() is already valid when the panel binds to
    // it.
    RecordingFocusPanel panel{program()};
    FocusRig()
    {
        // The loop writes files under this root, such as the small frame bitmap read back in
        // PictureIsTheFrameStretched.
        std::filesystem::create_directories(program().paths.root());
        ExposureState& e = program().exposure;
        // Unit 'h' with value 5 is 50 ms, as the automatic exposure table below shows.
        e.ExposureUnit = 'h';
        e.ExposureValue = 5;
        e.focusCentreX = kOriginX;
        e.focusCentreY = kOriginY;
    }
    // Frame reads the camera received, by field.
    int readsOfField(int field) const
    {
        int n = 0;
        for (const auto& b : camera->blocks)
            if ((b[1] == kCmdTimedRead || b[1] == kCmdRead) && b[4] == 0 && b[2] == field)
                ++n;
        return n;
    }
};

TEST(FocusMode, MaxValuePeaksAndWidthIsSmallestAtBestFocus)
{
    for (const bool binned : {false, true}) {
        SCOPED_TRACE(binned ? "binned" : "unbinned");
        FocusRig r;
        Program& p = r.program();
        p.exposure.focus.BinFocusFrame = binned;
        // The image on screen is not touched by focusing.
        std::fill_n(p.workspace.CurrentImage.data(), 16384, std::uint16_t(4321));
        r.camera->sky.config.bestFocusPosition = 500;
        const std::vector<double> positions = {200, 350, 500, 650, 800};
        std::size_t next = 0;
        // The first position is set before the loop starts; afterFrame sets the next one, and
        // after the fifth frame next == 5 and the loop is stopped, so exactly five frames are
        // taken at 200, 350, 500, 650 and 800.
        r.camera->sky.focusPosition = positions[next++];
        r.panel.afterFrame = [&] {
            if (next == positions.size())
                StopFocusLoop(p);
            else
                r.camera->sky.focusPosition = positions[next++];
        };
        RunFocusLoop(p, r.panel);

        ASSERT_EQ(r.panel.shown.size(), positions.size());
        const auto& s = r.panel.shown;
        testing::Message figures;
        for (std::size_t i = 0; i < s.size(); ++i)
            figures << positions[i] << ": peak " << s[i].peak << " width " << s[i].width << "; ";
        SCOPED_TRACE(figures);
        // Rising to the best focus and falling after it, the width the other way.
        EXPECT_LT(s[0].peak, s[1].peak);
        EXPECT_LT(s[1].peak, s[2].peak);
        EXPECT_GT(s[2].peak, s[3].peak);
        EXPECT_GT(s[3].peak, s[4].peak);
        EXPECT_GT(s[0].width, s[1].width);
        EXPECT_GT(s[1].width, s[2].width);
        EXPECT_LT(s[2].width, s[3].width);
        EXPECT_LT(s[3].width, s[4].width);
        // At best focus the star is at most 3 binned or 5 unbinned pixels wide.
        EXPECT_LE(s[2].width, binned ? 3 : 5);

        EXPECT_EQ(r.t.messages.beeps, int(positions.size()));
        EXPECT_EQ(r.panel.invalidations, int(positions.size()));
        EXPECT_TRUE(p.exposure.focus.FocusUsed);
        EXPECT_FALSE(p.exposure.focus.running);
        // Binned frames are read as field 3, unbinned ones end with field 2; either way five
        // reads, one per frame.
        EXPECT_EQ(r.readsOfField(binned ? 3 : 2), 5);
        EXPECT_TRUE(std::all_of(p.workspace.CurrentImage.data(), p.workspace.CurrentImage.data() + 16384,
                                [](std::uint16_t v) { return v == 4321; }));
        EXPECT_TRUE(r.t.messages.messages.empty());
        EXPECT_EQ(r.camera->protocolErrors, 0);
    }
}

TEST(FocusMode, PictureIsTheFrameStretched)
{
    FocusRig r;
    Program& p = r.program();
    r.panel.afterFrame = [&] { StopFocusLoop(p); };
    RunFocusLoop(p, r.panel);
    const auto bmp = readBitmapFile(p.paths.smallFrameBitmap());
    ASSERT_TRUE(bmp);
    ASSERT_EQ(bmp->width, 128);
    ASSERT_EQ(bmp->height, 128);
    ASSERT_TRUE(bmp->indexed);
    // The star is the brightest part of the picture, where it is in the frame.
    const auto brightest = std::max_element(bmp->indices.begin(), bmp->indices.end()) - bmp->indices.begin();
    // Column and row of the brightest index, about 64.25 and 64.5 from the constants above.
    EXPECT_NEAR(double(brightest % 128), kStarX - kOriginX, 2);
    EXPECT_NEAR(double(brightest / 128), kStarY - kOriginY, 2);
    // Each pixel's high byte v below 253, less the smallest lit one m, through
    // 255 P x / ((P - 1) x + 1) with x = (v - m) / 255 and P the focus stretch.
    const std::uint16_t* frame = focusFrame(p);
    // m drops from 255 to the smallest nonzero high byte among the first 16128 pixels (126 rows).
    int m = 255;
    for (int i = 0; i < 16128; ++i)
        if (frame[i] >> 8 > 0)
            m = std::min(m, frame[i] >> 8);
    const double P = p.exposure.focus.FocusStretch;
    int lifted = 0;
    for (int i = 0; i < 128 * 128; ++i) {
        const int v = frame[i] >> 8;
        const double x = std::max(0, v - m) / 255.0;
        // Values of 253 and up pass through unchanged; e.g. with P = 2 and x = 0.5 the index is
        // 255 x 2 x 0.5 / (0.5 + 1) = 170.
        const int expected = v >= 253 ? v : int(255 * P * x / ((P - 1) * x + 1));
        ASSERT_EQ(bmp->indices[std::size_t(i)], expected) << i;
        lifted += expected > v;
    }
    // More than ten pixels must come out brighter than their raw high byte, so the stretch really
    // lifted the picture.
    EXPECT_GT(lifted, 10);
}

TEST(FocusMode, ClickStopsTheLoop)
{
    // Drain 1 starts the loop; each unbinned frame then drains before its
    // beep (2), before its exposure (3) and between its fields (4).
    struct Case {
        std::size_t stopAtDrain;
        int frames, secondFields, beeps;
    };
    const Case cases[] = {
        {2, 0, 0, 0}, // before the first beep
        {3, 0, 0, 1}, // after it
        {4, 1, 0, 1}, // during the first field: no second field, the frame is shown
        {5, 1, 1, 1}, // before the second frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAtDrain);
        FocusRig r;
        // Stops the loop at the given drain of the event queue, counting as in the comment above.
        r.t.events.stopAt(c.stopAtDrain);
        RunFocusLoop(r.program(), r.panel);
        EXPECT_EQ(int(r.panel.shown.size()), c.frames);
        EXPECT_EQ(r.readsOfField(1), c.frames);
        EXPECT_EQ(r.readsOfField(2), c.secondFields);
        EXPECT_EQ(r.t.messages.beeps, c.beeps);
        // Wherever the loop is stopped, the request is recorded and the running flag is cleared.
        EXPECT_TRUE(r.program().exposure.focus.stopRequested);
        EXPECT_FALSE(r.program().exposure.focus.running);
    }
}

TEST(FocusMode, OneSecondDelaySettingWaitsBeforeEachFrame)
{
    // Returns the virtual-clock gap between the first-field timed reads of two frames, taken with
    // the given delay setting.
    const auto frameInterval = [](char delaySetting) {
        FocusRig r;
        r.program().settings.focusDelayOneSecond = delaySetting;
        r.panel.afterFrame = [&] {
            if (r.panel.shown.size() == 2)
                StopFocusLoop(r.program());
        };
        RunFocusLoop(r.program(), r.panel);
        std::vector<std::uint32_t> firstFields;
        for (std::size_t i = 0; i < r.camera->blocks.size(); ++i)
            if (r.camera->blocks[i][1] == kCmdTimedRead && r.camera->blocks[i][2] == 1)
                firstFields.push_back(r.camera->blockTimesMs[i]);
        EXPECT_EQ(firstFields.size(), 2u);
        // 0 when the frame count was wrong; the expectation above has already failed the test.
        return firstFields.size() == 2 ? firstFields[1] - firstFields[0] : 0u;
    };
    // On the virtual clock the setting '1' must add exactly 1000 ms between frames.
    EXPECT_EQ(frameInterval('1') - frameInterval('0'), 1000u);
}

TEST(FocusMode, StartDoesNothingForMinutesOrHundredUnits)
{
    // None of these starts the loop: no frame is shown, FocusUsed stays false and no event is
    // drained, while 's' 99 below may start.
    const std::pair<char, int> refused[] = {{'m', 1}, {'s', 100}, {'q', 500}};
    for (const auto& [unit, value] : refused) {
        FocusRig r;
        r.program().exposure.ExposureUnit = unit;
        r.program().exposure.ExposureValue = std::int16_t(value);
        RunFocusLoop(r.program(), r.panel);
        EXPECT_TRUE(r.panel.shown.empty());
        EXPECT_FALSE(r.program().exposure.focus.FocusUsed);
        EXPECT_EQ(r.t.events.drains(), 0u);
    }
    ExposureState e;
    e.ExposureUnit = 's';
    e.ExposureValue = 99;
    EXPECT_TRUE(focusCanStart(e));
}

TEST(FocusMode, AutomaticExposureChange)
{
    struct Case {
        char unit;
        int value;
        std::uint16_t peak;
        char newUnit;
        int newValue;
    };
    // A peak below 32000 doubles the exposure, above 64000 halves it, and 32000 to 64000 keeps it;
    // e.g. 'h' 5 (50 ms) at peak 64001 becomes 25 ms, stored as 'h' 2, and 'q' 1 at 65000 stays at
    // 1 ms.
    const Case cases[] = {
        {'h', 5, 20000, 'h', 10}, // 50 ms doubled
        {'s', 2, 65000, 't', 10}, // 2000 ms halved
        {'t', 3, 40000, 't', 3},  // in range: unchanged
        {'h', 5, 31999, 'h', 10}, {'h', 5, 32000, 'h', 5}, {'h', 5, 64000, 'h', 5}, {'h', 5, 64001, 'h', 2}, // 25 ms
        {'q', 6, 100, 'h', 1},                                                                               // 12 ms
        {'q', 5, 100, 'q', 10},   {'t', 7, 100, 's', 1},                                                     // 1400 ms
        {'s', 64, 100, 'm', 2},  // 128000 ms
        {'q', 1, 65000, 'q', 1}, // never below 1 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.unit << c.value << " peak " << c.peak);
        ExposureState e;
        e.ExposureUnit = c.unit;
        e.ExposureValue = std::int16_t(c.value);
        // The current exposure is passed in milliseconds, converted from the same unit and value.
        autoChangeFocusExposure(e, focusExposureMs(c.unit, c.value), c.peak);
        EXPECT_EQ(e.ExposureUnit, c.newUnit);
        EXPECT_EQ(e.ExposureValue, c.newValue);
    }
}

TEST(FocusMode, AutomaticExposureBringsTheStarIntoRange)
{
    FocusRig r;
    Program& p = r.program();
    p.exposure.ExposureUnit = 'q';
    // Starting at 5 ms, a frame far too faint; doubling over the frames must bring the peak into
    // 32000 to 64000 within twelve.
    p.exposure.ExposureValue = 5;
    p.exposure.focus.AutoChangeExposure = true;
    r.panel.afterFrame = [&] {
        if (r.panel.shown.size() == 12)
            StopFocusLoop(p);
    };
    RunFocusLoop(p, r.panel);
    ASSERT_EQ(r.panel.shown.size(), 12u);
    // Each frame's figures are shown with the exposure chosen for the next.
    EXPECT_EQ(r.panel.exposureChanges, 12);
    EXPECT_EQ(r.panel.shown.front().unit, 'q');
    EXPECT_EQ(r.panel.shown.front().value, 10);
    const auto& last = r.panel.shown.back();
    EXPECT_GE(last.peak, 32000);
    EXPECT_LT(last.peak, 64001);
    // The camera's last exposure matches the one shown with the last frame.
    EXPECT_EQ(r.camera->lastExposureMs(), std::uint32_t(focusExposureMs(last.unit, last.value)));
}

// A 2 s binned focus frame uses a plain read at least 2000 ms after the start, preceded by more
// than 1000 clears with byte 2 equal to 8, and no timed read at all.
TEST(FocusMode, LongExposuresKeepTheSensorClearUntilTheRead)
{
    FocusRig r;
    Program& p = r.program();
    p.exposure.ExposureUnit = 's';
    p.exposure.ExposureValue = 2;
    p.exposure.focus.BinFocusFrame = true;
    const std::uint32_t start = r.t.clock.nowMs();
    TakeFocusFrame(p);
    const auto& blocks = r.camera->blocks;
    const auto read = std::find_if(blocks.begin(), blocks.end(), [](const auto& b) { return b[1] == kCmdRead; });
    ASSERT_NE(read, blocks.end());
    const std::size_t readIndex = std::size_t(read - blocks.begin());
    EXPECT_GE(r.camera->blockTimesMs[readIndex] - start, 2000u);
    int clears = 0;
    for (std::size_t i = 0; i < readIndex; ++i)
        if (blocks[i][1] == kCmdClear && blocks[i][2] == 8)
            ++clears;
    EXPECT_GT(clears, 1000);
    EXPECT_EQ(std::count_if(blocks.begin(), blocks.end(), [](const auto& b) { return b[1] == kCmdTimedRead; }), 0);
}

TEST(FocusMode, CameraGoneEndsTheLoop)
{
    FocusRig r;
    // Unplugs after the first frame is shown, so the second frame finds the camera gone.
    r.panel.afterFrame = [&] { r.camera->unplug(); };
    RunFocusLoop(r.program(), r.panel);
    // The frame that found the camera gone is not shown; the failure was reported.
    EXPECT_EQ(r.panel.shown.size(), 1u);
    EXPECT_FALSE(r.t.messages.messages.empty());
    EXPECT_FALSE(r.program().exposure.focus.running);
}

// The star picked for main-camera guiding is where the focus frame says it is,
// in a guide frame read with the window the frame's origin gives.
TEST(FocusMode, GuideFrameShowsThePlacedStarWhereThePlacementSays)
{
    for (const bool binned : {false, true}) {
        SCOPED_TRACE(binned ? "binned" : "unbinned");
        FocusRig r;
        Program& p = r.program();
        p.measure.pickedStarX = 2600;
        p.measure.pickedStarY = 1801;
        // Sets the focus frame origin and the star's position within the frame from the picked
        // star at 2600, 1801.
        PlaceFocusFrame(p);
        std::uint16_t frame[128 * 128];
        if (binned) {
            TakeGuideFrame(p, true);
        } else {
            // Unbinned guide frames take two reads: field 1 for the first half, then field 2 for
            // the second half.
            CameraLink& link = r.link();
            link.ReadField = 1;
            link.SecondHalf = false;
            TakeGuideFrame(p);
            link.ReadField = 2;
            link.SecondHalf = true;
            TakeGuideFrame(p);
            link.SecondHalf = false;
        }
        ArrangeFocusFrame(r.link().ReadoutWords.data(), r.link().ReadoutScratch.data(), frame, binned);
        const auto brightest = std::max_element(frame, frame + 128 * 128) - frame;
        if (binned) {
            // The binned window covers twice the area around the same centre.
            EXPECT_NEAR(double(brightest % 128), 64 + (kStarX - kOriginX - 64) / 2, 1.5);
            EXPECT_NEAR(double(brightest / 128), 64 + (kStarY - kOriginY - 64) / 2, 1.5);
        } else {
            EXPECT_NEAR(double(brightest % 128), p.measure.focusFrameStarX, 1.5);
            EXPECT_NEAR(double(brightest / 128), p.measure.focusFrameStarY, 1.5);
        }
    }
}

TEST(FocusMode, GuideFrameWaitsOutHalfASecondOrMoreWithoutClears)
{
    struct Case {
        char unit;
        int value;
        std::uint32_t hostWaitMs;
    };
    // 't' 5 is 500 ms and waits 500 ms on the host, 't' 4 (400 ms) does not wait, and 's' 2 waits
    // 2000 ms with a plain read since it exceeds 1000 ms.
    for (const Case c : {Case{'t', 5, 500}, Case{'t', 4, 0}, Case{'s', 2, 2000}}) {
        SCOPED_TRACE(testing::Message() << c.unit << c.value);
        FocusRig r;
        Program& p = r.program();
        p.exposure.ExposureUnit = c.unit;
        p.exposure.ExposureValue = std::int16_t(c.value);
        // Drops the blocks from the rig's setup so only this guide frame's three blocks are
        // checked.
        r.camera->blocks.clear();
        r.camera->blockTimesMs.clear();
        const std::uint32_t start = r.t.clock.nowMs();
        ASSERT_TRUE(TakeGuideFrame(p));
        const auto& b = r.camera->blocks;
        ASSERT_EQ(b.size(), 3u); // the two clear forms and the read
        EXPECT_EQ(b[0][1], kCmdClear);
        EXPECT_EQ(b[1][1], kCmdClear);
        EXPECT_EQ(b[2][1], c.value * (c.unit == 's' ? 1000 : 100) > 1000 ? kCmdRead : kCmdTimedRead);
        EXPECT_EQ(r.camera->blockTimesMs[2] - start, c.hostWaitMs);
    }
}

// The engine rebuilds the main display when the panel is cancelled after
// focus mode ran in it, and only then.
TEST(FocusMode, CancelledPanelAfterFocusingRedisplays)
{
    for (const bool focused : {false, true}) {
        FocusRig r;
        Program& p = r.program();
        int redisplays = 0;
        p.setRedisplay([&] { ++redisplays; });
        r.panel.afterFrame = [&] { StopFocusLoop(p); };
        // The panel callback runs one focus frame only in the focused case, then reports the panel
        // as cancelled.
        TakeExposure(p, [&](Program& program) {
            if (focused)
                RunFocusLoop(program, r.panel);
            return PanelResult::Cancelled;
        });
        EXPECT_EQ(redisplays, focused ? 1 : 0);
    }
}

} // namespace
} // namespace kor

namespace kor {
namespace {

// A command line run on the virtual clock, in a root directory of its own.
test::CliRun runOnVirtualClock(const std::vector<std::string>& args)
{
    // A fresh directory and home for each run, so saved settings do not carry from one run to the
    // next.
    test::TempDir dir;
    test::ScopedHome home(dir / "home");
    VirtualClock clock;
    return test::runCliOnClock(args, clock);
}

struct FocusLine {
    int frame, ms, peak, width;
};

// Keeps only lines that yield all four numbers; any other output is skipped.
std::vector<FocusLine> focusLines(const std::string& out)
{
    std::vector<FocusLine> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        FocusLine l{};
        if (std::sscanf(line.c_str(), "frame %d exposure %dms peak %d fwhm %d", &l.frame, &l.ms, &l.peak, &l.width) ==
            4)
            lines.push_back(l);
    }
    return lines;
}

// The simulated focuser set for the run: the star is brightest and narrowest at its best focus.
TEST(CliFocus, FramesShowTheStarSharpestAtBestFocus)
{
    // Two 50 ms frames centred on 2600, 1800 with the simulated focuser at the given setting, plus
    // any extra arguments.
    const auto run = [](const std::string& focuser, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args = {"--simulator", "--sim-focus", focuser,    "focus", "--frames", "2",
                                         "--time",      "50ms",        "--centre", "2600",  "1800"};
        args.insert(args.end(), more.begin(), more.end());
        const test::CliRun r = runOnVirtualClock(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return focusLines(r.out);
    };
    const auto sharp = run("0"), blurred = run("300"), binned = run("0", {"--bin"});
    ASSERT_EQ(sharp.size(), 2u);
    ASSERT_EQ(blurred.size(), 2u);
    ASSERT_EQ(binned.size(), 2u);
    EXPECT_EQ(sharp[1].frame, 2);
    EXPECT_EQ(sharp[0].ms, 50);
    // In focus the peak is more than three times the peak at focuser setting 300.
    EXPECT_GT(sharp[0].peak, 3 * blurred[0].peak);
    EXPECT_LT(sharp[0].width, blurred[0].width);
    EXPECT_LE(sharp[0].width, 5);
    EXPECT_GT(binned[0].peak, sharp[0].peak); // four pixels' light in each binned one
}

// The simulated mount's focuser moved toward its best focus between frames:
// the star grows brighter and narrower.
TEST(CliFocus, FocuserMovedTowardFocusSharpensTheStar)
{
    // One 50 ms focus frame; the loop below builds frame, move, frame, move, frame, so three
    // frames with two focuser moves of 750 between them.
    const std::vector<std::string> frame = {"focus", "--frames", "1", "--time", "50ms", "--centre", "2600", "1800"};
    const std::vector<std::string> move = {"focuser", "out", "750", "--fast"};
    std::vector<std::string> args = {"--simulator", "--drive", "lx200", "--sim-focus", "300"};
    for (int i = 0; i < 3; ++i) {
        args.insert(args.end(), frame.begin(), frame.end());
        if (i < 2)
            args.insert(args.end(), move.begin(), move.end());
    }
    const test::CliRun r = runOnVirtualClock(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = focusLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_LT(lines[0].peak, lines[1].peak);
    EXPECT_LT(lines[1].peak, lines[2].peak);
    EXPECT_GT(lines[0].width, lines[1].width);
    EXPECT_GT(lines[1].width, lines[2].width);
}

TEST(CliFocus, AutoExposureDoublesAFaintFrame)
{
    const test::CliRun r = runOnVirtualClock(
        {"--simulator", "focus", "--frames", "4", "--time", "5ms", "--auto-exposure", "--centre", "2600", "1800"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = focusLines(r.out);
    ASSERT_EQ(lines.size(), 4u);
    // Each frame at this sky is too faint, so the exposure doubles every frame: 5, 10, 20, 40 ms.
    EXPECT_EQ(lines[0].ms, 5);
    EXPECT_EQ(lines[1].ms, 10);
    EXPECT_EQ(lines[2].ms, 20);
    EXPECT_EQ(lines[3].ms, 40);
}

TEST(CliFocus, BadLinesAreRefusedBeforeAnythingRuns)
{
    // Each line has a missing or out-of-range option: no frame count, zero frames, times of 2m,
    // 100s or 0ms, a centre of 3900, 10, or a negative position.
    const std::vector<std::vector<std::string>> lines = {
        {"--simulator", "focus"},
        {"--simulator", "focus", "--frames", "0"},
        {"--simulator", "focus", "--frames", "1", "--time", "2m"},
        {"--simulator", "focus", "--frames", "1", "--time", "100s"},
        {"--simulator", "focus", "--frames", "1", "--time", "0ms"},
        {"--simulator", "focus", "--frames", "1", "--centre", "3900", "10"},
        {"--simulator", "focus-measure", "--at", "-1", "0"},
    };
    for (const auto& line : lines) {
        const test::CliRun r = runOnVirtualClock(line);
        // Status 2 with nothing written to standard output means the line was refused before any
        // command ran.
        EXPECT_EQ(r.status, 2) << line[2] << " " << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// focus-measure on a frame cut from an exposure: the bright star of the sky.
TEST(CliFocus, MeasureOnAFrameOfTheImage)
{
    // Measures the frame whose corner is at 1236, 836; the star is found at 1236 + 64 = 1300 and
    // 836 + 64 = 900, the frame's centre.
    const test::CliRun r = runOnVirtualClock(
        {"--simulator", "expose", "--mode", "3", "--time", "50ms", "focus-measure", "--at", "1236", "836"});
    ASSERT_EQ(r.status, 0) << r.err;
    int peak = 0, x = 0, y = 0, width = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "peak %d at %d %d fwhm %d", &peak, &x, &y, &width), 4) << r.out;
    EXPECT_GT(peak, 20000);
    EXPECT_NEAR(x, 1300, 1);
    EXPECT_NEAR(y, 900, 1);
    EXPECT_LE(width, 4);

    // A frame that would reach past the image is refused with a message.
    const test::CliRun outside = runOnVirtualClock(
        {"--simulator", "expose", "--mode", "3", "--time", "5ms", "focus-measure", "--at", "1900", "0"});
    // 1900 + 128 = 2028 runs past the 1950-pixel width, so the command fails with status 1.
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.err.find("The 128 x 128 focus frame at 1900, 0 does not fit in the 1950 x 1308 image"),
              std::string::npos)
        << outside.err;
}

} // namespace
} // namespace kor
