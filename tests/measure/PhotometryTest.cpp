/*
 * Exercises the photometry tool. It covers opening and its refusals, summing pixel values under a
 * square mask at object, comparison and background positions, and turning those sums into the
 * formatted readout and a magnitude difference. The fixture opens photometry in SetUp and paints
 * flat squares into the current image with patch. It measures by first selecting a target and then
 * calling MeasurePhotometry, because a measurement goes to whichever target is selected. Later
 * tests check border refusals, pointer tracking, and the command-line photometry step run on a
 * saved raw file.
 */
#include "measure/Photometry.h"

#include "messages/Messages.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kor {
namespace {

// Each test gets a fresh TestProgram and PhotometryState, and SetUp fails the test at once if
// opening returns a non-zero message code.
struct PhotometryFixture : ::testing::Test {
    test::TestProgram t;
    Program& program = t.program;
    PhotometryState state;

    void SetUp() override { ASSERT_EQ(OpenPhotometry(program, state), 0); }
    // A flat square of `value` around (x, y), half-size c.
    void patch(int x, int y, int c, std::uint16_t value)
    {
        // Pixels are stored row-major with the workspace width. patch does no bounds checking, so
        // callers keep x ± c and y ± c inside the image.
        const int w = program.workspace.ImageWidth;
        for (int r = y - c; r <= y + c; ++r)
            for (int col = x - c; col <= x + c; ++col)
                program.workspace.CurrentImage[r * w + col] = value;
    }
    // The target is selected before measuring so the sum lands in that target's fields, and any
    // refused click fails the test.
    void measure(PhotometryTarget target, int x, int y)
    {
        SetPhotometryTarget(state, target);
        ASSERT_TRUE(MeasurePhotometry(program, state, x, y));
    }
};

TEST(PhotometryOpening, RefusalsInTheirOrder)
{
    test::TestProgram t;
    PhotometryState state;
    MeasureState& m = t.program.measure;
    // Each case sets the four flags that can make opening refuse, plus the single message code
    // expected.
    struct Case {
        bool merge, rowPlot, fitted, already;
        int code;
    };
    // Together the rows fix the order of checks: merge or row plot conflicts win over
    // fit-to-window, which wins over photometry already being open.
    const Case cases[] = {
        {true, false, true, true, kMsgAnalysisConflict},
        {false, true, false, false, kMsgAnalysisConflict},
        {false, false, true, true, kMsgPhotometryGeometry},
        {false, false, false, true, kMsgAlreadyPhotometry},
    };
    for (const Case& k : cases) {
        t.messages.messages.clear();
        m.mergeMode = k.merge;
        m.rowPlotMode = k.rowPlot;
        t.program.workspace.FitToWindow = k.fitted;
        m.photometryMode = k.already;
        // A sentinel half-size: a refused open must leave it and photometryMode untouched, showing
        // that refusal comes before any state is reset.
        m.starBoxHalfSize = 7;
        // OpenPhotometry returns the code of the message it showed, so the return value and the
        // recorded messages must agree.
        EXPECT_EQ(OpenPhotometry(t.program, state), k.code);
        EXPECT_EQ(t.messages.codes(), std::vector<int>{k.code});
        EXPECT_EQ(m.starBoxHalfSize, 7);
        EXPECT_EQ(m.photometryMode, k.already);
    }
}

TEST_F(PhotometryFixture, OpeningStartsAfreshButKeepsTheTarget)
{
    // Records a comparison position so the reopen can be shown to clear it.
    measure(PhotometryTarget::Comparison, 500, 500);
    SetPhotometryTarget(state, PhotometryTarget::Background);
    ClosePhotometry(program);
    // A changed half-size that reopening must reset.
    program.measure.starBoxHalfSize = 8;
    EXPECT_FALSE(program.workspace.PickingMode);
    ASSERT_EQ(OpenPhotometry(program, state), 0);
    // Reopening always sets the mask half-size to 4, a 9 x 9 mask, whatever it was before.
    EXPECT_EQ(program.measure.starBoxHalfSize, 4);
    EXPECT_TRUE(program.measure.photometryMode);
    EXPECT_TRUE(program.workspace.PickingMode) << "the picture keeps its scale while photometry is open";
    // The selected target survives close and reopen, while measured flags and positions are
    // cleared.
    EXPECT_EQ(state.target, PhotometryTarget::Background);
    EXPECT_FALSE(state.backgroundMeasured);
    EXPECT_EQ(state.comparison.x, 0);
}

TEST_F(PhotometryFixture, SumsMeansAndMagnitudeDifference)
{
    // Object 4000 and comparison 1300 over a sky of 300, 9 x 9 masks.
    patch(400, 300, 4, 4000);
    patch(600, 300, 4, 1300);
    patch(800, 300, 4, 300);
    // A stray hot pixel just outside the object's mask is not summed.
    program.workspace.CurrentImage[300 * program.workspace.ImageWidth + 405] = 65535;
    measure(PhotometryTarget::Object, 400, 300);
    measure(PhotometryTarget::Comparison, 600, 300);
    measure(PhotometryTarget::Background, 800, 300);
    // Each sum covers 81 = 9 x 9 pixels of the flat value.
    EXPECT_EQ(state.objectSum, 81 * 4000);
    EXPECT_EQ(state.comparisonSum, 81 * 1300);
    EXPECT_EQ(state.backgroundSum, 81 * 300);
    EXPECT_EQ(state.object.x, 400);
    EXPECT_EQ(state.comparison.x, 600);
    EXPECT_EQ(state.background.x, 800);

    // The readout shows each sum divided by the 81 pixels as a mean, right-aligned in seven
    // characters.
    const PhotometryReadout r = photometryReadout(program, state);
    EXPECT_EQ(r.object, "   4000");
    EXPECT_EQ(r.comparison, "   1300");
    EXPECT_EQ(r.background, "    300");
    // (4000 - 300) / (1300 - 300) = 3.7: -2.5 log10(3.7) = -1.42
    EXPECT_NEAR(r.magnitude, -2.5 * std::log10(3.7), 1e-9);
    // The text form rounds the magnitude to two decimals.
    EXPECT_EQ(r.magnitudeText, "-1.42");
}

TEST_F(PhotometryFixture, MagnitudeIsEmptyUntilBothStarsStandAboveTheBackground)
{
    patch(400, 300, 4, 4000);
    patch(600, 300, 4, 1300);
    patch(800, 300, 4, 5000);
    measure(PhotometryTarget::Object, 400, 300);
    // With only the object measured there is no ratio to take, so the text is empty.
    EXPECT_EQ(photometryReadout(program, state).magnitudeText, "") << "object only";
    measure(PhotometryTarget::Comparison, 600, 300);
    // Without a background the raw means are used: -2.5 log10(4000 / 1300) is about -1.22.
    EXPECT_EQ(photometryReadout(program, state).magnitudeText, "-1.22") << "no background: raw sums";
    measure(PhotometryTarget::Background, 800, 300);
    // A background of 5000 over an object of 4000 leaves the object a negative net value, so no
    // magnitude is given.
    EXPECT_FALSE(photometryReadout(program, state).hasMagnitude) << "background above the object";
    // Remeasuring the background on the object patch makes the net object value exactly zero, and
    // zero is refused as well as negatives.
    measure(PhotometryTarget::Background, 400, 300);
    EXPECT_FALSE(photometryReadout(program, state).hasMagnitude) << "background equal to the object";
}

TEST_F(PhotometryFixture, BackgroundFieldFallsBackToTheDisplayLevelUntilChosen)
{
    // The 256-bin display histogram that the unchosen background field is derived from.
    auto& h = program.workspace.Histogram256;
    h[3] = 500;
    h[9] = 900;
    h[12] = 900; // a tie: the lower bin wins
    // The fallback is the most populated bin times 256: bins 9 and 12 tie at 900, bin 9 wins, and
    // 9 x 256 = 2304.
    EXPECT_EQ(photometryReadout(program, state).background, "   2304");
    patch(800, 300, 4, 250);
    SetPhotometryTarget(state, PhotometryTarget::Background);
    // Selecting Background stops the fallback even before anything is measured, so the field shows
    // zero.
    EXPECT_EQ(photometryReadout(program, state).background, "      0") << "chosen, not measured yet";
    measure(PhotometryTarget::Background, 800, 300);
    EXPECT_EQ(photometryReadout(program, state).background, "    250");
}

TEST_F(PhotometryFixture, MaskChangeClearsSumsKeepsBackgroundChoiceSinglePixelReadsOneSample)
{
    patch(400, 300, 4, 1000);
    // The centre pixel differs from the rest of the patch, so a one-pixel mask can be told apart
    // from the full one.
    program.workspace.CurrentImage[300 * program.workspace.ImageWidth + 400] = 7777;
    measure(PhotometryTarget::Background, 400, 300);
    measure(PhotometryTarget::Object, 400, 300);
    // Changing the mask clears every sum and position but keeps backgroundMeasured, and writes the
    // new half-size into the shared measure state.
    SetPhotometryMask(program, state, 0);
    EXPECT_EQ(state.objectSum, 0);
    EXPECT_EQ(state.backgroundSum, 0);
    EXPECT_EQ(state.object.x, 0);
    EXPECT_TRUE(state.backgroundMeasured);
    EXPECT_EQ(program.measure.starBoxHalfSize, 0);
    // With half-size 0 the mask is one pixel, so the sum is just that pixel.
    measure(PhotometryTarget::Object, 400, 300);
    EXPECT_EQ(state.objectSum, 7777);
    EXPECT_EQ(photometryReadout(program, state).object, "   7777");
}

TEST_F(PhotometryFixture, ClicksOnTheBorderAreRefusedWithMessage2)
{
    const int W = program.workspace.ImageWidth;
    // With the 9 x 9 mask the centre must be at least 4 pixels from each edge. An x of 3 or W - 4,
    // or a y of 3, reaches past an edge, and W + 10 is off the image.
    for (auto [x, y] : {std::pair{3, 100}, {W - 4, 100}, {100, 3}, {W + 10, 100}}) {
        t.messages.messages.clear();
        EXPECT_FALSE(MeasurePhotometry(program, state, x, y));
        EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgOutsideImage});
    }
    // 4 and W - 5 are the nearest accepted positions, where the mask touches the edge exactly.
    EXPECT_TRUE(MeasurePhotometry(program, state, 4, 4));
    EXPECT_TRUE(MeasurePhotometry(program, state, W - 5, 100));
    // With no target selected, measurements go to the object.
    EXPECT_EQ(state.object.x, W - 5);
}

TEST_F(PhotometryFixture, PointerTrackingReadsTheSampleInsideTheAcceptedArea)
{
    Workspace& ws = program.workspace;
    ws.CurrentImage[20 * ws.ImageWidth + 30] = 1234;
    // Tracking stores the pointer position, and the readout shows the sample under it in six
    // characters.
    ASSERT_TRUE(TrackPhotometryPointer(program, state, 30, 20));
    EXPECT_EQ(state.cursor.x, 30);
    EXPECT_EQ(state.cursor.y, 20);
    EXPECT_EQ(photometryReadout(program, state).cursorValue, "  1234");
    // The outer two rows and columns, and anything beyond, leave the fields alone.
    for (auto [x, y] :
         {std::pair{1, 20}, {ws.ImageWidth - 1, 20}, {30, 1}, {30, ws.ImageHeight - 1}, {30, ws.ImageHeight + 50}}) {
        // A refused position returns false and leaves the earlier cursor in place.
        EXPECT_FALSE(TrackPhotometryPointer(program, state, x, y));
        EXPECT_EQ(state.cursor.x, 30);
    }
}

} // namespace
} // namespace kor

#include "files/RawFile.h"
#include "support/CliRun.h"

namespace kor {
namespace {

TEST(PhotometryCli, PrintsMeansAndMagnitudeOrADash)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    // Like patch but with half-size 8, so the command's mask reads only the flat value, as the
    // printed means of 4000, 1300 and 300 show.
    auto square = [&](int cx, int cy, int c, std::uint16_t v) {
        for (int y = cy - c; y <= cy + c; ++y)
            for (int x = cx - c; x <= cx + c; ++x)
                ws.CurrentImage[y * ws.ImageWidth + x] = v;
    };
    square(400, 300, 8, 4000);
    square(600, 300, 8, 1300);
    square(800, 300, 8, 300);
    const auto file = t.dir / "stars.kor";
    // The image is saved so a separate command-line run can open it.
    ASSERT_TRUE(SaveRawFile(t.program, file));
    const std::string f = file.string();

    // Each run starts in a fresh root, so nothing carries over from this program or from earlier
    // runs.
    const test::CliRun r = test::runCliInFreshRoot({"open", f, "photometry", "--object", "400", "300", "--comparison",
                                                    "600", "300", "--background", "800", "300"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Means print as plain integers and the magnitude with two decimals.
    EXPECT_EQ(r.out, "object 4000 comparison 1300 background 300 magnitude -1.42\n");

    // A background brighter than the object: no magnitude. A single pixel mask.
    const test::CliRun bright =
        test::runCliInFreshRoot({"open", f, "photometry", "--object", "600", "300", "--comparison", "400", "300",
                                 "--background", "400", "300", "--mask", "0"});
    EXPECT_EQ(bright.status, 0) << bright.err;
    // With a one-pixel mask the object reads 1300 against a background of 4000, so a dash stands
    // in place of the magnitude.
    EXPECT_EQ(bright.out, "object 1300 comparison 4000 background 4000 magnitude -\n");

    // A mask reaching past the edge: message 2 and a failed step.
    const test::CliRun edge =
        test::runCliInFreshRoot({"photometry", "--object", "3", "300", "--comparison", "600", "300"});
    EXPECT_EQ(edge.status, 1);
    EXPECT_NE(edge.err.find("Sorry, outside Image area - try again"), std::string::npos) << edge.err;

    // These argument sets give status 2, distinct from the status 1 of a failed measurement: one
    // lacks --comparison, and the other passes --mask 5.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"photometry", "--object", "1", "2"},
          {"photometry", "--object", "9", "9", "--comparison", "9", "9", "--mask", "5"}})
        EXPECT_EQ(test::runCliInFreshRoot(bad).status, 2);
}

} // namespace
} // namespace kor
