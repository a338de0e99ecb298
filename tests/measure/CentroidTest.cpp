#include "measure/Centroid.h"

#include "messages/Messages.h"
#include "sim/SimRandom.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kor {
namespace {

// The routine written out step by step, as plainly as possible: the full
// 4096-bin histogram swept upward, a copy of the box, the reduced samples kept.
StarCentre referenceCentroid(const std::uint16_t* image, int width, int x, int y, int c, bool tenths)
{
    std::vector<int> bins(4096, 0);
    std::vector<std::uint16_t> copy;
    int peak = 0;
    for (int r = y - c; r <= y + c; ++r)
        for (int col = x - c; col <= x + c; ++col) {
            const std::uint16_t v = image[r * width + col];
            ++bins[v >> 4];
            copy.push_back(v);
            peak = std::max<int>(peak, v);
        }
    int b = 0;
    for (int i = 1; i < 4096; ++i)
        if (bins[i] > bins[b])
            b = i;
    const int background = int(float(b) * 16.64f);
    std::vector<long long> reduced;
    long long total = 0;
    for (std::uint16_t v : copy) {
        long long r = v > background ? v - background : 0;
        if (peak < 17000)
            r = r >= 16384 ? 65535 : r * 4;
        reduced.push_back(r);
        total += r;
    }
    const int side = 2 * c + 1;
    const long long mean = total / (side * side);
    long long s = 1, sx = 1, sy = 1;
    for (int i = 0; i < side * side; ++i) {
        const long long d = reduced[i] - mean;
        if (d > 0) {
            s += d;
            sx += d * (i % side);
            sy += d * (i / side);
        }
    }
    const double cx = double(sx) / s, cy = double(sy) / s;
    StarCentre out;
    if (tenths) {
        out = {int(cx), int(cy), int(10 * cx) - 10 * int(cx), int(10 * cy) - 10 * int(cy)};
    } else {
        out = {int(cx + 0.5), int(cy + 0.5), 0, 0};
    }
    out.x += x - c;
    out.y += y - c;
    return out;
}

// A centre as (x, tenths x, y, tenths y), so results compare and print as one value.
std::array<int, 4> fields(const StarCentre& s)
{
    return {s.x, s.tenthsX, s.y, s.tenthsY};
}

// A Program whose CurrentImage holds a small fixture with its top-left corner at
// (kLeft, kTop); the rest of the image is 0.
struct CentroidFixture : ::testing::Test {
    static constexpr int kLeft = 100, kTop = 200;
    test::TestProgram t;
    Program& program = t.program;

    void put(const std::vector<std::vector<int>>& rows)
    {
        const int w = program.workspace.ImageWidth;
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < rows[r].size(); ++c)
                program.workspace.CurrentImage[(kTop + r) * w + kLeft + c] = std::uint16_t(rows[r][c]);
    }
    // FindCentre on a 3 x 3 fixture; the result's offset from the fixture's corner.
    StarCentre centre3()
    {
        EXPECT_EQ(FindCentre(program, kLeft + 1, kTop + 1, nullptr, 1), 0);
        StarCentre s = program.measure.mainSlot;
        s.x -= kLeft;
        s.y -= kTop;
        return s;
    }
};

TEST_F(CentroidFixture, UniformBoxGivesOneOneFromItsCorner)
{
    // Nothing stands above the mean: only the 1s the sums start from remain,
    // so the centre is (1, 1) in the box.
    put({{5000, 5000, 5000}, {5000, 5000, 5000}, {5000, 5000, 5000}});
    EXPECT_EQ(fields(centre3()), fields((StarCentre{1, 1, 0, 0})));
}

TEST_F(CentroidFixture, TiedBackgroundBinsResolveToTheLowerBin)
{
    // Bins 100 (1600) and 200 (3200) hold four samples each. With bin 100 as the
    // background the 3200s stand out and pull the centre to their side; bin 200
    // would flatten the box and give its corner.
    put({{1600, 1600, 3200}, {1600, 2400, 3200}, {1600, 3200, 3200}});
    EXPECT_EQ(fields(centre3()), fields((StarCentre{2, 1, 0, 0})));
}

TEST_F(CentroidFixture, BackgroundIsTheSinglePrecisionProductTruncated)
{
    // Bin 225: 225 x 16.64 is 3744 exactly, but in single precision 3743.99..,
    // so the background is 3743 and the two 3744s rise above it.
    put({{3600, 3600, 3600}, {3600, 3600, 3744}, {3600, 3600, 3744}});
    EXPECT_EQ(fields(centre3()), fields((StarCentre{2, 1, 0, 0})));
}

TEST_F(CentroidFixture, FaintStarGainBelowPeak17000SaturatesAt16384)
{
    // Two stars in one row of a guider frame, read in the tenths form. Peak
    // 16999: both reduce to 16384 or more, saturate to 65535 and weigh the
    // same, so the centre is midway.
    std::vector<std::uint16_t> frame(kGuiderWidth * kGuiderHeight, 0);
    auto at = [&](int x, int y) -> std::uint16_t& { return frame[y * kGuiderWidth + x]; };
    at(10, 11) = 16999;
    at(12, 11) = 16384;
    ASSERT_EQ(FindGuideStarCentre(program, 11, 11, frame.data(), 1), 0);
    EXPECT_EQ(fields(program.measure.guiderSlot), fields((StarCentre{11, 11, 0, 0})));
    // Peak 17000: no gain, 17000 outweighs 16384 and the centre leans left.
    at(10, 11) = 17000;
    ASSERT_EQ(FindGuideStarCentre(program, 11, 11, frame.data(), 1), 0);
    EXPECT_EQ(fields(program.measure.guiderSlot), fields((StarCentre{10, 11, 9, 0})));
}

TEST_F(CentroidFixture, ResultFormsAndSlots)
{
    // One bright pixel at box column 2, row 1: cx = 1.99994, cy = 1.0.
    const int w = program.workspace.ImageWidth;
    put({{1000, 1000, 1000}, {1000, 1000, 20000}, {1000, 1000, 1000}});
    MeasureState& m = program.measure;
    const StarCentre untouched{7, 7, 7, 7};

    struct Case {
        const char* what;
        bool mainGuiding, guiderMode;
        char ignoreDrift;
        bool toGuiderSlot;
        StarCentre expected;
    };
    const Case cases[] = {
        {"picking: rounded", false, false, '1', false, {2, 1, 0, 0}},
        {"main guiding, ignoring drift: rounded", true, false, '1', false, {2, 1, 0, 0}},
        {"main guiding, small drift kept: tenths", true, false, '0', false, {1, 1, 9, 0}},
        {"guider star: guider slot in tenths", false, true, '1', true, {1, 1, 9, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        m.mainSlot = m.guiderSlot = untouched;
        m.mainGuidingActive = k.mainGuiding;
        m.guiderStarMode = k.guiderMode;
        program.settings.ignoreDriftBelowThreshold = k.ignoreDrift;
        // During main guiding the plane is a 128 x 128 frame, in guider mode a
        // 500 x 290 one: hand each the fixture laid out at its own row length.
        const CentroidGeometry g = centroidGeometry(program);
        std::vector<std::uint16_t> plane(std::size_t(g.width) * g.height, 0);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                plane[(10 + r) * g.width + 10 + c] = program.workspace.CurrentImage[(kTop + r) * w + kLeft + c];
        ASSERT_EQ(FindCentre(program, 11, 11, plane.data(), 1), 0);
        const StarCentre& written = k.toGuiderSlot ? m.guiderSlot : m.mainSlot;
        const StarCentre& other = k.toGuiderSlot ? m.mainSlot : m.guiderSlot;
        StarCentre expected = k.expected;
        expected.x += 10;
        expected.y += 10;
        EXPECT_EQ(fields(written), fields(expected));
        EXPECT_EQ(fields(other), fields(untouched));
    }
}

TEST(Centroid, RoundingAndTenthsAtTheEdgesOfAPixel)
{
    // Weights d at columns 3 and 4 with d4 - d3 = 5 put cx on 3.5 exactly,
    // the 1s that start the sums included.
    StarCentre out;
    std::vector<std::uint16_t> img(9 * 9, 0);
    // Non-faint: peak >= 17000, background bin 0 gives B = 0, mean = T / 81.
    img[4 * 9 + 3] = 20000;
    img[4 * 9 + 4] = 20005;
    // T = 40005, mean 493: d3 = 19507, d4 = 19512, d4 - d3 = 5.
    ASSERT_EQ(MeasureCentroid(img.data(), 9, 9, 4, 4, 4, false, out), 0);
    EXPECT_EQ(out.x, 4) << "cx = 3.5 rounds up";
    ASSERT_EQ(MeasureCentroid(img.data(), 9, 9, 4, 4, 4, true, out), 0);
    EXPECT_EQ(out.x, 3);
    EXPECT_EQ(out.tenthsX, 5);
}

TEST_F(CentroidFixture, BoxTouchingTheLastColumnOrRowIsAcceptedOnePixelFurtherFails)
{
    Workspace& ws = program.workspace;
    const int c = 7;
    MeasureState& m = program.measure;
    const StarCentre untouched{3, 4, 5, 6};
    struct Case {
        int x, y;
        int result;
    };
    const int W = ws.ImageWidth, H = ws.ImageHeight;
    const Case cases[] = {
        {W - c - 1, H / 2, 0}, {W - c, H / 2, 1}, {W / 2, H - c - 1, 0}, {W / 2, H - c, 1}, {c, c, 0},
        {c - 1, H / 2, 1},     {W / 2, c - 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
        t.messages.messages.clear();
        m.mainSlot = m.guiderSlot = untouched;
        EXPECT_EQ(FindCentre(program, k.x, k.y, nullptr, c), k.result);
        if (k.result == 1) {
            ASSERT_EQ(t.messages.messages.size(), 1u);
            EXPECT_EQ(t.messages.messages[0].title, "KOR_T53K_USB  - Find Centre");
            EXPECT_EQ(t.messages.messages[0].text, "Find centre failed - outside image area");
            EXPECT_EQ(fields(m.mainSlot), fields(untouched));
        } else {
            EXPECT_TRUE(t.messages.messages.empty());
        }
        EXPECT_EQ(fields(m.guiderSlot), fields(untouched));
    }
    // The guider twin checks against 500 x 290 whatever the image geometry.
    EXPECT_EQ(FindGuideStarCentre(program, 500 - c - 1, 290 - c - 1, nullptr, c), 0);
    EXPECT_EQ(FindGuideStarCentre(program, 500 - c, 100, nullptr, c), 1);
}

TEST(Centroid, AgreesWithTheStepByStepReferenceOnRandomBoxes)
{
    sim::SimRandom rng(7);
    const int w = 64, h = 48;
    std::vector<std::uint16_t> img(w * h);
    for (int trial = 0; trial < 400; ++trial) {
        // Backgrounds near bin edges, stars bright and faint, a few saturated
        // pixels and boxes of every size the program uses.
        const int bg = int(rng.next() % 8000);
        const int noise = 1 + int(rng.next() % 300);
        const int peak = int(rng.next() % 70000);
        const double sx = 10 + rng.uniform() * 44, sy = 10 + rng.uniform() * 28;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double r2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
                const double v = bg + peak * std::exp(-r2 / 4.0) + noise * rng.normal();
                img[y * w + x] = std::uint16_t(std::clamp(v, 0.0, 65535.0));
            }
        const int c = int(rng.next() % 16);
        const int x = c + int(rng.next() % (w - 2 * c));
        const int y = c + int(rng.next() % (h - 2 * c));
        for (bool tenths : {false, true}) {
            StarCentre got;
            ASSERT_EQ(MeasureCentroid(img.data(), w, h, x, y, c, tenths, got), 0);
            ASSERT_EQ(fields(got), fields(referenceCentroid(img.data(), w, x, y, c, tenths)))
                << "trial " << trial << " c " << c << " tenths " << tenths;
        }
    }
}

TEST(Centroid, SimulatedStarLandsWithinAFifteenthOfAPixel)
{
    // A star of seeing FWHM 3 px on the guider frame, with sky and read noise;
    // every peak is at least 20 times the noise. Measured in the tenths form.
    test::TestProgram t;
    Program& program = t.program;
    std::vector<std::uint16_t> frame(kGuiderWidth * kGuiderHeight);
    const double sigma = 3.0 / 2.3548;
    const double offsets[] = {0.0, 0.15, 0.35, 0.5, 0.65, 0.85, 0.95};
    const double backgrounds[] = {100, 1200, 6000};
    const double peaks[] = {2500, 9000, 40000}; // the first two under the faint-star gain
    sim::SimRandom rng(11);
    double worst = 0;
    for (double bg : backgrounds)
        for (double peak : peaks)
            for (double ox : offsets)
                for (double oy : {0.05, 0.4, 0.7}) {
                    const double trueX = 200 + ox, trueY = 120 + oy;
                    const double noise = std::sqrt(bg + 64);
                    ASSERT_GE(peak, 20 * noise);
                    for (int y = 0; y < kGuiderHeight; ++y)
                        for (int x = 0; x < kGuiderWidth; ++x) {
                            const double r2 = (x - trueX) * (x - trueX) + (y - trueY) * (y - trueY);
                            const double v = bg + peak * std::exp(-r2 / (2 * sigma * sigma)) + noise * rng.normal();
                            frame[y * kGuiderWidth + x] = std::uint16_t(std::clamp(v, 0.0, 65535.0));
                        }
                    // Start from the nearest pixel, as a click or the last frame would.
                    ASSERT_EQ(FindGuideStarCentre(program, int(trueX + 0.5), int(trueY + 0.5), frame.data(), 7), 0);
                    const StarCentre& s = program.measure.guiderSlot;
                    const double mx = s.x + s.tenthsX / 10.0, my = s.y + s.tenthsY / 10.0;
                    worst = std::max({worst, std::abs(mx - trueX), std::abs(my - trueY)});
                    EXPECT_NEAR(mx, trueX, 0.15) << "bg " << bg << " peak " << peak;
                    EXPECT_NEAR(my, trueY, 0.15) << "bg " << bg << " peak " << peak;
                }
    RecordProperty("worst", std::to_string(worst));
}

TEST_F(CentroidFixture, SnapToStarWalksOntoTheStarInThreeRoundsAndReportsEachStep)
{
    // A star at (kLeft + 20, kTop + 12) on a flat sky; the click is 6 px off, so
    // the first box (c = 7) only catches the star's edge.
    const int w = program.workspace.ImageWidth;
    const int starX = kLeft + 20, starY = kTop + 12;
    for (int y = kTop - 20; y < kTop + 40; ++y)
        for (int x = kLeft - 20; x < kLeft + 50; ++x) {
            const double r2 = (x - starX) * (x - starX) + (y - starY) * (y - starY);
            program.workspace.CurrentImage[y * w + x] = std::uint16_t(800 + 30000 * std::exp(-r2 / 8.0));
        }
    program.measure.starBoxHalfSize = 7;
    int x = starX - 6, y = starY + 5;
    std::vector<std::pair<int, int>> steps;
    ASSERT_EQ(SnapToStar(program, x, y, [&](int px, int py) { steps.emplace_back(px, py); }), 0);
    EXPECT_EQ(x, starX);
    EXPECT_EQ(y, starY);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps.back(), std::make_pair(starX, starY));
    EXPECT_EQ(fields(program.measure.mainSlot), fields((StarCentre{starX, starY, 0, 0})));

    // Snapping measures the clicked picture even while a focus frame is active.
    program.measure.focusFrameActive = true;
    x = starX + 3;
    y = starY - 2;
    EXPECT_EQ(SnapToStar(program, x, y), 0);
    EXPECT_EQ(x, starX);
    EXPECT_TRUE(t.messages.messages.empty());
}

TEST_F(CentroidFixture, BorderTestRefusesClicksNearEveryEdgeWithMessage2)
{
    const int W = program.workspace.ImageWidth, H = program.workspace.ImageHeight;
    program.measure.starBoxHalfSize = 7;
    struct Case {
        bool guideStarPick;
        int x, y;
        bool accepted;
    };
    const Case cases[] = {
        {false, 7, 7, true},        {false, 6, 100, false},     {false, W - 8, H - 8, true},
        {false, W - 7, 100, false}, {false, 100, H - 7, false}, {true, 20, 100, false}, // 25 + 7
        {true, 32, 32, true},       {true, 31, 100, false},     {true, W - 33, H - 33, true},
        {true, W - 32, 100, false}, {true, W + 5, 100, false},  {true, 100, H + 3, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.guideStarPick ? "guide star " : "") << k.x << ", " << k.y);
        t.messages.messages.clear();
        program.measure.pickGuideStarMode = k.guideStarPick;
        EXPECT_EQ(AcceptClick(program, k.x, k.y), k.accepted);
        EXPECT_EQ(t.messages.codes(), k.accepted ? std::vector<int>{} : std::vector<int>{kMsgOutsideImage});
    }
}

} // namespace
} // namespace kor

#include "files/RawFile.h"
#include "support/CliRun.h"

namespace kor {
namespace {

TEST(CentroidCli, PrintsTheSlotItWroteAndFailsOutsideTheImage)
{
    // A saved image with a star at (1500.0, 800.0), opened by the command line.
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    for (int y = 770; y < 830; ++y)
        for (int x = 1470; x < 1530; ++x) {
            const double r2 = (x - 1500) * (x - 1500) + (y - 800) * (y - 800);
            ws.CurrentImage[y * ws.ImageWidth + x] = std::uint16_t(1000 + 20000 * std::exp(-r2 / 6.0));
        }
    const auto file = t.dir / "star.kor";
    ASSERT_TRUE(SaveRawFile(t.program, file));

    const test::CliRun found = test::runCliInFreshRoot({"open", file.string(), "centroid", "1503", "797"});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, "centre 1500 800 tenths 0 0\n");

    // The box may touch the last column; one further it leaves the image.
    const std::string lastFit = std::to_string(kFullWidth - 6);
    EXPECT_EQ(test::runCliInFreshRoot({"centroid", lastFit, "100", "--box", "5"}).status, 0);
    const test::CliRun outside =
        test::runCliInFreshRoot({"centroid", std::to_string(kFullWidth - 5), "100", "--box", "5"});
    EXPECT_NE(outside.status, 0);
    EXPECT_EQ(outside.out, "");
    EXPECT_NE(outside.err.find("Find centre failed - outside image area"), std::string::npos) << outside.err;

    // --guider measures the 500 x 290 guider image, in tenths.
    const test::CliRun guider = test::runCliInFreshRoot({"centroid", "100", "100", "--guider"});
    EXPECT_EQ(guider.status, 0) << guider.err;
    EXPECT_EQ(guider.out.rfind("centre ", 0), 0u);
    EXPECT_NE(test::runCliInFreshRoot({"centroid", "495", "100", "--guider"}).status, 0);
    EXPECT_EQ(test::runCliInFreshRoot({"centroid", "495", "100"}).status, 0);
}

} // namespace
} // namespace kor

#include "camera/CameraCommands.h"
#include "support/SimulatedCamera.h"

namespace kor {
namespace {

TEST(CentroidOnTheSimulator, GuiderStarLandsWithinAFifteenthOfAPixel)
{
    // One star on the simulated guider sensor, read through the camera's own
    // commands (8-bit samples), at sub-pixel offsets, two sky levels and two
    // brightnesses: the fainter peaks below 17000 and takes the faint-star gain.
    test::SimulatedCamera sim;
    Program& program = sim.program();
    sim::SimSky& sky = sim.camera->sky;
    const double offsets[] = {0.0, 0.3, 0.5, 0.8};
    int faintFrames = 0;
    for (double skyLevel : {40.0, 400.0})
        for (double flux : {9000.0, 40000.0})
            for (double ox : offsets)
                for (double oy : {0.1, 0.6}) {
                    SCOPED_TRACE(testing::Message()
                                 << "sky " << skyLevel << " flux " << flux << " at +" << ox << ", +" << oy);
                    // The simulator's pixel x covers [x, x + 1) of the sky: its centre is x + 0.5.
                    const double trueX = 240 + ox, trueY = 140 + oy;
                    sky.config.skyElectronsPerSecond = skyLevel;
                    sky.stars = {sim::SimStar{sim::kGuiderSkyX + trueX + 0.5, sim::kGuiderSkyY + trueY + 0.5, flux}};
                    ASSERT_TRUE(FlushGuider(program, false));
                    sim.t.clock.advanceMs(1000);
                    ASSERT_TRUE(ReadGuiderFrame(program, false));
                    const std::uint16_t* frame = program.workspace.GuiderImage.data();
                    std::uint16_t peak = 0;
                    for (int y = 130; y < 150; ++y)
                        for (int x = 230; x < 250; ++x)
                            peak = std::max(peak, frame[y * kGuiderWidth + x]);
                    faintFrames += peak < kFaintStarPeak;

                    ASSERT_EQ(FindGuideStarCentre(program, int(trueX + 0.5), int(trueY + 0.5), nullptr, 7), 0);
                    const StarCentre& s = program.measure.guiderSlot;
                    EXPECT_NEAR(s.x + s.tenthsX / 10.0, trueX, 0.15);
                    EXPECT_NEAR(s.y + s.tenthsY / 10.0, trueY, 0.15);
                }
    EXPECT_GT(faintFrames, 0);
    EXPECT_LT(faintFrames, 16);
}

} // namespace
} // namespace kor
