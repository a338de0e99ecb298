#include "camera/SlewAndSum.h"

#include "camera/Exposure.h"
#include "measure/Centroid.h"
#include "processing/ProcessingFixtures.h"
#include "sim/SimRig.h"
#include "support/SimulatedCamera.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <tuple>
#include <vector>

namespace kor {
namespace {

// --- The shifted addition against a plain reference. ---

TEST(SlewAndSumAdd, MatchesThePlainSumForEveryShiftDirection)
{
    constexpr int w = 37, h = 23;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(0, 65535);
    struct Case {
        int sx, sy;
        DividedPlane divided;
        int divisor;
    };
    const Case cases[] = {
        {0, 0, DividedPlane::None, 1},     {3, 2, DividedPlane::None, 1},       {-4, 5, DividedPlane::None, 1},
        {2, -3, DividedPlane::None, 1},    {-1, -1, DividedPlane::None, 1},     {0, 7, DividedPlane::Unshifted, 3},
        {5, -2, DividedPlane::Shifted, 5}, {-6, 0, DividedPlane::Unshifted, 4}, {40, 0, DividedPlane::None, 1},
        {0, -23, DividedPlane::None, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.sx << ", " << c.sy << " divisor " << c.divisor);
        test::forEachLoopForm([&] {
            std::vector<std::uint16_t> u(w * h), s(w * h);
            for (auto* plane : {&u, &s})
                for (auto& v : *plane)
                    v = std::uint16_t(any(rng) % 3 == 0 ? 65535 - any(rng) % 50 : any(rng));
            std::vector<std::uint16_t> expected = u;
            for (int i = 0; i < h; ++i)
                for (int j = 0; j < w; ++j) {
                    const int si = i + c.sy, sj = j + c.sx;
                    if (si <= 0 || si >= h || sj <= 0 || sj >= w)
                        continue;
                    unsigned a = u[i * w + j], b = s[si * w + sj];
                    if (c.divided == DividedPlane::Unshifted)
                        a /= unsigned(c.divisor);
                    if (c.divided == DividedPlane::Shifted)
                        b /= unsigned(c.divisor);
                    expected[i * w + j] = std::uint16_t(std::min(a + b, 65535u));
                }
            addShifted(u.data(), s.data(), w, h, c.sx, c.sy, c.divided, c.divisor);
            EXPECT_EQ(u, expected);
            EXPECT_EQ(s, expected) << "both planes hold the result";
        });
    }
}

// --- The two methods on drawn frames. ---

constexpr std::uint16_t kBackground = 1000;

struct Star {
    int x, y;
    int peak;
};

// A binned frame of background with round stars, drawn into CurrentImage.
void drawFrame(Workspace& ws, const std::vector<Star>& stars, std::uint16_t background = kBackground)
{
    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, background);
    for (const Star& s : stars)
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const double v = s.peak * std::exp(-(dx * dx + dy * dy) / (2.0 * 1.5 * 1.5));
                auto& p = ws.CurrentImage[std::size_t(s.y + dy) * ws.ImageWidth + s.x + dx];
                p = std::uint16_t(std::min(65535.0, p + std::round(v)));
            }
}

std::uint16_t pixel(const Plane& plane, const Workspace& ws, int x, int y)
{
    return plane[std::size_t(y) * ws.ImageWidth + x];
}

struct SlewFixture : testing::Test {
    test::TestProgram t;
    Program& program = t.program;
    Workspace& ws = t.program.workspace;
    ExposureState& e = t.program.exposure;

    void SetUp() override
    {
        ws.BinnedMode = true;
        ws.SetGeometry();
        e.SeriesLength = 3;
        // The picked guide star, near where the series finds it.
        program.measure.mainSlot = {401, 299, 0, 0};
    }

    StackResult frame(const std::vector<Star>& stars, bool alternative = false)
    {
        drawFrame(ws, stars);
        return SlewAndSum(program, alternative);
    }
};

TEST_F(SlewFixture, StarMethodSumsTheFramesAlignedOnTheLastOne)
{
    // A bright star to follow and a near-saturated one, drifting by (+3, -2) then (+1, +4).
    const auto stars = [](int dx, int dy) {
        return std::vector<Star>{{400 + dx, 300 + dy, 9000}, {700 + dx, 500 + dy, 40000}};
    };
    ASSERT_EQ(frame(stars(0, 0)), StackResult::Added);
    ASSERT_EQ(frame(stars(3, -2)), StackResult::Added);
    ASSERT_EQ(frame(stars(4, 2)), StackResult::Added);
    EXPECT_EQ(program.measure.mainSlot.x, 404);
    EXPECT_EQ(program.measure.mainSlot.y, 302);
    EXPECT_EQ(pixel(ws.CurrentImage, ws, 404, 302), 3 * (kBackground + 9000));
    EXPECT_EQ(pixel(ws.CurrentImage, ws, 704, 502), 65535) << "sums saturate";
    EXPECT_EQ(pixel(ws.CurrentImage, ws, 1000, 1000), 3 * kBackground);
    // Pixels of the last frame whose partner in the sum is not strictly
    // inside (column 0 or row 0 and beyond) keep the frame's value.
    EXPECT_EQ(pixel(ws.CurrentImage, ws, 1, 600), kBackground);
    EXPECT_EQ(pixel(ws.CurrentImage, ws, 600, 4), kBackground);
    EXPECT_EQ(pixel(ws.CurrentImage, ws, 600, 5), 3 * kBackground);
    EXPECT_EQ(pixel(ws.CurrentImage, ws, 2, 600), 2 * kBackground) << "no partner in the second frame's step";
    EXPECT_TRUE(std::equal(ws.CurrentImage.data(), ws.CurrentImage.data() + ws.PixelCount, ws.WorkImage.data()));
}

TEST_F(SlewFixture, AveragedFramesContributeAThirdEach)
{
    e.AverageExposures = true;
    ASSERT_EQ(frame({{400, 300, 8000}}), StackResult::Added);
    ASSERT_EQ(frame({{402, 301, 8000}}), StackResult::Added);
    ASSERT_EQ(frame({{401, 303, 8000}}), StackResult::Added);
    EXPECT_EQ(pixel(ws.CurrentImage, ws, 401, 303), 3 * ((kBackground + 8000) / 3));
    EXPECT_EQ(pixel(ws.CurrentImage, ws, 900, 900), 3 * (kBackground / 3));
}

TEST_F(SlewFixture, StarWhosePeakLeavesItsBandIsLost)
{
    // The first peak is 6000: 18000 is still the star, 18001 is not.
    ASSERT_EQ(frame({{400, 300, 5000}}), StackResult::Added);
    ASSERT_EQ(frame({{400, 300, 17000}}), StackResult::Added);
    const std::vector<std::uint16_t> sum(ws.WorkImage.data(), ws.WorkImage.data() + ws.PixelCount);
    EXPECT_EQ(frame({{401, 300, 17001}}), StackResult::Lost);
    EXPECT_TRUE(std::equal(sum.begin(), sum.end(), ws.CurrentImage.data())) << "the sum so far is the image";
    // Too faint: below 0.3 x 6000.
    EXPECT_EQ(frame({{400, 300, 700}}), StackResult::Lost);
}

TEST_F(SlewFixture, SeriesWithoutAStarToFollowCannotBeStacked)
{
    program.measure.mainSlot = {0, 0, 0, 0}; // nothing picked: the box leaves the image
    EXPECT_EQ(frame({{400, 300, 9000}}), StackResult::NoStar);
    EXPECT_FALSE(e.slewAndSumState.haveStar);
}

TEST_F(SlewFixture, ProfileMethodFindsTheShiftAndSumsInTheFirstFramesPlace)
{
    // Stars inside the region (rows 100-199, columns 200-299 at top 0), moved
    // by (+3, -2) in the second frame and by a further (-1, +1) in the third.
    const auto stars = [](int dx, int dy) {
        return std::vector<Star>{{230 + dx, 130 + dy, 20000}, {270 + dx, 170 + dy, 12000}, {250 + dx, 115 + dy, 6000}};
    };
    ASSERT_EQ(frame(stars(0, 0), true), StackResult::Added);
    EXPECT_EQ(e.slewAndSumState.top, 0);
    ASSERT_EQ(frame(stars(3, -2), true), StackResult::Added);
    EXPECT_EQ(e.slewAndSumState.offX, 3);
    EXPECT_EQ(e.slewAndSumState.offY, -2);
    ASSERT_EQ(frame(stars(2, -1), true), StackResult::Added);
    EXPECT_EQ(e.slewAndSumState.offX, 2);
    EXPECT_EQ(e.slewAndSumState.offY, -1);
    EXPECT_EQ(pixel(ws.CurrentImage, ws, 230, 130), 3 * (kBackground + 20000));
    EXPECT_EQ(pixel(ws.CurrentImage, ws, 270, 170), 3 * (kBackground + 12000));
    EXPECT_TRUE(std::equal(ws.CurrentImage.data(), ws.CurrentImage.data() + ws.PixelCount, ws.WorkImage.data()));
}

TEST_F(SlewFixture, ProfileMethodRegionAndLostPattern)
{
    // Nothing of 400 x the background bin in rows 100-219: no region.
    EXPECT_EQ(frame({{250, 225, 60000}}, true), StackResult::NoStar);
    // A star in rows 210-219 moves the region's top to 20.
    e.slewAndSumState = {};
    ASSERT_EQ(frame({{250, 215, 20000}}, true), StackResult::Added);
    EXPECT_EQ(e.slewAndSumState.top, 20);
    // A faint star reaches 400 x the background bin (1200) but not the
    // profiles' threshold (1792): with nothing in either frame's profiles
    // the pattern is lost.
    e.slewAndSumState = {};
    ASSERT_EQ(frame({{250, 150, 500}}, true), StackResult::Added);
    const std::vector<std::uint16_t> sum(ws.WorkImage.data(), ws.WorkImage.data() + ws.PixelCount);
    EXPECT_EQ(frame({{250, 150, 500}}, true), StackResult::Lost);
    EXPECT_TRUE(std::equal(sum.begin(), sum.end(), ws.CurrentImage.data())) << "the sum so far is the image";
}

// --- A series on the simulated camera whose mount drifts between frames. ---

// A star as measured on a plane: integrated brightness above the local
// background and the full width at half maximum, from the area above half
// of the peak.
struct StarFigures {
    double flux = 0, fwhm = 0;
};

StarFigures measureStar(const Workspace& ws, int x, int y)
{
    constexpr int kBox = 15, kAperture = 7;
    std::vector<std::uint16_t> around;
    for (int dy = -kBox; dy <= kBox; ++dy)
        for (int dx = -kBox; dx <= kBox; ++dx)
            around.push_back(pixel(ws.CurrentImage, ws, x + dx, y + dy));
    std::nth_element(around.begin(), around.begin() + long(around.size() / 2), around.end());
    const double background = around[around.size() / 2];
    double peak = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            peak = std::max<double>(peak, pixel(ws.CurrentImage, ws, x + dx, y + dy));
    StarFigures f;
    int above = 0;
    for (int dy = -kAperture; dy <= kAperture; ++dy)
        for (int dx = -kAperture; dx <= kAperture; ++dx) {
            if (dx * dx + dy * dy > kAperture * kAperture)
                continue;
            const double v = pixel(ws.CurrentImage, ws, x + dx, y + dy) - background;
            f.flux += v;
            above += v > (peak - background) / 2;
        }
    f.fwhm = 2 * std::sqrt(above / 3.14159265);
    return f;
}

// The brightest pixel within `r` of (x, y).
std::pair<int, int> brightestNear(const Workspace& ws, int x, int y, int r)
{
    std::pair<int, int> best{x, y};
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (pixel(ws.CurrentImage, ws, x + dx, y + dy) > pixel(ws.CurrentImage, ws, best.first, best.second))
                best = {x + dx, y + dy};
    return best;
}

// Isolated, unsaturated stars of a frame: local maxima well above the
// background whose peak leaves room for five frames to be added.
std::vector<std::pair<int, int>> pickStars(const Workspace& ws, std::size_t count)
{
    const int w = ws.ImageWidth, h = ws.ImageHeight, margin = 40;
    std::vector<std::tuple<int, int, int>> peaks;
    for (int y = margin; y < h - margin; ++y)
        for (int x = margin; x < w - margin; ++x) {
            const int v = pixel(ws.CurrentImage, ws, x, y);
            if (v < 1500 || v > 10000 || brightestNear(ws, x, y, 6) != std::pair{x, y})
                continue;
            peaks.emplace_back(v, x, y);
        }
    std::sort(peaks.rbegin(), peaks.rend());
    std::vector<std::pair<int, int>> stars;
    for (const auto& [v, x, y] : peaks) {
        const bool crowded = std::any_of(stars.begin(), stars.end(), [&](auto s) {
            return std::abs(s.first - x) < 30 && std::abs(s.second - y) < 30;
        });
        if (!crowded && measureStar(ws, x, y).flux > 0)
            stars.emplace_back(x, y);
        if (stars.size() == count)
            break;
    }
    return stars;
}

struct DriftingMount : test::SimulatedCamera {
    sim::SimMount mount{t.clock, driftOf(2.0, 1.5)};
    sim::SimRig rig{*camera, mount};

    static sim::SimMountConfig driftOf(double ra, double dec)
    {
        sim::SimMountConfig c;
        c.driftRaArcsecPerSecond = ra;
        c.driftDecArcsecPerSecond = dec;
        return c;
    }

    DriftingMount()
    {
        std::filesystem::create_directories(t.dir.path());
        // Stars wide enough to measure their width on the binned picture.
        camera->sky.config.seeingFwhmPixels = 7;
        t.program.workspace.ExposureMode = 3; // binned 2 x 2, mono
    }

    void take(int count, bool average)
    {
        TakeExposure(t.program, [&](Program& p) {
            p.exposure.ExposureUnit = 's';
            p.exposure.ExposureValue = 1;
            p.exposure.ExposureCount = std::int16_t(count);
            p.exposure.AverageExposures = average;
            return PanelResult::TakePhoto;
        });
    }
};

TEST(SlewAndSumOnTheSimulator, FiveDriftingFramesStackIntoSharpStarsFiveTimesAsBright)
{
    for (const bool average : {false, true}) {
        SCOPED_TRACE(average ? "averaged" : "summed");
        DriftingMount s;
        Workspace& ws = s.program().workspace;
        s.take(1, false);
        ASSERT_TRUE(s.t.messages.messages.empty()) << s.t.messages.messages.front().text;
        const auto stars = pickStars(ws, 6);
        ASSERT_GE(stars.size(), 4u);
        std::vector<StarFigures> single;
        for (auto [x, y] : stars)
            single.push_back(measureStar(ws, x, y));
        const auto before = s.rig.shift();

        // The first star is picked as the guide star; the series follows it.
        ASSERT_EQ(FindCentre(s.program(), stars[0].first, stars[0].second, nullptr, 8), 0);
        s.take(5, average);
        ASSERT_TRUE(s.t.messages.messages.empty()) << s.t.messages.messages.front().text;
        const auto after = s.rig.shift();
        // The sky moved several pixels over the series; the stack is aligned on its last frame.
        const double driftX = (after.x - before.x) / 2, driftY = (after.y - before.y) / 2;
        ASSERT_GT(std::hypot(driftX, driftY), 5.0);

        double widthSingle = 0, widthStack = 0;
        for (std::size_t k = 0; k < stars.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "star at " << stars[k].first << ", " << stars[k].second);
            const auto [x, y] = brightestNear(ws, stars[k].first + int(std::lround(driftX)),
                                              stars[k].second + int(std::lround(driftY)), 3);
            const StarFigures stacked = measureStar(ws, x, y);
            const double ratio = stacked.flux / single[k].flux;
            if (average) {
                EXPECT_GT(ratio, 0.85);
                EXPECT_LT(ratio, 1.15);
            } else {
                EXPECT_GT(ratio, 4.5);
                EXPECT_LT(ratio, 5.5);
            }
            widthSingle += single[k].fwhm;
            widthStack += stacked.fwhm;
        }
        EXPECT_LT(widthStack, 1.2 * widthSingle) << "stacked stars as sharp as in one frame";
        EXPECT_GT(widthStack, 0.8 * widthSingle);
    }
}

} // namespace
} // namespace kor
