/*
 * Exercises the dispatcher that routes image-window clicks and pointer moves to the active
 * measuring modes. It also covers the commands that start picking a guide star, a focus-frame
 * centre or a sub-frame centre. The fixture paints a Gaussian star on a flat sky, replaces each
 * mode's click and move hooks with recorders, and hands a PickingView whose callbacks collect
 * pointer shifts and count redraws. Tests drive PickingRelease and PickingMove and check which
 * hook got which coordinates, and how picture pixels scale to image and sensor pixels under
 * binning and halved display. They also check how an exposure suspends and restores the pick
 * modes.
 */
#include "measure/Picking.h"

#include "camera/Exposure.h"
#include "measure/Centroid.h"
#include "messages/Messages.h"
#include "support/SimulatedCamera.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kor {
namespace {

// A program with a star on a flat sky and a view that records what the
// dispatcher asks of the window; hooks record what the windows were handed.
struct PickingFixture : ::testing::Test {
    test::TestProgram t;
    Program& program = t.program;
    MeasureState& m = program.measure;
    PickingState state;
    std::vector<std::pair<int, int>> pointerMoves;
    int redraws = 0;
    // The view's offset of (40, 30) reappears as left and top in the focus-frame message; one
    // callback collects each pointer shift the dispatcher requests, the other counts redraws.
    PickingView view{{40, 30}, [this](int dx, int dy) { pointerMoves.emplace_back(dx, dy); }, [this] { ++redraws; }};
    std::vector<std::string> calls;

    static constexpr int kStarX = 1200, kStarY = 900;

    void SetUp() override
    {
        Workspace& ws = program.workspace;
        for (int y = kStarY - 40; y < kStarY + 40; ++y)
            for (int x = kStarX - 40; x < kStarX + 40; ++x) {
                const double r2 = (x - kStarX) * (x - kStarX) + (y - kStarY) * (y - kStarY);
                // The star peaks at 30900 over a sky of 900 and falls off with squared distance,
                // giving centroiding one clear maximum at (1200, 900).
                ws.CurrentImage[y * ws.ImageWidth + x] = std::uint16_t(900 + 30000 * std::exp(-r2 / 8.0));
            }
        // Each hook records a label and its coordinates, so tests can compare the exact sequence
        // of dispatched calls.
        auto record = [this](const char* who, int x, int y) {
            calls.push_back(std::string(who) + " " + std::to_string(x) + "," + std::to_string(y));
        };
        m.rowPlotClick = [record](int x, int y) { record("row", x, y); };
        m.mergeClick = [record](int x, int y, bool) { record("merge", x, y); };
        m.photometryClick = [record](int x, int y, bool) { record("photometry", x, y); };
        m.photometryMove = [record](int x, int y) { record("photometry-move", x, y); };
        m.valuesMove = [record](int x, int y) { record("values-move", x, y); };
    }
    void release(int x, int y, PickButton b = PickButton::Left) { PickingRelease(program, state, x, y, b, view); }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const Message& msg : t.messages.messages)
            out.push_back(msg.text);
        return out;
    }
};

TEST_F(PickingFixture, ClicksServeTheModesInTheirOrder)
{
    // Nothing active: nothing happens, not even the border test.
    release(2, 2);
    EXPECT_TRUE(t.messages.messages.empty());

    // Row plot before merging; merging gets image pixels, the row plot picture ones.
    program.workspace.BinDisplay = true;
    m.mergeMode = true;
    m.rowPlotMode = true;
    // With both modes on, only the row plot takes the click.
    release(300, 200);
    m.rowPlotMode = false;
    release(300, 200);
    EXPECT_EQ(calls, (std::vector<std::string>{"row 300,200", "merge 600,400"}));

    // The border test comes first, in image pixels: a picture x of 3 is image 6.
    calls.clear();
    // Image x 6 lies within the half-size of 7 from the left edge, so the click is refused with a
    // message and merging never sees it.
    m.starBoxHalfSize = 7;
    release(3, 200);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgOutsideImage});

    // Photometry takes the click from merging; the right button snaps first.
    calls.clear();
    program.workspace.BinDisplay = false;
    // Merging is still on, yet photometry takes the click.
    m.photometryMode = true;
    release(kStarX + 3, kStarY - 2);
    // The right button snaps the click from (1203, 898) to the star centroid (1200, 900) before
    // photometry sees it, then clears snapPending.
    release(kStarX + 3, kStarY - 2, PickButton::Right);
    EXPECT_EQ(calls, (std::vector<std::string>{"photometry 1203,898", "photometry 1200,900"}));
    EXPECT_FALSE(m.snapPending);
    ASSERT_FALSE(pointerMoves.empty());
    // The pointer shifts sent to the view add up to the move from the click to the star, (-3, +2).
    int dx = 0, dy = 0;
    for (auto [x, y] : pointerMoves) {
        dx += x;
        dy += y;
    }
    EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(-3, 2)) << "the pointer ends on the star";

    // The right button means nothing outside photometry.
    m.photometryMode = false;
    calls.clear();
    release(500, 500, PickButton::Right);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(m.snapPending);
}

TEST_F(PickingFixture, GuideStarPickSnapsOnceAndStaysOn)
{
    // In fit-to-window the command refuses with a message and leaves the mode off.
    program.workspace.FitToWindow = true;
    EXPECT_FALSE(PickGuideStarCommand(program));
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgCannotPickStar});
    EXPECT_FALSE(m.pickGuideStarMode);
    program.workspace.FitToWindow = false;
    t.messages.messages.clear();

    // The mask radius setting becomes the star box half-size once picking starts.
    program.settings.guideStarMaskRadius = 9;
    ASSERT_TRUE(PickGuideStarCommand(program));
    EXPECT_TRUE(m.pickGuideStarMode);
    EXPECT_TRUE(m.snapPending);
    EXPECT_EQ(m.starBoxHalfSize, 9);

    // The first click, 4 left and 3 below the star, snaps to the centroid, which becomes the
    // picked star and the guide-star mark and is reported with five-character fields.
    release(kStarX - 4, kStarY + 3);
    EXPECT_EQ(m.pickedStarX, kStarX);
    EXPECT_EQ(m.pickedStarY, kStarY);
    EXPECT_EQ(state.guideStarMark, (PickPoint{kStarX, kStarY}));
    EXPECT_EQ(texts(), std::vector<std::string>{"x position =  1200\ny position =   900"});
    // The mode stays on after the pick; only the pending snap is spent.
    EXPECT_TRUE(m.pickGuideStarMode);
    EXPECT_FALSE(m.snapPending);

    // A second click elsewhere does not snap and reports the same star.
    t.messages.messages.clear();
    release(700, 700);
    EXPECT_EQ(m.pickedStarX, kStarX);
    EXPECT_EQ(texts(), std::vector<std::string>{"x position =  1200\ny position =   900"});

    // 20 pixels from the left edge is inside the 25 + 9 pixel margin.
    t.messages.messages.clear();
    release(20, 500);
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgOutsideImage});

    // A second call of the command turns the mode off.
    ASSERT_TRUE(PickGuideStarCommand(program));
    EXPECT_FALSE(m.pickGuideStarMode);
}

TEST_F(PickingFixture, FocusFramePickCentresTheFrameOnTheClickKeptOnTheSensor)
{
    ExposureState& e = program.exposure;
    // Each case pairs a click in picture pixels with the expected frame origin in sensor pixels.
    // The origin is the sensor point less 64, kept between 64 and 192 short of the 3900 x 2616
    // extent the last case uses.
    struct Case {
        const char* what;
        bool binned, binDisplay;
        int x, y; // picture pixels
        int originX, originY;
    };
    const Case cases[] = {
        {"full resolution", false, false, 1000, 700, 936, 636},
        {"binned image: sensor pixels are twice image pixels", true, false, 500, 350, 936, 636},
        {"binned and halved display", true, true, 250, 175, 936, 636},
        {"near the top-left corner", false, false, 30, 40, 64, 64},
        {"near the bottom-right corner", false, false, 3880, 2600, 3900 - 192, 2616 - 192},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Workspace& ws = program.workspace;
        ws.BinnedMode = k.binned;
        ws.BinDisplay = k.binDisplay;
        // Geometry is recomputed after the flags change so that each case's scale applies.
        ws.SetGeometry();
        m.starBoxHalfSize = 7;
        t.messages.messages.clear();
        // The command turns focus-frame picking on, and the release then ends it.
        FocusFrameCentreCommand(program, state);
        ASSERT_TRUE(m.focusFramePickMode);
        release(k.x, k.y);
        EXPECT_FALSE(m.focusFramePickMode);
        EXPECT_EQ(e.focusCentreX, k.originX);
        EXPECT_EQ(e.focusCentreY, k.originY);
        EXPECT_FALSE(state.focusFrames);
        char text[128];
        // The message gives the frame centre (origin plus 64) and the view's left and top offsets.
        std::snprintf(text, sizeof text, "x position = %5d\ny position = %5d\nleft =    40\ntop =    30",
                      k.originX + 64, k.originY + 64);
        EXPECT_EQ(texts(), std::vector<std::string>{text});
    }
    DefaultFocusFrameCentreCommand(program);
    EXPECT_EQ(e.focusCentreX, 1886);
    EXPECT_EQ(e.focusCentreY, 1244);
}

TEST_F(PickingFixture, FocusFrameRectanglesInEachGeometry)
{
    struct Case {
        bool binned, binDisplay;
        PickRect inner, outer;
    };
    // For origin (1886, 1244) the inner frame is 128 wide from the origin and the outer reaches 64
    // further each way. Binning or halved display halves every value; both together quarter them,
    // with halves rounded up, so 1886 becomes 472.
    const Case cases[] = {
        {false, false, {1886, 1244, 2014, 1372}, {1822, 1180, 2078, 1436}},
        {true, false, {943, 622, 1007, 686}, {911, 590, 1039, 718}},
        {false, true, {943, 622, 1007, 686}, {911, 590, 1039, 718}},
        {true, true, {472, 311, 504, 343}, {456, 295, 520, 359}},
    };
    for (const Case& k : cases) {
        program.workspace.BinnedMode = k.binned;
        program.workspace.BinDisplay = k.binDisplay;
        const auto [inner, outer] = focusFrameRects(program, {1886, 1244});
        EXPECT_EQ(inner, k.inner) << k.binned << k.binDisplay;
        EXPECT_EQ(outer, k.outer) << k.binned << k.binDisplay;
    }
    // The command shows the frame where it is; moving the pointer carries it along.
    FocusFrameCentreCommand(program, state);
    ASSERT_TRUE(state.focusFrames);
    EXPECT_EQ(state.focusFrames->first, (PickRect{472, 311, 504, 343}));
    // In binned, halved display, picture (250, 175) is sensor (1000, 700), and the frame follows
    // with its origin 64 less.
    PickingMove(program, state, 250, 175, view); // sensor (1000, 700)
    EXPECT_EQ(state.focusFrames->first, focusFrameRects(program, {936, 636}).first);
    // A second call cancels the pick and removes the frame.
    FocusFrameCentreCommand(program, state);
    EXPECT_FALSE(state.focusFrames);
}

TEST_F(PickingFixture, SubFramePickNeedsTheRubberBandInsideAndScalesToTheSensor)
{
    ExposureState& e = program.exposure;
    Workspace& ws = program.workspace;
    PickSubFrameCommand(program);
    ASSERT_TRUE(m.subFramePickMode);
    // Full resolution, half-size sub-frame: the band is 975 either side.
    PickingMove(program, state, 2925, 1000, view);
    EXPECT_EQ(state.rubberBand, (PickRect{1950, 346, 3900, 1654}));
    // A band reaching x 3900 counts as past the right edge, so the release is ignored without a
    // message and the mode stays on.
    release(2925, 1000);
    EXPECT_TRUE(m.subFramePickMode) << "band past the right edge: ignored";
    EXPECT_TRUE(t.messages.messages.empty());
    // One pixel left, the band ends at 3899 and the release is accepted.
    PickingMove(program, state, 2924, 1000, view);
    release(2924, 1000);
    EXPECT_FALSE(m.subFramePickMode);
    EXPECT_EQ(m.subFrameCentreX, 3900 - 976);
    EXPECT_EQ(m.subFrameCentreY, 1000);
    EXPECT_EQ(texts(), std::vector<std::string>{"x position =  2924\ny position =  1000"});
    // Accepting the pick clears the rubber band.
    EXPECT_FALSE(state.rubberBand);

    // Binned and halved: a picture pixel is 4 sensor pixels, the band a quarter
    // of the sub-frame either side.
    ws.BinnedMode = true;
    ws.BinDisplay = true;
    ws.SetGeometry();
    // The band's half-widths are the sub-frame halved, divided by the scale of 4, and truncated:
    // 975 / 8 gives 121, and 654 / 8 gives 81.
    e.SubFrameWidth = 975;
    e.SubFrameHeight = 654;
    PickSubFrameCommand(program);
    PickingMove(program, state, 500, 300, view);
    EXPECT_EQ(state.rubberBand, (PickRect{500 - 121, 300 - 81, 500 + 121, 300 + 81}));
    // Picture (500, 300) times the scale of 4 is sensor (2000, 1200).
    release(500, 300);
    EXPECT_EQ(m.subFrameCentreX, 2000);
    EXPECT_EQ(m.subFrameCentreY, 1200);

    DefaultSubFrameCentreCommand(program);
    EXPECT_EQ(m.subFrameCentreX, 1950);
    EXPECT_EQ(m.subFrameCentreY, 1308);
}

TEST_F(PickingFixture, PointerMovesFeedTheReadOuts)
{
    program.workspace.BinDisplay = true;
    // With no read-out open, moves reach no hook.
    PickingMove(program, state, 100, 50, view);
    EXPECT_TRUE(calls.empty());
    m.valuesOpen = true;
    m.photometryMode = true;
    PickingMove(program, state, 100, 50, view);
    // The values window takes picture pixels, photometry image pixels.
    EXPECT_EQ(calls, (std::vector<std::string>{"values-move 100,50", "photometry-move 200,100"}));
}

TEST(PickingSeries, ExposureSuspendsAndRestoresThePickModes)
{
    test::SimulatedCamera sim;
    Program& program = sim.program();
    MeasureState& m = program.measure;
    m.pickGuideStarMode = true;
    m.subFramePickMode = true;
    bool suspended = false;
    // The panel callback runs during the exposure: it records whether all three pick modes are off
    // at that moment, then cancels.
    TakeExposure(program, [&](Program& p) {
        suspended = !p.measure.pickGuideStarMode && !p.measure.subFramePickMode && !p.measure.focusFramePickMode;
        return PanelResult::Cancelled;
    });
    // After the cancel, the two modes that were on come back and the one that was off stays off.
    EXPECT_TRUE(suspended);
    EXPECT_TRUE(m.pickGuideStarMode);
    EXPECT_TRUE(m.subFramePickMode);
    EXPECT_FALSE(m.focusFramePickMode);
}

// The frame the user put on a star stays there for the next series; what
// guiding moved during the series goes back to the user's choice.
TEST(PickingSeries, APickedFocusFrameOutlastsTheSeries)
{
    test::SimulatedCamera sim;
    Program& program = sim.program();
    ExposureState& e = program.exposure;
    PickingState state;
    // A view with null callbacks; the release below still completes the pick.
    PickingView view{{0, 0}, nullptr, nullptr};
    FocusFrameCentreCommand(program, state);
    // At full resolution, picture (1000, 700) gives the origin (936, 636).
    PickingRelease(program, state, 1000, 700, PickButton::Left, view);
    ASSERT_EQ(e.focusCentreX, 936);
    // The panel asks for a one-hour exposure and moves the focus centre as guiding would, then
    // takes the photo.
    TakeExposure(program, [&](Program& p) {
        p.exposure.ExposureUnit = 'h';
        p.exposure.ExposureValue = 1;
        p.exposure.focusCentreX = 2000; // as guiding places the frame around its star
        return PanelResult::TakePhoto;
    });
    // After the series the user's picked centre is back.
    EXPECT_EQ(e.focusCentreX, 936);
    EXPECT_EQ(e.focusCentreY, 636);
    DefaultFocusFrameCentreCommand(program);
    e.focusCentreX = 2000;
    // After the default command, ResetFocusCentre returns a moved centre to the default origin.
    ResetFocusCentre(program);
    EXPECT_EQ(e.focusCentreX, 1886);
    EXPECT_EQ(e.focusCentreY, 1244);
}

} // namespace
} // namespace kor
