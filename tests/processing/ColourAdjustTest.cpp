/*
 * Tests the colour adjustment commands against plain one-pixel-at-a-time references written here.
 * Each test seeds a colour image with fillColourImage, snapshots it with copyOut, builds the
 * expected planes from that snapshot with a reference, runs the command on the workspace, and
 * compares with expectPlanes. Many tests also check the command's side effects: how often the
 * redisplay callback runs, the progress captions and positions, history lines, the settings file,
 * and what undoLastColourFilter brings back. Tests wrapped in test::forEachLoopForm repeat their
 * body once for each form that helper supplies.
 */
#include "processing/ColourAdjust.h"

#include "messages/Messages.h"
#include "processing/ProcessingFixtures.h"
#include "settings/SettingsFile.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

namespace kor {
namespace {

using Pixel = std::uint16_t;
using PlaneData = std::vector<Pixel>;

// The three colour planes and the luminance, copied out of a workspace.
struct ColourCopy {
    // Indexed 0 to 2 by the plane constants such as kRed and kGreen, as in ws.ColourPlanes.
    std::array<PlaneData, 3> colour;
    PlaneData lum;
};

// Copies only the first PixelCount values of each plane, so the copy matches the current geometry
// and not the planes' full capacity (kPlaneCapacity).
ColourCopy copyOut(const Workspace& ws)
{
    ColourCopy c;
    for (int p = 0; p < 3; ++p) {
        const auto s = ws.ColourPlanes[p].first(ws.PixelCount);
        c.colour[p].assign(s.begin(), s.end());
    }
    const auto l = ws.CurrentImage.first(ws.PixelCount);
    c.lum.assign(l.begin(), l.end());
    return c;
}

// A colour image on binned geometry: smooth gradients with noise, and 0,
// 65535 and near-saturated values sprinkled through every plane and the
// luminance, so sums overflow 16 bits, the clamps fire and saturated runs occur.
void fillColourImage(Workspace& ws, unsigned seed)
{
    // Binned geometry must be set first: SetGeometry fixes ImageWidth, ImageHeight and PixelCount,
    // which the loops below use.
    ws.BinnedMode = true;
    ws.SetGeometry();
    // A fixed seed gives the same image on every run, so a failing pixel can be reproduced.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-300, 300), any(0, 65535), high(60001, 65535), percent(0, 99);
    const int w = ws.ImageWidth, h = ws.ImageHeight;
    // Picks one value from a percentage draw. For example, 0 to 2 gives 0, 3 to 7 gives 65535, 8
    // to 11 gives 60001 to 65535, 12 to 15 gives any value, and 16 to 99 gives the base plus noise
    // of up to 300, clamped to 0 to 65535.
    auto value = [&](int base) {
        const int p = percent(rng);
        if (p < 3)
            return 0;
        if (p < 8)
            return 65535;
        if (p < 12)
            return high(rng);
        if (p < 16)
            return any(rng);
        return std::clamp(base + noise(rng), 0, 65535);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            for (int c = 0; c < 3; ++c)
                ws.ColourPlanes[c][i] = Pixel(value((x * (7 + c) + y * (3 + 2 * c)) % 50000 + 8000));
            // A luminance base of 30000 to 64999 puts most pixels over the overload filter's 35000
            // threshold.
            ws.CurrentImage[i] = Pixel(value(30000 + (x * 11 + y * 5) % 35000));
        }
    // The colour commands refuse a workspace without this flag; the grey-image test at the end
    // clears it to check that refusal.
    ws.ColourImage = true;
}

// Row-major access, index y * w + x, used by the chromatism reference.
Pixel& px(PlaneData& p, int w, int x, int y)
{
    return p[std::size_t(y) * w + x];
}

// Every pixel of every colour plane against the expected planes; reports the
// first few differences.
void expectPlanes(const std::array<PlaneData, 3>& expected, const Workspace& ws)
{
    // At most 10 differences are reported in all. The function returns at the tenth, so later
    // planes are not checked after that.
    int failures = 0;
    for (int c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < ws.PixelCount; ++i)
            if (expected[c][i] != ws.ColourPlanes[c][i]) {
                ADD_FAILURE() << "plane " << c << " pixel (" << i % ws.ImageWidth << ", " << i / ws.ImageWidth
                              << "): expected " << expected[c][i] << ", got " << ws.ColourPlanes[c][i];
                if (++failures >= 10)
                    return;
            }
}

// --- Plain references, one pixel at a time ---------------------------------

PlaneData referenceSmooth(const PlaneData& in, int w, int h, int r, const int* weights, int divisor)
{
    // Starting from a copy leaves the outer r rows and columns unchanged. Every sum reads only the
    // input, so no pixel sees a neighbour that has already been smoothed.
    PlaneData out = in;
    const int side = 2 * r + 1;
    for (int y = r; y <= h - r - 1; ++y)
        for (int x = r; x <= w - r - 1; ++x) {
            // A long long holds the weighted sum of 25 values of up to 65535. It is divided with
            // integer truncation and then clamped to 0 to 65535.
            long long sum = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    sum += (long long)weights[(dy + r) * side + dx + r] * in[std::size_t(y + dy) * w + x + dx];
            out[std::size_t(y) * w + x] = Pixel(std::clamp<long long>(sum / divisor, 0, 65535));
        }
    return out;
}

// Leaves a 3-pixel border unchanged. Inside it, every channel becomes its 5 x 5 median plus one
// shared offset, d, taken from how far the pixels stand above their 7 x 7 blur.
std::array<PlaneData, 3> referenceAntiAlias(const std::array<PlaneData, 3>& in, int w, int h)
{
    std::array<PlaneData, 3> out = in;
    for (int y = 3; y <= h - 4; ++y)
        for (int x = 3; x <= w - 4; ++x) {
            int residuals = 0;
            std::array<int, 3> median{};
            for (int c = 0; c < 3; ++c) {
                const PlaneData& p = in[c];
                long sum = 0;
                for (int dy = -3; dy <= 3; ++dy)
                    for (int dx = -3; dx <= 3; ++dx)
                        sum += long(kAntiAliasKernel[(dy + 3) * 7 + dx + 3]) * p[std::size_t(y + dy) * w + x + dx];
                // The kernel sum is divided by 156, and the blur is capped at 65535.
                const long blur = std::min(sum / 156, 65535L);
                const int v = p[std::size_t(y) * w + x];
                // Only the amount by which a pixel exceeds its blur counts; a pixel at or below
                // its blur adds nothing.
                residuals += blur < v ? int(v - blur) : 0;
                std::vector<int> window;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                        window.push_back(p[std::size_t(y + dy) * w + x + dx]);
                std::sort(window.rbegin(), window.rend()); // largest first: the 13th largest is [12]
                median[c] = window[12];
            }
            // The mean residual of the three channels is taken modulo 256, so d is 0 to 255. For
            // example, residuals of 300 give d = 100, and residuals of 900 give 300, which becomes
            // 44.
            const int d = (residuals / 3) % 256;
            for (int c = 0; c < 3; ++c)
                out[c][std::size_t(y) * w + x] = Pixel(std::min(median[c] + d, 65535));
        }
    return out;
}

// The two passes of the overload filter along the rows, before the smoothing.
void referenceOverloadPasses(ColourCopy& img, int w, int h)
{
    // Works in place on copies of the planes and luminance. A pixel's left mean therefore reads
    // neighbours that this pass has already rewritten, and the order in x matters.
    auto& L = img.lum;
    auto& P = img.colour;
    // Row 0 is skipped. x runs from 5 to w - 6 so that the five neighbours on each side exist.
    for (int y = 1; y <= h - 1; ++y) {
        auto at = [&](int x) { return std::size_t(y) * w + x; };
        int k = 0;
        for (int x = 5; x <= w - 6; ++x) {
            if (!(L[at(x)] > 35000))
                continue;
            // A bright pixel with no channel over 60000 and luminance below 65535 is not
            // overloaded. It resets the run counter k and is left as it is.
            if (P[0][at(x)] <= 60000 && P[1][at(x)] <= 60000 && P[2][at(x)] <= 60000 && L[at(x)] != 65535) {
                k = 0;
                continue;
            }
            int left[3], sum[3] = {0, 0, 0}, n = 0;
            for (int c = 0; c < 3; ++c)
                left[c] = (P[c][at(x - 1)] + P[c][at(x - 2)] + P[c][at(x - 3)] + P[c][at(x - 4)] + P[c][at(x - 5)]) / 5;
            // k counts overloaded pixels in a run, up to 5. It then loses the number of usable
            // right neighbours, so it can go negative. For example, k = 1 with n = 5 gives -4.
            if (k != 5)
                k += 1;
            // A right neighbour with any channel at 65535 is skipped, so the right mean uses n of
            // at most 5 pixels.
            for (int i = x + 1; i <= x + 5; ++i) {
                if (P[0][at(i)] == 65535 || P[1][at(i)] == 65535 || P[2][at(i)] == 65535)
                    continue;
                ++n;
                for (int c = 0; c < 3; ++c)
                    sum[c] += P[c][at(i)];
            }
            int colour[3];
            for (int c = 0; c < 3; ++c)
                colour[c] = n > 0 ? (left[c] + sum[c] / n) / 2 : left[c];
            k = k - n;
            const int l = L[at(x)], next = L[at(x + 1)];
            // Stepping into saturation moves the luminance a sixth of three times the gap, with
            // the product taken modulo 65536. For example, l = 60000 and next = 65535 give 16605 /
            // 6 = 2767, so l becomes 62767.
            if (next >= 65001 && l <= 64999)
                L[at(x)] = Pixel(l + ((next - l) * 3 % 65536) / 6);
            else if (l >= 65001 && next <= 64999)
                L[at(x)] = Pixel(l - ((l - next) * 3 % 65536) / 6);
            else if (l < 65535 - 200 * k) {
                if (k > 0)
                    L[at(x)] = Pixel(l + 200 * k);
            } else
                L[at(x)] = 65535;
            for (int c = 0; c < 3; ++c)
                P[c][at(x)] = Pixel(colour[c]);
        }
        // The second pass runs after the whole row's first pass, so it sees every luminance value
        // that the first pass saturated.
        for (int x = 5; x <= w - 6; ++x) {
            if (L[at(x)] != 65535)
                continue;
            for (int c = 0; c < 3; ++c) {
                // Each neighbour moves halfway to 65535. For example, 40000 becomes 52767. The
                // outer neighbours then copy these new values, so x - 1 and x + 1 must be written
                // before x - 2 and x + 2.
                P[c][at(x - 1)] = Pixel(P[c][at(x - 1)] + (65535 - P[c][at(x - 1)]) / 2);
                P[c][at(x + 1)] = Pixel(P[c][at(x + 1)] + (65535 - P[c][at(x + 1)]) / 2);
                P[c][at(x - 2)] = P[c][at(x - 1)];
                P[c][at(x + 2)] = P[c][at(x + 1)];
                P[c][at(x)] = 65535;
            }
        }
    }
}

// --- Smoothing and the anti-alias filter ------------------------------------

TEST(ColourAdjust, SmoothingAndLowPassMatchThePlainConvolutionAndKeepTheBorder)
{
    // throughCommand runs LowPassColourFilter, which must give the same result as a 3 x 3
    // SmoothColour with the same kernel.
    struct Case {
        const char* name;
        int radius;
        const int* weights;
        int divisor;
        bool throughCommand;
    };
    const Case cases[] = {
        {"3 x 3", 1, kColourKernel3.data(), kColourKernel3Divisor, false},
        {"5 x 5", 2, kColourKernel5.data(), kColourKernel5Divisor, false},
        {"low pass colour filter", 1, kColourKernel3.data(), kColourKernel3Divisor, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each loop form gets a fresh program and the same seeded image, so the expected planes
        // are equal across forms.
        test::forEachLoopForm([&] {
            test::TestProgram t;
            Workspace& ws = t.program.workspace;
            fillColourImage(ws, 11);
            const ColourCopy before = copyOut(ws);
            // Built from the untouched copy before the command runs, because the command
            // overwrites the planes in place.
            std::array<PlaneData, 3> expected;
            for (int c = 0; c < 3; ++c)
                expected[c] =
                    referenceSmooth(before.colour[c], ws.ImageWidth, ws.ImageHeight, k.radius, k.weights, k.divisor);
            if (k.throughCommand)
                EXPECT_EQ(LowPassColourFilter(t.program), ColourResult::Done);
            else
                SmoothColour(ws, k.radius, k.weights, k.divisor);
            expectPlanes(expected, ws);
        });
    }
}

TEST(ColourAdjust, AntiAliasMatchesThePlainFilterOnSeededPlanes)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    fillColourImage(ws, 23);
    const ColourCopy before = copyOut(ws);
    const auto expected = referenceAntiAlias(before.colour, ws.ImageWidth, ws.ImageHeight);
    // The expected planes are computed once, outside the loop forms. Each round first restores the
    // planes from the copy, because the previous round filtered them.
    test::forEachLoopForm([&] {
        for (int c = 0; c < 3; ++c)
            std::copy(before.colour[c].begin(), before.colour[c].end(), ws.ColourPlanes[c].data());
        int redisplays = 0;
        t.program.setRedisplay([&] { ++redisplays; });
        t.progress.captions.clear();
        t.progress.positions.clear();
        ASSERT_EQ(AntiAliasFilter(t.program), ColourResult::Done);
        expectPlanes(expected, ws);
        EXPECT_EQ(redisplays, 1);
        EXPECT_EQ(t.progress.captions, std::vector<std::string>{"ANTI-ALIAS PROGRESS"});
        ASSERT_FALSE(t.progress.positions.empty());
        // A finished run ends its progress at 256, with positions that never go back, and closes
        // the progress display.
        EXPECT_EQ(t.progress.positions.back(), 256);
        EXPECT_TRUE(std::is_sorted(t.progress.positions.begin(), t.progress.positions.end()));
        EXPECT_FALSE(t.progress.active);
        // The luminance is not touched.
        EXPECT_TRUE(std::equal(before.lum.begin(), before.lum.end(), ws.CurrentImage.data()));
    });
}

TEST(ColourAdjust, AntiAliasLeavesAFlatFieldAndTheTopAloneAndSkipsItsRedisplayForSynthesis)
{
    // On a flat plane, the median and the blur equal the level, so no pixel changes, at 0 or at
    // 65535.
    for (const Pixel level : {Pixel(0), Pixel(1234), Pixel(65535)}) {
        SCOPED_TRACE(level);
        test::TestProgram t;
        Workspace& ws = t.program.workspace;
        ws.BinnedMode = true;
        ws.SetGeometry();
        for (int c = 0; c < 3; ++c)
            std::fill_n(ws.ColourPlanes[c].data(), ws.PixelCount, level);
        ws.ColourImage = true;
        int redisplays = 0;
        t.program.setRedisplay([&] { ++redisplays; });
        // The false argument is what keeps the redisplay count at zero here.
        ASSERT_EQ(AntiAliasFilter(t.program, false), ColourResult::Done);
        EXPECT_EQ(redisplays, 0);
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(std::all_of(ws.ColourPlanes[c].data(), ws.ColourPlanes[c].data() + ws.PixelCount,
                                    [&](Pixel v) { return v == level; }));
    }
}

// Stale contents of the scratch planes must never reach the result: the border
// pixels of the smoothing and the anti-alias filter keep the planes' values.
TEST(ColourAdjust, BorderPixelsComeFromThePlanesNotFromScratchPlanes)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    fillColourImage(ws, 5);
    for (int c = 0; c < 3; ++c) {
        // Markers fill the scratch planes to full capacity. Any of these values reaching a border
        // pixel fails the comparison below.
        std::fill_n(ws.ColourBase[c].data(), kPlaneCapacity, Pixel(4321));
        std::fill_n(ws.ColourAux[c].data(), kPlaneCapacity, Pixel(999));
    }
    const ColourCopy before = copyOut(ws);
    ASSERT_EQ(AntiAliasFilter(t.program), ColourResult::Done);
    const int w = ws.ImageWidth, h = ws.ImageHeight;
    // The border checked is the anti-alias filter's 3 pixels on each side.
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (y < 3 || y >= h - 3 || x < 3 || x >= w - 3) {
                    ASSERT_EQ(ws.ColourPlanes[c][std::size_t(y) * w + x], before.colour[c][std::size_t(y) * w + x])
                        << c << " " << x << " " << y;
                }
}

// --- Colour balance ----------------------------------------------------------

// The balance of one plane, by the dialog's rule.
PlaneData referenceBalance(const PlaneData& in, int start, int min, int max)
{
    // Works on a copy, one value at a time, with no reference to neighbours.
    PlaneData out = in;
    for (auto& v : out) {
        // A nonzero start shifts every value below 65535 down by start x 256, clamped to 0 to
        // 65535; 65535 itself stays. A negative start raises values: -2 takes 1000 to 1512 and
        // 65100 to 65535.
        if (start != 0) {
            if (v < 65535)
                v = Pixel(std::clamp(int(v) - start * 256, 0, 65535));
        } else if (v < min * 256)
            v = 0;
        else if (v < max * 256)
            v = Pixel(std::min(65535.0, double(v - min * 256) * 65535.0 / double(max * 256 - min * 256)));
        else
            v = 65535;
    }
    return out;
}

TEST(ColourAdjust, ColourBalanceMatchesItsRuleAndTheWorkedValues)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    fillColourImage(ws, 7);
    // Worked values: Start -2 for red raises by 512 (limited), Min 10 and Max 20 for green.
    const std::size_t probes = ws.PixelCount - 4;
    const Pixel red[4] = {0, 1000, 65100, 65535};
    const Pixel green[4] = {2560, 5120, 3840, 60000};
    for (int i = 0; i < 4; ++i) {
        ws.ColourPlanes[kRed][probes + i] = red[i];
        ws.ColourPlanes[kGreen][probes + i] = green[i];
    }
    const ColourCopy before = copyOut(ws);
    ColourBalance b;
    b.start = {-2, 0, 37};
    b.min = {50, 10, 0};
    b.max = {255, 20, 200};
    int redisplays = 0;
    t.program.setRedisplay([&] { ++redisplays; });
    // Passing the current colourSetting leaves the saturation as it is, so only the balance
    // changes.
    ASSERT_EQ(ColourBalanceApply(t.program, b, t.program.settings.colourSetting), ColourResult::Done);
    const std::array<PlaneData, 3> expected{referenceBalance(before.colour[0], -2, 50, 255),
                                            referenceBalance(before.colour[1], 0, 10, 20),
                                            referenceBalance(before.colour[2], 37, 0, 200)};
    expectPlanes(expected, ws);
    // Red has start -2: 0 and 1000 rise by 512, and 65100 is clamped at 65535. Green has min 10
    // and max 20: 2560 is min x 256 and gives 0, 5120 is max x 256 and gives 65535, and 3840 sits
    // halfway.
    const Pixel redAfter[4] = {512, 1512, 65535, 65535};
    const Pixel greenAfter[4] = {0, 65535, 32767, 65535};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ws.ColourPlanes[kRed][probes + i], redAfter[i]);
        EXPECT_EQ(ws.ColourPlanes[kGreen][probes + i], greenAfter[i]);
    }
    EXPECT_EQ(redisplays, 1);
    EXPECT_EQ(t.progress.captions, std::vector<std::string>{"COLOUR BALANCE IN PROGRESS"});
    // The snapshot holds the planes as they were.
    t.program.undoLastColourFilter();
    expectPlanes(before.colour, ws);
}

TEST(ColourAdjust, ColourBalanceAtItsDefaultsTouchesNoPlaneAndASaturationChangeIsSaved)
{
    test::TestProgram t;
    // startUp must return 0 before the test runs; the reload below depends on the settings paths
    // it uses.
    ASSERT_EQ(t.program.startUp(), 0);
    Workspace& ws = t.program.workspace;
    fillColourImage(ws, 3);
    const ColourCopy before = copyOut(ws);
    // A marker in the colour undo snapshot shows whether a snapshot was taken.
    ws.ColourUndo[0][0] = Pixel(before.colour[0][0] ^ 1);
    int redisplays = 0;
    t.program.setRedisplay([&] { ++redisplays; });

    // Default values combined with an unchanged saturation give NoChange, with no redisplay.
    EXPECT_EQ(ColourBalanceApply(t.program, ColourBalance{}, t.program.settings.colourSetting),
              ColourResult::NoChange);
    EXPECT_EQ(redisplays, 0);

    // Chooses a saturation that is sure to differ from the current one: 5 when the setting is 2,
    // otherwise 2.
    const int saturation = t.program.settings.colourSetting == 2 ? 5 : 2;
    EXPECT_EQ(ColourBalanceApply(t.program, ColourBalance{}, saturation), ColourResult::Done);
    EXPECT_EQ(redisplays, 1);
    expectPlanes(before.colour, ws);
    // The marker survives, so a saturation-only change takes no colour undo snapshot.
    EXPECT_EQ(ws.ColourUndo[0][0], Pixel(before.colour[0][0] ^ 1));
    EXPECT_TRUE(t.progress.captions.empty());
    Settings reloaded;
    // Loading the settings file afresh shows that the new saturation was written to disk.
    ASSERT_EQ(LoadSettings(reloaded, t.program.paths, t.messages), SettingsResult::Ok);
    EXPECT_EQ(reloaded.colourSetting, saturation);
}

// --- Histograms and their balance -------------------------------------------

TEST(ColourAdjust, HistogramsCountAFullFramePast65535)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    ASSERT_FALSE(ws.BinnedMode);
    // Counting starts after the first 10 rows; those rows hold 600, which falls in bin 1, and must
    // add nothing to it.
    const std::size_t from = std::size_t(ws.ImageWidth) * 10;
    // Red: 69,000 pixels in bin 2 (a 16-bit counter would hold 3,464, below
    // the start threshold), the rest in bin 9. Green: everything in bin 0 (no
    // start bin: 1). Blue: 4,000 pixels in bin 4 (not more than 4000), 4,001 in
    // bin 6, the rest in bin 127 (never a start bin). The first 10 rows, not
    // counted, hold bin 1.
    for (int c = 0; c < 3; ++c)
        std::fill_n(ws.ColourPlanes[c].data(), from, Pixel(600));
    // Bins are 512 values wide, so a value v falls in bin v / 512, and 65535 lands in bin 127.
    std::fill_n(ws.ColourPlanes[kRed].data() + from, ws.PixelCount - from, Pixel(9 * 512));
    // This overwrites the start of the red fill. The value 1535 is the top of bin 2.
    std::fill_n(ws.ColourPlanes[kRed].data() + from, 69000, Pixel(2 * 512 + 511));
    std::fill_n(ws.ColourPlanes[kGreen].data() + from, ws.PixelCount - from, Pixel(511));
    std::fill_n(ws.ColourPlanes[kBlue].data() + from, ws.PixelCount - from, Pixel(65535));
    std::fill_n(ws.ColourPlanes[kBlue].data() + from, 4000, Pixel(4 * 512));
    std::fill_n(ws.ColourPlanes[kBlue].data() + from + 4000, 4001, Pixel(6 * 512));
    const ColourHistograms h = computeColourHistograms(ws);
    EXPECT_EQ(h.counts[kRed][2], 69000u);
    EXPECT_EQ(h.counts[kRed][9], ws.PixelCount - from - 69000);
    EXPECT_EQ(h.counts[kRed][1], 0u);
    EXPECT_EQ(h.counts[kGreen][0], ws.PixelCount - from);
    EXPECT_EQ(h.counts[kBlue][127], ws.PixelCount - from - 8001);
    // A start bin needs more than 4000 pixels, so blue's bin 4, with exactly 4000, is passed over
    // for bin 6.
    EXPECT_EQ(h.startBin, (std::array<int, 3>{2, 1, 6}));
}

// Start bins 5 (red), 3 (green) and 5 (blue) on planes of 4001 pixels per bin
// from the start bin on.
void fillStartBins(Workspace& ws, std::array<int, 3> startBins)
{
    std::mt19937 rng(9);
    for (int c = 0; c < 3; ++c) {
        std::uniform_int_distribution<int> bin(startBins[c], 127);
        // Each value is drawn uniformly from the bins between the start bin and 127. The offset i
        // % 512 keeps it inside its bin, so only the drawn bin decides the count.
        for (std::size_t i = 0; i < ws.PixelCount; ++i)
            ws.ColourPlanes[c][i] = Pixel(bin(rng) * 512 + int(i % 512));
        // Every bin from the start bin on well over the threshold, none below it.
        ASSERT_EQ(computeColourHistograms(ws).startBin[c], startBins[c]);
    }
}

TEST(ColourAdjust, HistogramBalanceRaisesOnlyTheLowestStartingColour)
{
    struct Case {
        std::array<int, 3> startBins;
        int raised;
        int by;
    };
    // The raise is the gap in start bins times 307.2, truncated. Added values are capped at 65535,
    // as the expected planes below apply.
    const Case cases[] = {
        {{5, 3, 5}, kGreen, 614},  // (5 - 3) x 307.2
        {{2, 9, 9}, kRed, 2150},   // 7 x 307.2
        {{9, 9, 4}, kBlue, 1536},  // 5 x 307.2
        {{3, 3, 8}, kBlue, 0},     // red and green tie: blue is taken, with no shift
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.raised);
        test::TestProgram t;
        Workspace& ws = t.program.workspace;
        ws.BinnedMode = true;
        ws.SetGeometry();
        ws.ColourImage = true;
        fillStartBins(ws, k.startBins);
        const ColourCopy before = copyOut(ws);
        ASSERT_EQ(BalanceColourHistogram(t.program), ColourResult::Done);
        std::array<PlaneData, 3> expected = before.colour;
        for (auto& v : expected[k.raised])
            v = Pixel(std::min(int(v) + k.by, 65535));
        expectPlanes(expected, ws);
        t.program.undoLastColourFilter();
        expectPlanes(before.colour, ws);
    }
}

// --- Chromatism --------------------------------------------------------------

std::array<PlaneData, 3> referenceChromatism(std::array<PlaneData, 3> p, int w, int h, int first,
                                             const ChromatismOffsets& o)
{
    const std::pair<int, std::pair<int, int>> moves[2] = {{kRed, {o.redHorizontal, o.redVertical}},
                                                          {kBlue, {o.blueHorizontal, o.blueVertical}}};
    for (const auto& [c, hv] : moves) {
        // Each step reads from a copy made before that step, so a shift never picks up values this
        // step has already moved. Green is never moved.
        PlaneData old = p[c];
        // Horizontal step: pixel x takes the value at x + offset. Where that falls outside the
        // row, it keeps its own value.
        for (int y = first; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px(p[c], w, x, y) = (x + hv.first >= 0 && x + hv.first < w) ? px(old, w, x + hv.first, y)
                                                                            : px(old, w, x, y);
        old = p[c];
        // Vertical step: rows above `first` are neither moved nor used as a source. With a label
        // stamped, `first` is 10, so the top 10 rows stay as they were.
        for (int y = first; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px(p[c], w, x, y) = (y + hv.second >= first && y + hv.second < h) ? px(old, w, x, y + hv.second)
                                                                                 : px(old, w, x, y);
    }
    return p;
}

TEST(ColourAdjust, ChromatismShiftsRedAndBlueAgainstGreen)
{
    const ChromatismOffsets cases[] = {{1, 0, 0, 0}, {-3, 2, 3, -1}, {0, -3, -2, 3}};
    for (const bool label : {false, true})
        for (const ChromatismOffsets& o : cases) {
            SCOPED_TRACE(::testing::Message() << "label " << label << " offsets " << o.redHorizontal << " "
                                              << o.redVertical << " " << o.blueHorizontal << " " << o.blueVertical);
            test::TestProgram t;
            Workspace& ws = t.program.workspace;
            fillColourImage(ws, 31);
            if (label)
                test::stampLabel(ws);
            const ColourCopy before = copyOut(ws);
            ASSERT_EQ(AdjustChromatism(t.program, o), ColourResult::Done);
            expectPlanes(referenceChromatism(before.colour, ws.ImageWidth, ws.ImageHeight, label ? 10 : 0, o), ws);
            if (o.redHorizontal == 1 && !label) {
                // Worked case: each red value takes its right neighbour's; the last column keeps its own.
                const int w = ws.ImageWidth;
                EXPECT_EQ(ws.ColourPlanes[kRed][5], before.colour[kRed][6]);
                EXPECT_EQ(ws.ColourPlanes[kRed][std::size_t(w) * 3 + w - 1], before.colour[kRed][std::size_t(w) * 3 + w - 1]);
            }
        }
}

// --- Colour overload smoothing -----------------------------------------------

TEST(ColourAdjust, OverloadSmoothingMatchesItsPassesAndSmoothing)
{
    test::forEachLoopForm([&] {
        test::TestProgram t;
        Workspace& ws = t.program.workspace;
        fillColourImage(ws, 41);
        ColourCopy expected = copyOut(ws);
        const ColourCopy before = expected;
        const int w = ws.ImageWidth, h = ws.ImageHeight;
        // The reference order is the two row passes, then one 5 x 5 smoothing, then two 3 x 3
        // smoothings on every plane.
        referenceOverloadPasses(expected, w, h);
        for (int c = 0; c < 3; ++c) {
            expected.colour[c] =
                referenceSmooth(expected.colour[c], w, h, 2, kColourKernel5.data(), kColourKernel5Divisor);
            for (int pass = 0; pass < 2; ++pass)
                expected.colour[c] =
                    referenceSmooth(expected.colour[c], w, h, 1, kColourKernel3.data(), kColourKernel3Divisor);
        }
        ASSERT_EQ(ColourOverloadSmoothing(t.program), ColourResult::Done);
        expectPlanes(expected.colour, ws);
        EXPECT_TRUE(std::equal(expected.lum.begin(), expected.lum.end(), ws.CurrentImage.data()));
        // This shows that the seeded image reaches the luminance steps, so the luminance
        // comparison above tests something.
        EXPECT_NE(expected.lum, before.lum); // the seeded image does reach the luminance steps
        EXPECT_EQ(ws.HistoryLines[0], "Colour Overload Filter");
        t.program.undoLastColourFilter();
        expectPlanes(before.colour, ws);
    });
}

// --- Grey images and undo -----------------------------------------------------

TEST(ColourAdjust, EveryAdjustmentRefusesAGreyImageWithMessage69AndChangesNothing)
{
    // Every command is run through one signature. The balance case uses a nonzero red start and
    // saturation 3, so a colour image would be changed.
    const std::pair<const char*, std::function<ColourResult(Program&)>> commands[] = {
        {"balance", [](Program& p) { return ColourBalanceApply(p, ColourBalance{{-2, 0, 0}}, 3); }},
        {"histogram balance", BalanceColourHistogram},
        {"chromatism", [](Program& p) { return AdjustChromatism(p, {1, 1, -1, -1}); }},
        {"overload smoothing", ColourOverloadSmoothing},
        {"low pass", LowPassColourFilter},
        {"anti-alias", [](Program& p) { return AntiAliasFilter(p); }},
    };
    for (const auto& [name, run] : commands) {
        SCOPED_TRACE(name);
        test::TestProgram t;
        Workspace& ws = t.program.workspace;
        fillColourImage(ws, 2);
        ws.ColourImage = false;
        const ColourCopy before = copyOut(ws);
        for (int c = 0; c < 3; ++c)
            std::fill_n(ws.ColourUndo[c].data(), ws.PixelCount, Pixel(77));
        int redisplays = 0;
        t.program.setRedisplay([&] { ++redisplays; });
        EXPECT_EQ(run(t.program), ColourResult::NotColour);
        EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgNotColour});
        EXPECT_EQ(redisplays, 0);
        expectPlanes(before.colour, ws);
        EXPECT_TRUE(std::equal(before.lum.begin(), before.lum.end(), ws.CurrentImage.data()));
        // The marker is still in place and the history is empty: a refused command takes no
        // snapshot and adds no history line.
        EXPECT_EQ(ws.ColourUndo[0][100], 77);
        EXPECT_EQ(ws.historyLineCount(), 0);
    }
}

} // namespace
} // namespace kor
