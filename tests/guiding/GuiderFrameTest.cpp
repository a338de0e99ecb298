// The guider frame: its exposure on the clock, the dark frame, the histogram
// figures, the median hot-pixel test, the guider picture and the choice of
// the guide star.

#include "guiding/GuiderFrame.h"

#include "camera/CameraCommands.h"
#include "files/BitmapFile.h"
#include "messages/Messages.h"
#include "support/SimulatedCamera.h"
#include "workspace/Workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <vector>

namespace kor::test {
namespace {

constexpr int W = kGuiderWidth, H = kGuiderHeight;
constexpr std::size_t N = std::size_t(W) * H;

// The frame reads of the guider (command 3, index 1) the camera received, with
// their heights and the clock when each arrived.
struct GuiderRead {
    int height;
    std::uint32_t atMs;
};
std::vector<GuiderRead> guiderReads(const sim::SimCamera& camera)
{
    std::vector<GuiderRead> reads;
    for (std::size_t i = 0; i < camera.blocks.size(); ++i) {
        const auto& b = camera.blocks[i];
        if (b.size() >= 16 && b[1] == kCmdRead && (b[4] | b[5] << 8) == 1)
            reads.push_back({b[14] | b[15] << 8, camera.blockTimesMs[i]});
    }
    return reads;
}

TEST(GuiderFrame, ExposureMillisecondsByUnit)
{
    struct Case {
        char unit;
        int value;
        std::int32_t ms;
    };
    for (const Case& c : {Case{'h', 5, 50}, Case{'h', 500, 5000}, Case{'t', 5, 500}, Case{'t', 100, 10000},
                          Case{'s', 2, 2000}, Case{'x', 10, 10000}})
        EXPECT_EQ(guiderExposureMs(c.unit, c.value), c.ms) << c.unit << c.value;
}

// The flush starts the exposure and the frame is read once the exposure's
// milliseconds have passed on the program's clock; "Clear Camera" makes the
// flush read 50 rows instead of 2; binning reads 2 x 2 blocks.
TEST(GuiderFrame, FlushesWaitsOnTheClockAndReadsTheFrame)
{
    struct Case {
        char unit;
        int value;
        char clear, bin;
        int flushRows;
    };
    for (const Case& c : {Case{'h', 5, 'n', 'n', 2}, Case{'s', 2, 'y', 'n', 50}, Case{'t', 3, 'n', 'y', 2}}) {
        SCOPED_TRACE(testing::Message() << c.unit << c.value << " clear " << c.clear << " bin " << c.bin);
        SimulatedCamera s;
        Program& p = s.program();
        p.guider.guiderExposureUnit = c.unit;
        p.guider.guiderExposureValue = c.value;
        p.settings.guiderClearCamera = c.clear;
        p.settings.guiderBin2x2 = c.bin;
        ASSERT_TRUE(TakeGuiderFrame(p));
        EXPECT_TRUE(s.t.messages.messages.empty());
        const auto reads = guiderReads(*s.camera);
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_EQ(reads[0].height, c.flushRows);
        EXPECT_EQ(reads[1].height, H);
        EXPECT_EQ(reads[1].atMs - reads[0].atMs, std::uint32_t(guiderExposureMs(c.unit, c.value)));
        EXPECT_EQ(p.guider.GuiderExposureMs, guiderExposureMs(c.unit, c.value));

        const auto& truth = s.camera->guiderTruth();
        const int bin = c.bin == 'y' ? 2 : 1;
        const std::uint16_t* image = p.workspace.GuiderImage.data();
        for (int y = 0; y < H; y += 7)
            for (int x = 0; x < W; x += 3)
                ASSERT_EQ(image[y * W + x], truth[std::size_t((y / bin) * (W / bin) + x / bin)] << 8) << x << "," << y;
    }
}

// Each pixel loses its dark value, and a difference below 1 is 0 (never a
// wrapped-around bright pixel); the dark frame being taken is not darked.
TEST(GuiderFrame, DarkFrameIsTakenOffClampedAtZero)
{
    SimulatedCamera s;
    Program& p = s.program();
    std::mt19937 rng(3);
    std::uint16_t* dark = p.workspace.GuiderImage3.data();
    for (std::size_t i = 0; i < N; ++i)
        dark[i] = std::uint16_t(rng() % 12000);
    dark[0] = 400; // 300 below a dark of 400
    p.guider.applyGuiderDark = true;
    ASSERT_TRUE(TakeGuiderFrame(p));
    const auto& truth = s.camera->guiderTruth();
    const std::uint16_t* image = p.workspace.GuiderImage.data();
    for (std::size_t i = 0; i < N; ++i)
        ASSERT_EQ(image[i], std::max(0, (truth[i] << 8) - dark[i])) << i;

    p.guider.TakingGuiderDark = true;
    ASSERT_TRUE(TakeGuiderFrame(p));
    const auto& raw = s.camera->guiderTruth();
    for (std::size_t i = 0; i < N; i += 97)
        ASSERT_EQ(image[i], raw[i] << 8);

    // A dark brighter than everything leaves a frame in bin 0: no mode, no top.
    p.guider.TakingGuiderDark = false;
    std::fill(dark, dark + N, 65535);
    p.guider.GuiderModeBin = p.guider.GuiderTopBin = 9;
    ASSERT_TRUE(TakeGuiderFrame(p));
    EXPECT_TRUE(std::all_of(image, image + N, [](std::uint16_t v) { return v == 0; }));
    EXPECT_EQ(p.guider.GuiderModeBin, 0);
    EXPECT_EQ(p.guider.GuiderTopBin, 0);
}

TEST(GuiderFrame, HistogramFigures)
{
    GuiderState g;
    std::vector<std::uint16_t> image(N, 0);
    // Bins 3 and 7 tie on count (the lower wins the mode); bin 200 holds 6
    // pixels (the top), bin 250 only 5 (too few).
    std::fill_n(image.begin(), 1000, std::uint16_t(3 * 256 + 10));
    std::fill_n(image.begin() + 1000, 1000, std::uint16_t(7 * 256));
    std::fill_n(image.begin() + 2000, 6, std::uint16_t(200 * 256 + 255));
    std::fill_n(image.begin() + 2006, 5, std::uint16_t(250 * 256));
    guiderHistogramFigures(g, image.data());
    EXPECT_EQ(g.GuiderModeBin, 3);
    EXPECT_EQ(g.GuiderTopBin, 200);
}

// The reference median test, written plainly: sort the nine, take the
// middle one, the range from the smallest (no larger than 65000) to the largest.
std::vector<std::uint16_t> referenceMedian(const std::vector<std::uint16_t>& in)
{
    std::vector<std::uint16_t> out = in;
    for (int y = 1; y < H - 1; ++y)
        for (int x = 1; x < W - 1; ++x) {
            std::array<int, 9> v;
            int k = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    v[std::size_t(k++)] = in[std::size_t((y + dy) * W + x + dx)];
            std::sort(v.begin(), v.end());
            const int smallest = std::min(v[0], 65000), threshold = int((v[8] - smallest) * 0.6);
            const int pixel = in[std::size_t(y * W + x)];
            out[std::size_t(y * W + x)] = std::uint16_t(std::abs(v[4] - pixel) > threshold ? v[4] : pixel);
        }
    return out;
}

TEST(GuiderFrame, MedianTestReplacesAHotPixelAndLeavesAStar)
{
    TestProgram t;
    Workspace& ws = t.program.workspace;
    std::uint16_t* image = ws.GuiderImage.data();
    std::mt19937 rng(11);
    for (std::size_t i = 0; i < N; ++i)
        image[i] = std::uint16_t(1000 + rng() % 40);
    image[100 * W + 100] = 60000; // a hot pixel
    // A star: a Gaussian of peak 30000 and sigma 1.2 pixels centred on (300, 150).
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            image[(150 + dy) * W + 300 + dx] =
                std::uint16_t(1000 + 30000 * std::exp(-(dx * dx + dy * dy) / (2 * 1.2 * 1.2)));
    image[0] = 65000; // a corner and an edge pixel the filter has no neighbourhood for
    image[5 * W + W - 1] = 50000;
    // The sorted neighbourhoods of the random background and of everything
    // above, against the plain reference.
    std::vector<std::uint16_t> before(image, image + N);
    const std::vector<std::uint16_t> expected = referenceMedian(before);
    // ws.GuiderImage2 holds leftovers from an earlier frame: they never show.
    std::fill_n(ws.GuiderImage2.data(), N, std::uint16_t(12345));

    guiderMedianFilter(ws);
    EXPECT_LT(image[100 * W + 100], 1100);
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            ASSERT_EQ(image[(150 + dy) * W + 300 + dx], before[std::size_t((150 + dy) * W + 300 + dx)])
                << dx << "," << dy;
    EXPECT_EQ(image[0], 65000);
    EXPECT_EQ(image[5 * W + W - 1], 50000);
    for (std::size_t i = 0; i < N; ++i)
        ASSERT_EQ(image[i], expected[i]) << i % W << "," << i / W;
}

// With the median option the frame taken from the camera is the tested frame.
TEST(GuiderFrame, MedianOptionFiltersTheFrameTaken)
{
    SimulatedCamera s;
    Program& p = s.program();
    p.guider.guiderMedian = true;
    ASSERT_TRUE(TakeGuiderFrame(p));
    std::vector<std::uint16_t> raw(N);
    const auto& truth = s.camera->guiderTruth();
    for (std::size_t i = 0; i < N; ++i)
        raw[i] = std::uint16_t(truth[i] << 8);
    const std::vector<std::uint16_t> expected = referenceMedian(raw);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.workspace.GuiderImage.data()));
}

TEST(GuiderFrame, PictureIsTheStretchedFrameIn146078Bytes)
{
    SimulatedCamera s;
    Program& p = s.program();
    std::filesystem::create_directories(p.paths.root());
    ASSERT_TRUE(TakeGuiderFrame(p));
    for (bool stretch : {false, true}) {
        SCOPED_TRACE(stretch ? "stretched" : "plain");
        p.guider.guiderStretchOn = stretch;
        ASSERT_EQ(writeGuiderPicture(p), BitmapResult::Ok);
        EXPECT_EQ(std::filesystem::file_size(p.paths.guiderBitmap()), 146078u);
        const auto bitmap = readBitmapFile(p.paths.guiderBitmap());
        ASSERT_TRUE(bitmap);
        ASSERT_EQ(bitmap->width, W);
        ASSERT_EQ(bitmap->height, H);
        const std::uint16_t* image = p.workspace.GuiderImage.data();
        const auto mode = std::size_t(p.guider.GuiderModeBin);
        if (!stretch) {
            for (std::size_t i = 0; i < N; ++i)
                ASSERT_EQ(bitmap->indices[i], image[i] >> 8);
            continue;
        }
        // The background goes to black, the top bin to white, and the
        // picture keeps the order of the levels.
        for (std::size_t i = 0; i < N; ++i) {
            const int b = image[i] >> 8;
            if (b <= int(mode)) {
                ASSERT_EQ(bitmap->indices[i], 0) << i;
            }
            if (b >= p.guider.GuiderTopBin) {
                ASSERT_EQ(bitmap->indices[i], 255) << i;
            }
        }
        std::array<int, 256> shownFor{};
        shownFor.fill(-1);
        for (std::size_t i = 0; i < N; ++i)
            shownFor[image[i] >> 8] = bitmap->indices[i];
        for (int b = 1, last = 0; b < 256; ++b)
            if (shownFor[std::size_t(b)] >= 0) {
                EXPECT_GE(shownFor[std::size_t(b)], last) << b;
                last = shownFor[std::size_t(b)];
            }
    }
}

// With "Screen Auto-Stretch" on, a faint frame is shown bright; the frame itself is unchanged.
TEST(GuiderFrame, ScreenStretchShowsAFaintFrame)
{
    SimulatedCamera s;
    Program& p = s.program();
    std::filesystem::create_directories(p.paths.root());
    for (std::size_t i = 0; i < N; ++i)
        p.workspace.GuiderImage[i] = std::uint16_t(200 + i % 7 * 20 + (i % 997 == 0 ? 600 : 0));
    const std::vector<std::uint16_t> before(p.workspace.GuiderImage.data(), p.workspace.GuiderImage.data() + N);
    const auto brightest = [&] {
        EXPECT_EQ(writeGuiderPicture(p), BitmapResult::Ok);
        const auto bitmap = readBitmapFile(p.paths.guiderBitmap());
        EXPECT_TRUE(bitmap);
        return bitmap ? *std::max_element(bitmap->indices.begin(), bitmap->indices.begin() + N) : 0;
    };
    p.guider.guiderStretchOn = false;
    EXPECT_LE(brightest(), 3);
    p.workspace.ScreenStretch = true;
    EXPECT_GE(brightest(), 100);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), p.workspace.GuiderImage.data()));
}

TEST(GuiderFrame, PictureThatCannotBeWrittenIsReported)
{
    SimulatedCamera s;
    Program& p = s.program();
    std::filesystem::create_directories(p.paths.guiderBitmap()); // a directory in the file's place
    EXPECT_NE(writeGuiderPicture(p), BitmapResult::Ok);
}

// Picking: the box half-size comes from "Radius of Guide Star Mask"; a click
// closer to the edge than that is refused with message 2; otherwise three
// rounds of snapping land on the star.
TEST(GuiderFrame, SelectingAGuideStar)
{
    SimulatedCamera s;
    Program& p = s.program();
    p.settings.guideStarMaskRadius = 7;
    ASSERT_TRUE(TakeGuiderFrame(p));

    for (auto [x, y] : {std::pair{5, 100}, std::pair{100, 6}, std::pair{493, 100}, std::pair{100, 283}}) {
        s.t.messages.messages.clear();
        EXPECT_FALSE(SelectGuideStarAt(p, x, y)) << x << "," << y;
        ASSERT_EQ(s.t.messages.messages.size(), 1u);
        EXPECT_EQ(s.t.messages.messages[0].code, kMsgOutsideImage);
        EXPECT_FALSE(p.guider.guideStarSelected);
    }

    // The simulated sky's bright guider star lies at (250.3, 145.6).
    s.t.messages.messages.clear();
    ASSERT_TRUE(SelectGuideStarAt(p, 246, 149));
    EXPECT_EQ(p.measure.starBoxHalfSize, 7);
    EXPECT_TRUE(p.guider.guideStarSelected);
    EXPECT_NEAR(p.guider.guideStarX, 250, 1);
    EXPECT_NEAR(p.guider.guideStarY, 145, 1);
    ASSERT_EQ(s.t.messages.messages.size(), 1u);
    char text[64];
    std::snprintf(text, sizeof text, "x position = %5d\ny position = %5d", p.guider.guideStarX, p.guider.guideStarY);
    EXPECT_EQ(s.t.messages.messages[0].text, text);
}

// Without a position: the brightest star that is neither saturated nor near
// the edge, and never a lone hot pixel.
TEST(GuiderFrame, BrightestSuitableStar)
{
    TestProgram t;
    Program& p = t.program;
    p.settings.guideStarMaskRadius = 7;
    std::uint16_t* image = p.workspace.GuiderImage.data();
    std::fill(image, image + N, std::uint16_t(20 * 256));
    const auto star = [&](int cx, int cy, double peak) {
        for (int dy = -5; dy <= 5; ++dy)
            for (int dx = -5; dx <= 5; ++dx)
                image[(cy + dy) * W + cx + dx] = std::uint16_t(
                    std::min(65280.0, image[(cy + dy) * W + cx + dx] + peak * std::exp(-(dx * dx + dy * dy) / 4.0)));
    };
    star(120, 200, 20000);        // the one to choose
    star(400, 100, 12000);        // fainter
    star(15, 150, 40000);         // brighter, too near the edge
    star(300, 60, 80000);         // brighter, saturated
    image[200 * W + 250] = 65280; // a hot pixel
    ASSERT_TRUE(SelectBrightestGuideStar(p));
    EXPECT_NEAR(p.guider.guideStarX, 120, 1);
    EXPECT_NEAR(p.guider.guideStarY, 200, 1);

    std::fill(image, image + N, std::uint16_t(20 * 256));
    image[200 * W + 250] = 65280;
    t.messages.messages.clear();
    p.guider.guideStarSelected = false;
    EXPECT_FALSE(SelectBrightestGuideStar(p));
    EXPECT_FALSE(p.guider.guideStarSelected);
    ASSERT_EQ(t.messages.messages.size(), 1u);
    EXPECT_EQ(t.messages.messages[0].code, kMsgNoSuitableGuideStar);
}

} // namespace
} // namespace kor::test
