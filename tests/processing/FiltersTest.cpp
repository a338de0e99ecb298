#include "processing/Filters.h"
#include "processing/ProcessingFixtures.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace kor {
namespace {

struct TestBench {
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    int redisplays = 0;
    explicit TestBench(bool binned = true, unsigned seed = 1, bool labelled = false)
    {
        ws.BinnedMode = binned;
        ws.SetGeometry();
        t.program.setRedisplay([this] { ++redisplays; });
        test::fillSeededImage(ws, seed);
        if (labelled)
            test::stampLabel(ws);
    }
    void restore(const std::vector<std::uint16_t>& image)
    {
        std::copy(image.begin(), image.end(), ws.CurrentImage.data());
    }
};

// Runs `filter` once with each form of the pixel loops, each time on the same
// starting image, and compares every row of the result with `expected`.
void expectEachLoopForm(TestBench& b, const std::vector<std::uint16_t>& expected, const std::function<void()>& filter)
{
    const auto before = test::snapshot(b.ws);
    test::forEachLoopForm([&] {
        b.restore(before);
        filter();
        test::expectImageEqual(expected, b.ws);
    });
}

int clampLikeTheFilters(long v)
{
    return v >= 65281 ? 65535 : v < 0 ? 0 : int(v);
}

// The six kernels as the Filters menu defines them: weights row by row from
// the top left, the divisor and the history line.
struct KernelCase {
    KernelId id;
    int radius;
    std::vector<int> weights;
    int divisor;
    std::string history;
};

std::vector<int> allMinusOneCentre25()
{
    std::vector<int> w(25, -1);
    w[12] = 25;
    return w;
}

const std::vector<KernelCase>& kernelTable()
{
    static const std::vector<KernelCase> table{
        {KernelId::LowPass, 1, {1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, "Lowpass Smoother Filter"},
        {KernelId::Gaussian,
         2,
         {0, 1, 2, 1, 0, 1, 4, 8, 4, 1, 2, 8, 16, 8, 2, 1, 4, 8, 4, 1, 0, 1, 2, 1, 0},
         80,
         "Gaussian Filter"},
        {KernelId::HighPassLowPower, 1, {0, -1, 0, -1, 5, -1, 0, -1, 0}, 1, "High Pass Low Power Filter"},
        {KernelId::HighPassHighPower, 2, allMinusOneCentre25(), 1, "High Pass High Power Filter"},
        {KernelId::SmootherSharper,
         2,
         {0, -1, -1, -1, 0, -1, 1, 1, 1, -1, -1, 1, 5, 1, -1, -1, 1, 1, 1, -1, 0, -1, -1, -1, 0},
         1,
         "Smoother/Sharper Filter"},
        {KernelId::BasRelief,
         2,
         {0, 0, -1, 0, 0, 0, -1, -1, -1, 0, -1, -1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0, 0},
         1,
         "Bas Relief Filter"},
    };
    return table;
}

// Plain references, written straight from the arithmetic. Each reads the
// image as it is before the filter and returns the whole expected image.

int firstFilteredRow(const Workspace& ws, int radius)
{
    return radius + (ws.hasLabelBand() ? kLabelBandRows : 0);
}

std::vector<std::uint16_t> referenceKernel(const Workspace& ws, const KernelCase& k)
{
    const int w = ws.ImageWidth, h = ws.ImageHeight, r = k.radius, side = 2 * r + 1;
    const std::uint16_t* in = ws.CurrentImage.data();
    std::vector<std::uint16_t> out = test::snapshot(ws);
    for (int y = firstFilteredRow(ws, r); y <= h - r - 1; ++y)
        for (int x = r; x <= w - r - 1; ++x) {
            long sum = 0;
            for (int j = 0; j < side; ++j)
                for (int i = 0; i < side; ++i)
                    sum += long(k.weights[std::size_t(j * side + i)]) * in[std::size_t(y + j - r) * w + x + i - r];
            out[std::size_t(y) * w + x] = std::uint16_t(clampLikeTheFilters(sum / k.divisor));
        }
    return out;
}

// The window sum of each row starts at column r and slides one column right
// per pixel; the last column before the border is left alone.
std::vector<std::uint16_t> referenceUnsharp(const Workspace& ws, int r, int k)
{
    const int w = ws.ImageWidth, h = ws.ImageHeight;
    const std::uint16_t* in = ws.CurrentImage.data();
    const auto column = [&](int y, int x) {
        long s = 0;
        for (int j = -r; j <= r; ++j)
            s += in[std::size_t(y + j) * w + x];
        return s;
    };
    std::vector<std::uint16_t> out = test::snapshot(ws);
    for (int y = firstFilteredRow(ws, r); y <= h - r - 1; ++y) {
        long s = 0;
        for (int x = 0; x <= 2 * r; ++x)
            s += column(y, x);
        for (int x = r; x <= w - r - 2; ++x) {
            const long m = s / ((2 * r + 1) * (2 * r + 1));
            const long v = in[std::size_t(y) * w + x];
            out[std::size_t(y) * w + x] = std::uint16_t(clampLikeTheFilters(v + (v - m) * k));
            s += column(y, x + r + 1) - column(y, x - r);
        }
    }
    return out;
}

// The median of an odd window is its (N / 2 + 1)-th largest value; the range
// counts from the smallest value or 65000, whichever is lower.
std::vector<std::uint16_t> referenceMedian(const Workspace& ws, int r, int q)
{
    const int w = ws.ImageWidth, h = ws.ImageHeight;
    const std::uint16_t* in = ws.CurrentImage.data();
    std::vector<std::uint16_t> out = test::snapshot(ws);
    std::array<int, 49> window;
    const int n = (2 * r + 1) * (2 * r + 1);
    for (int y = firstFilteredRow(ws, r); y <= h - r - 1; ++y)
        for (int x = r; x <= w - r - 1; ++x) {
            int count = 0, low = 65000, high = 0;
            for (int j = -r; j <= r; ++j)
                for (int i = -r; i <= r; ++i) {
                    const int value = in[std::size_t(y + j) * w + x + i];
                    low = std::min(low, value);
                    high = std::max(high, value);
                    window[std::size_t(count++)] = value;
                }
            std::nth_element(window.data(), window.data() + n / 2, window.data() + n);
            const int median = window[std::size_t(n / 2)];
            const int v = in[std::size_t(y) * w + x];
            if ((high - low) * q / 10 < std::abs(median - v))
                out[std::size_t(y) * w + x] = std::uint16_t(median);
        }
    return out;
}

// Levels from the four 40 x 40 boxes (the most common value / 16, the lowest
// such on ties; the lower boxes ignore 0 .. 15 and read 1 when nothing else is
// there), then g per pixel from the corner offsets.
std::vector<std::uint16_t> referenceGradient(const Workspace& ws)
{
    const int w = ws.ImageWidth, h = ws.ImageHeight;
    const std::uint16_t* in = ws.CurrentImage.data();
    const auto level = [&](int top, int left, bool ignoreZero) {
        std::vector<int> bins;
        for (int y = top; y < top + 40; ++y)
            for (int x = left; x < left + 40; ++x)
                if (in[std::size_t(y) * w + x] / 16 != 0 || !ignoreZero)
                    bins.push_back(in[std::size_t(y) * w + x] / 16);
        if (bins.empty())
            return 1;
        std::sort(bins.begin(), bins.end());
        int best = bins[0];
        std::ptrdiff_t bestRun = 0;
        for (auto run = bins.begin(); run != bins.end();) {
            const auto end = std::upper_bound(run, bins.end(), *run);
            if (end - run > bestRun) {
                best = *run;
                bestRun = end - run;
            }
            run = end;
        }
        return best;
    };
    const int la = level(10, 20, false), lb = level(10, 600, false), lc = level(450, 20, true),
              ld = level(450, 600, true);
    const int m = std::min({la, lb, lc, ld});
    const double a = (la - m) * 16, b = (lb - m) * 16, c = (lc - m) * 16, d = (ld - m) * 16;
    const double n = double(ws.PixelCount);
    std::vector<std::uint16_t> out = test::snapshot(ws);
    for (int y = ws.hasLabelBand() ? 10 : 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double g = double((h - y) * (w - x)) / n * a + double((h - y) * x) / n * b +
                             double((w - x) * y) / n * c + double(x * y) / n * d;
            std::uint16_t& v = out[std::size_t(y) * w + x];
            v = v > g ? std::uint16_t(v - int(g)) : 0;
        }
    return out;
}

TEST(Kernels, EveryKernelMatchesThePlainConvolution)
{
    for (const KernelCase& k : kernelTable()) {
        for (bool labelled : {false, true}) {
            SCOPED_TRACE(k.history + (labelled ? " labelled" : ""));
            TestBench b(true, 10 + unsigned(k.id), labelled);
            expectEachLoopForm(b, referenceKernel(b.ws, k), [&] { kernelFilter(b.t.program, k.id); });
            EXPECT_EQ(b.ws.historyLineCount(), test::kLoopForms);
            EXPECT_EQ(b.ws.HistoryLines[0], k.history);
            EXPECT_EQ(b.redisplays, test::kLoopForms);
            EXPECT_EQ(b.t.progress.captions, std::vector<std::string>(test::kLoopForms, "FILTER PROGRESS"));
        }
    }
}

TEST(Kernels, FullFrameProgressAndUndo)
{
    TestBench b(false, 4);
    const auto before = test::snapshot(b.ws);
    const auto expected = referenceKernel(b.ws, kernelTable()[1]);
    kernelFilter(b.t.program, KernelId::Gaussian);
    test::expectImageEqual(expected, b.ws);
    // The bar moves with the rows done (how many steps the calling thread
    // reports depends on the split) and is full at the end.
    ASSERT_FALSE(b.t.progress.positions.empty());
    EXPECT_TRUE(std::is_sorted(b.t.progress.positions.begin(), b.t.progress.positions.end()));
    EXPECT_EQ(b.t.progress.positions.back(), 256);
    EXPECT_FALSE(b.t.progress.active);
    b.t.program.undoLastFilter();
    EXPECT_EQ(test::snapshot(b.ws), before);
    EXPECT_EQ(b.ws.historyLineCount(), 0);
}

TEST(Kernels, ClampingAtTheTop)
{
    // High pass, low power on a lone pixel: 5 v.
    for (auto [centre, expected] : {std::pair{13058, 65535}, std::pair{13056, 65280}, std::pair{13200, 65535}}) {
        test::forEachLoopForm([&, centre = centre, expected = expected] {
            TestBench b(true, 1);
            std::fill_n(b.ws.CurrentImage.data(), b.ws.PixelCount, 0);
            b.ws.CurrentImage[std::size_t(100) * b.ws.ImageWidth + 100] = std::uint16_t(centre);
            kernelFilter(b.t.program, KernelId::HighPassLowPower);
            EXPECT_EQ(b.ws.CurrentImage[std::size_t(100) * b.ws.ImageWidth + 100], expected) << centre;
            EXPECT_EQ(b.ws.CurrentImage[std::size_t(100) * b.ws.ImageWidth + 101], 0); // -v clamps to 0
        });
    }
}

TEST(UnsharpMask, MatchesThePlainWindowMean)
{
    for (auto [r, k, labelled] :
         {std::tuple{1, 1, false}, std::tuple{3, 1, false}, std::tuple{3, 7, true}, std::tuple{7, 4, false}}) {
        SCOPED_TRACE(testing::Message() << "r " << r << " k " << k);
        TestBench b(true, 20 + r, labelled);
        expectEachLoopForm(b, referenceUnsharp(b.ws, r, k), [&] { UnsharpMask(b.t.program, r, k, true); });
        EXPECT_EQ(b.ws.HistoryLines[0], "Unsharp Mask : rad " + std::to_string(r) + " ,power " + std::to_string(k));
        EXPECT_EQ(b.t.progress.captions, std::vector<std::string>(test::kLoopForms, "UNSHARP MASK PROGRESS"));
        EXPECT_EQ(b.redisplays, test::kLoopForms);
    }
}

TEST(UnsharpMask, AllWhiteStaysWhite)
{
    test::forEachLoopForm([] {
        TestBench b(true, 1);
        std::fill_n(b.ws.CurrentImage.data(), b.ws.PixelCount, 65535);
        UnsharpMask(b.t.program, 7, 7, false);
        EXPECT_TRUE(std::all_of(b.ws.CurrentImage.data(), b.ws.CurrentImage.data() + b.ws.PixelCount,
                                [](std::uint16_t v) { return v == 65535; }));
        EXPECT_EQ(b.redisplays, 0);
    });
}

TEST(Median, MatchesTheConditionalMedian)
{
    for (auto [r, q, labelled] : {std::tuple{1, 6, false}, std::tuple{1, 1, true}, std::tuple{2, 6, false},
                                  std::tuple{2, 2, false}, std::tuple{3, 6, true}, std::tuple{3, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "r " << r << " q " << q);
        TestBench b(true, 30 + r, labelled);
        const auto expected = referenceMedian(b.ws, r, q);
        ASSERT_NE(expected, test::snapshot(b.ws)); // the image has outliers to replace
        expectEachLoopForm(b, expected, [&] { MedianFilter(b.t.program, r, q); });
        char text[40];
        std::snprintf(text, sizeof text, "Median Filter : rad %d ,power %1.1f", r, q / 10.0);
        EXPECT_EQ(b.ws.HistoryLines[0], text);
        EXPECT_EQ(b.t.progress.captions, std::vector<std::string>(test::kLoopForms, "MEDIAN FILTER PROGRESS"));
    }
}

TEST(Median, FullPowerNeverReplaces)
{
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        TestBench b(true, 40);
        expectEachLoopForm(b, test::snapshot(b.ws), [&] { MedianFilter(b.t.program, r, 10); });
    }
}

// Fills a 40 x 40 sample box, its rows from `top` in bands of one value each.
void fillBox(Workspace& ws, int top, int left, const std::vector<std::pair<int, std::uint16_t>>& rowsAndValues)
{
    int y = top;
    for (const auto& [rows, value] : rowsAndValues)
        for (int end = y + rows; y < end; ++y)
            std::fill_n(ws.CurrentImage.data() + std::size_t(y) * ws.ImageWidth + left, 40, value);
    ASSERT_EQ(y, top + 40);
}

TEST(Gradient, RemovesTheMeasuredGradient)
{
    for (bool binned : {true, false}) {
        SCOPED_TRACE(binned ? "binned" : "full frame");
        TestBench b(binned, 50);
        // Distinct levels in the four boxes: 3000, 1500, 800 and 0 (box D then reads 1).
        fillBox(b.ws, 10, 20, {{40, 3000}});
        fillBox(b.ws, 10, 600, {{40, 1500}});
        fillBox(b.ws, 450, 20, {{40, 800}});
        fillBox(b.ws, 450, 600, {{40, 0}});
        const auto expected = referenceGradient(b.ws);
        GradientFilter(b.t.program);
        test::expectImageEqual(expected, b.ws);
        EXPECT_EQ(b.ws.HistoryLines[0], "Gradient Filter");
        b.t.program.undoLastFilter();
        EXPECT_EQ(b.ws.CurrentImage[std::size_t(10) * b.ws.ImageWidth + 20], 3000);
    }
}

TEST(Gradient, BoxLevelsWorkedByHand)
{
    TestBench b(true, 51);
    Workspace& ws = b.ws;
    // Box A: half 1600 (bin 100), half 1625 (bin 101); the tie goes to bin 100.
    fillBox(ws, 10, 20, {{20, 1600}, {20, 1625}});
    // Box B: mostly 0, which counts in the upper boxes: level 0.
    fillBox(ws, 10, 600, {{30, 0}, {10, 47}});
    // Box C: mostly 0, which the lower boxes pass over: level 10 (value 160).
    fillBox(ws, 450, 20, {{30, 0}, {10, 160}});
    // Box D: nothing but 0: level 1.
    fillBox(ws, 450, 600, {{40, 0}});
    // So m = 0 and a, b, c, d = 1600, 0, 160, 16. With W = 1950, H = 1308, N = 2,550,600:
    struct Pixel {
        int x, y;
        std::uint16_t before, after;
    };
    // g = ((H - y)(W - x) a + (H - y) x b + (W - x) y c + x y d) / N.
    const Pixel pixels[] = {
        {0, 0, 1600, 0},         // g = a = 1600: not exceeded
        {0, 1, 1600, 2},         // g = 1307/1308 a + 1/1308 c = 1598.90
        {1, 0, 5000, 3401},      // g = 1949/1950 a = 1599.18
        {1949, 0, 300, 300},     // g = a / 1950 = 0.82
        {0, 1307, 300, 139},     // g = a / 1308 + 1307/1308 c = 161.10
        {1949, 1307, 1000, 984}, // g = (a + 1307 c + 1949 x 1307 d) / N = 16.06
        {975, 654, 1000, 556},   // g = (a + c + d) / 4 = 444
    };
    for (const Pixel& p : pixels)
        ws.CurrentImage[std::size_t(p.y) * ws.ImageWidth + p.x] = p.before;
    GradientFilter(b.t.program);
    for (const Pixel& p : pixels)
        EXPECT_EQ(ws.CurrentImage[std::size_t(p.y) * ws.ImageWidth + p.x], p.after) << p.x << ", " << p.y;
}

// A full frame: there the planes end where the image ends, so a loop that
// reads past the last row leaves the plane, which the address sanitizer sees.
TEST(Filters, EveryFilterOnAFullFrame)
{
    TestBench b(false, 70);
    struct Case {
        std::string name;
        std::function<std::vector<std::uint16_t>(const Workspace&)> reference;
        std::function<void(Program&)> filter;
    };
    std::vector<Case> cases;
    for (const KernelCase& k : kernelTable())
        cases.push_back({k.history, [&k](const Workspace& ws) { return referenceKernel(ws, k); },
                         [&k](Program& p) { kernelFilter(p, k.id); }});
    cases.push_back({"unsharp mask r 7", [](const Workspace& ws) { return referenceUnsharp(ws, 7, 3); },
                     [](Program& p) { UnsharpMask(p, 7, 3, false); }});
    // The radius-1 loop and the widest reach of the larger windows' loop (radius 2
    // runs the same loop, checked on binned images).
    for (int r : {1, 3})
        cases.push_back({"median r " + std::to_string(r),
                         [r](const Workspace& ws) { return referenceMedian(ws, r, 3); },
                         [r](Program& p) { MedianFilter(p, r, 3); }});
    cases.push_back({"gradient", referenceGradient, GradientFilter});
    const auto image = test::snapshot(b.ws);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.restore(image);
        expectEachLoopForm(b, c.reference(b.ws), [&] { c.filter(b.t.program); });
    }
}

TEST(MirrorFlip, ReverseRowsAndColumnsBelowTheLabel)
{
    for (bool labelled : {false, true}) {
        TestBench b(true, 60, labelled);
        b.ws.ColourImage = true;
        for (int c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < b.ws.PixelCount; ++i)
                b.ws.ColourPlanes[c][i] = std::uint16_t(i * (c + 3));
        const auto before = test::snapshot(b.ws);
        const int w = b.ws.ImageWidth, h = b.ws.ImageHeight, first = labelled ? 10 : 0;
        b.ws.AppendHistory("kept");

        MirrorImage(b.t.program);
        for (int y : {0, 9, 10, h - 1})
            for (int x : {0, 1, w - 1}) {
                const int sx = y >= first ? w - 1 - x : x;
                EXPECT_EQ(b.ws.CurrentImage[std::size_t(y) * w + x], before[std::size_t(y) * w + sx]);
                EXPECT_EQ(b.ws.ColourPlanes[1][std::size_t(y) * w + x], std::uint16_t((std::size_t(y) * w + sx) * 4));
                EXPECT_EQ(b.ws.ColourBase[1][std::size_t(y) * w + x], b.ws.ColourPlanes[1][std::size_t(y) * w + x]);
            }
        MirrorImage(b.t.program);
        EXPECT_EQ(test::snapshot(b.ws), before);

        FlipImage(b.t.program);
        for (int y : {0, 9, 10, 11, h / 2, h - 1}) {
            const int sy = y >= first ? first + h - 1 - y : y;
            EXPECT_EQ(b.ws.CurrentImage[std::size_t(y) * w + 3], before[std::size_t(sy) * w + 3]) << y;
            EXPECT_EQ(b.ws.ColourPlanes[2][std::size_t(y) * w + 3], std::uint16_t((std::size_t(sy) * w + 3) * 5));
        }
        FlipImage(b.t.program);
        EXPECT_EQ(test::snapshot(b.ws), before);
        EXPECT_EQ(b.ws.historyLineCount(), 1);
        EXPECT_EQ(b.redisplays, 4);
    }
}

} // namespace
} // namespace kor
