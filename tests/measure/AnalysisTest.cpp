#include "measure/Analysis.h"
#include "support/CliRun.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>

namespace kor {
namespace {

TEST(HistogramPicture, TallBarsAreCutAt210AndTheFirstFifteenListedWithTheirDrawnCount)
{
    std::array<std::uint16_t, 257> counts{};
    counts[3] = 1052; // 210 x 5 + 2: cut, listed as 1050
    counts[4] = 1049; // 209 high: below the cap
    counts[6] = 14;   // 2 high
    for (int i = 100; i < 120; ++i)
        counts[std::size_t(i)] = std::uint16_t(2000 + i); // 20 more cut bars
    counts[255] = 65535;
    const HistogramPicture p = histogramPicture(counts.data());

    EXPECT_EQ(p.bars[3].x, 11);
    EXPECT_EQ(p.bars[3].top, 0);
    EXPECT_TRUE(p.bars[3].cut);
    EXPECT_EQ(p.bars[4].top, 1);
    EXPECT_FALSE(p.bars[4].cut);
    EXPECT_EQ(p.bars[6].top, 208);
    EXPECT_EQ(p.bars[0].top, 210);
    EXPECT_TRUE(p.bars[255].cut);
    EXPECT_EQ(p.bars[255].x, 263);

    // Bin 3 and the first 14 of bins 100..119, in bin order; bin 255 is past the 15.
    std::string expected = "val         count \n0003       1050 \n";
    for (int i = 100; i < 114; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%04d  %9d \n", i, (2000 + i) / 5 * 5);
        expected += line;
    }
    EXPECT_EQ(p.listing, expected);
}

TEST(HistogramPicture, SecondWindowIsRefusedWithBeepPauseBeepThatAPressCutsShort)
{
    {
        test::TestProgram t;
        refuseSecondHistogram(t.program);
        EXPECT_EQ(t.messages.beeps, 2);
        EXPECT_EQ(t.clock.nowMs(), 1000u);
        EXPECT_TRUE(t.messages.messages.empty());
    }
    {
        test::TestProgram t;
        t.events.stopAt(3);
        refuseSecondHistogram(t.program);
        EXPECT_EQ(t.messages.beeps, 2);
        EXPECT_LT(t.clock.nowMs(), 100u);
    }
}

// A full-resolution and a binned image with a saturated pixel on the first
// trace and the last row of the plots, to check which columns and rows they read.
struct PlotCase {
    bool binned;
    int rowStep, columnStep;
};

class PlotGeometry : public ::testing::TestWithParam<PlotCase> {};

TEST_P(PlotGeometry, TracesAndRowProfileReadTheirRowsAndColumns)
{
    const PlotCase c = GetParam();
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    ws.BinnedMode = c.binned;
    ws.SetGeometry();
    const auto at = [&](int x, int y) -> std::uint16_t& { return ws.CurrentImage[std::size_t(y) * ws.ImageWidth + x]; };
    at(2 * c.columnStep, 2 * c.rowStep) = 65535;     // trace 2, point 2
    at(2 * c.columnStep + 1, 2 * c.rowStep) = 60000; // between sampled columns: never drawn
    at(759 * c.columnStep, 125 * c.rowStep) = 3840;  // trace 125, last point: 10 high
    at(3 * c.columnStep, ws.ImageHeight - 1) = 65535;

    const PlotImage image = capturePlotImage(ws);
    at(2 * c.columnStep, 2 * c.rowStep) = 0; // later changes to the image are not drawn

    const std::vector<PlotTrace> traces = plot3dTraces(image);
    ASSERT_EQ(traces.size(), 124u);
    const PlotTrace& front = traces.front();
    EXPECT_EQ(front.imageRow, 2 * c.rowStep);
    ASSERT_EQ(front.points.size(), 760u);
    EXPECT_EQ(front.points[0].x, 135);
    EXPECT_EQ(front.points[0].y, 188);
    EXPECT_EQ(front.points[2].x, 137);
    EXPECT_EQ(front.points[2].y, 188 - 170);
    EXPECT_TRUE(front.points[2].rising);
    EXPECT_FALSE(front.points[3].rising); // falls back
    EXPECT_FALSE(front.points[4].rising); // level
    EXPECT_EQ(front.points[3].y, 188);
    const PlotTrace& back = traces.back();
    EXPECT_EQ(back.imageRow, 125 * c.rowStep);
    EXPECT_EQ(back.points[0].x, 12);
    EXPECT_EQ(back.points[0].y, 311);
    EXPECT_EQ(back.points[759].x, 12 + 759);
    EXPECT_EQ(back.points[759].y, 311 - 10);
    EXPECT_TRUE(back.points[759].rising);

    const std::vector<ProfileSample> last = rowProfile(image, ws.ImageHeight - 1);
    ASSERT_EQ(last.size(), 760u);
    EXPECT_EQ(last[3].column, 3 * c.columnStep);
    EXPECT_EQ(last[3].value, 65535);
    EXPECT_EQ(last[3].point, (PlotPoint{8, 28})); // a saturated sample is drawn at 198 - 170
    EXPECT_EQ(last[0].point, (PlotPoint{5, 198}));
    EXPECT_EQ(last[759].point.x, 764);
    EXPECT_TRUE(rowProfile(image, ws.ImageHeight).empty());
    EXPECT_TRUE(rowProfile(image, -1).empty());
}

INSTANTIATE_TEST_SUITE_P(Analysis, PlotGeometry, ::testing::Values(PlotCase{false, 16, 4}, PlotCase{true, 8, 2}),
                         [](const auto& info) { return info.param.binned ? "Binned" : "FullResolution"; });

TEST(RowProfile, ProfiledRowIsCountedInDisplayRows)
{
    EXPECT_EQ(profileImageRow(250, false), 250);
    EXPECT_EQ(profileImageRow(250, true), 500);
}

TEST(PixelValues, PointerIsReadOnlyOverThePictureInsideItsOutermostPixels)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    ws.SetGeometry(); // full resolution, 3900 x 2616
    const auto set = [&](int x, int y, std::uint16_t v) { ws.CurrentImage[std::size_t(y) * ws.ImageWidth + x] = v; };
    set(2, 2, 11);
    set(500, 300, 22);
    set(3897, 2614, 33);
    set(1000, 600, 44);

    struct Case {
        bool binDisplay;
        int x, y, scrollX, scrollY;
        std::optional<PixelValues> expected;
    };
    const Case cases[] = {
        {false, 2, 2, 0, 0, PixelValues{2, 2, 11}},
        {false, 1, 2, 0, 0, std::nullopt}, // the outermost two columns
        {false, 2, 1, 0, 0, std::nullopt},
        {false, 200, 100, 300, 200, PixelValues{500, 300, 22}}, // the scroll position is added
        {false, 3897 - 3000, 2614 - 2000, 3000, 2000, PixelValues{3897, 2614, 33}},
        {false, 3899 - 3000, 100, 3000, 0, std::nullopt}, // the last column
        {false, 100, 2615 - 2000, 0, 2000, std::nullopt}, // the last row
        // A binned display shows every second pixel: display (500, 300) is image (1000, 600).
        {true, 500, 300, 0, 0, PixelValues{500, 300, 44}},
        // Beside the half-size picture: not read from image rows beyond the image.
        {true, 1948, 1306, 0, 0, PixelValues{1948, 1306}},
        {true, 1949, 100, 0, 0, std::nullopt},
        {true, 100, 1307, 0, 0, std::nullopt},
        {true, 3000, 2500, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.binDisplay << " " << c.x << "," << c.y << " +" << c.scrollX << ","
                                        << c.scrollY);
        ws.BinDisplay = c.binDisplay;
        EXPECT_EQ(pixelValuesUnderPointer(ws, c.x, c.y, c.scrollX, c.scrollY), c.expected);
    }
}

TEST(PixelValues, ColourPlanesAreShownOnlyForAColourImage)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    ws.BinnedMode = true;
    ws.SetGeometry();
    const std::size_t index = 40 * 1950 + 30;
    ws.CurrentImage[index] = 65535;
    ws.ColourPlanes[0][index] = 1;
    ws.ColourPlanes[1][index] = 2;
    ws.ColourPlanes[2][index] = 3;
    EXPECT_EQ(pixelValues(ws, 30, 40), (PixelValues{30, 40, 65535, 0, 0, 0}));
    ws.ColourImage = true;
    EXPECT_EQ(pixelValues(ws, 30, 40), (PixelValues{30, 40, 65535, 1, 2, 3}));
    EXPECT_EQ(luminanceText(7), "     7");
    EXPECT_EQ(luminanceText(65535), " 65535");
}

// The command-line verbs on the start-up pattern (row r holds r x 25).
TEST(CliAnalysis, HistogramRowProfileAndPixelPrintTheirNumbers)
{
    test::CliRun run = test::runCliInFreshRoot({"histogram"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream histogram(run.out);
    int bin = 0, count = 0, lines = 0;
    long total = 0;
    while (histogram >> bin >> count) {
        EXPECT_EQ(bin, lines);
        total += count;
        ++lines;
    }
    EXPECT_EQ(lines, 256);
    // Rows 11..2610 of the interior, 3890 pixels each, every bin below its 65535 limit.
    EXPECT_EQ(total, 2600L * 3890);

    run = test::runCliInFreshRoot({"row-profile", "250"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream profile(run.out);
    int column = 0, value = 0;
    lines = 0;
    while (profile >> column >> value) {
        EXPECT_EQ(column, lines * 4);
        EXPECT_EQ(value, 6250);
        ++lines;
    }
    EXPECT_EQ(lines, 760);

    run = test::runCliInFreshRoot({"pixel", "17", "400"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "luminance 10000 red 0 green 0 blue 0\n");

    run = test::runCliInFreshRoot({"pixel", "17", "2616"});
    EXPECT_EQ(run.status, 2);
    run = test::runCliInFreshRoot({"row-profile", "-1"});
    EXPECT_EQ(run.status, 2);
}

// The row is counted as the window counts it: in display rows, every second
// image row while the display is binned.
TEST(CliAnalysis, RowProfileFollowsTheBinnedDisplay)
{
    test::CliRun run = test::runCliInFreshRoot({"redisplay", "--bin-display", "row-profile", "1307"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1, 11), "0 65350\n4 6"); // image row 2614

    run = test::runCliInFreshRoot({"redisplay", "--bin-display", "row-profile", "1308"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("row-profile: row 1308 is outside the picture"), std::string::npos) << run.err;
}

} // namespace
} // namespace kor
