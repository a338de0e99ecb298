/*
 * Tests RenderColour, which turns a luminance and three colour planes into a clamped colour under
 * a ColourRendering built for the 16-bit, 8-bit TIFF or display form, against worked values and a
 * plain reference formula. It then checks that renderDisplayRow and buildDisplayBitmap emit
 * exactly RenderColour's bytes in blue, green, red order for every setting, with and without an
 * automatic-contrast map and in every binning geometry, and that the single-plane choices show one
 * plane as grey.
 */
#include "display/ColourRender.h"
#include "display/BackgroundLevel.h"
#include "display/Display.h"
#include "files/BitmapFile.h"
#include "processing/HotLoops.h"
#include "processing/ProcessingFixtures.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <vector>

namespace kor {
namespace {

// The rendering written straight from its definition, one colour at a time.
int referenceColour(int l, int value, int r, int g, int b, int setting, int top, int saturatedFrom,
                    const ContrastMap* contrast)
{
    // The setting maps to a strength s: setting 1 gives 1, setting 3 gives 2 and setting 9 gives
    // 5.
    const double s = (setting + 1) * 0.5;
    const int m = std::max({r, g, b});
    // Each colour is scaled by its share of the strongest plane; a saturated luminance or
    // all-black planes give ratio 1, so every colour then gets the luminance-only result.
    const double ratio = (l >= saturatedFrom || m == 0) ? 1.0 : double(value) / m;
    // With a contrast map the mapped luminance is scaled by 1 + s(ratio - 1); without one, l is
    // scaled by 1.2 + 0.5 s(ratio - 1), so the strongest colour comes out as 1.2 l before
    // clamping.
    const double out = contrast ? (*contrast)[l] * (1 + s * (ratio - 1)) : l * (1.2 + 0.5 * s * (ratio - 1));
    // Truncates toward zero before clamping to 0..top, so 199.99 becomes 199.
    return int(std::clamp(std::trunc(out), 0.0, double(top)));
}

TEST(RenderColour, WorkedValuesAndLimits)
{
    struct Case {
        const char* what;
        int l, r, g, b, setting;
        RenderedColour expected;
    };
    // Worked through the first case: s = 1, so red (ratio 1) gives 1000 x 1.2 = 1200, green (ratio
    // 0.5) gives 1000 x 0.95 = 950, and blue (ratio 0) gives 1000 x 0.7 = 700.
    const Case cases[] = {
        {"setting 1 pulls the weaker colours by half their gap", 1000, 100, 50, 0, 1, {1200, 950, 700}},
        {"a saturated luminance ignores the planes", 65535, 100, 50, 0, 3, {65535, 65535, 65535}},
        {"black planes render grey at 1.2 l", 1000, 0, 0, 0, 3, {1200, 1200, 1200}},
        {"bright colours stop at 65535", 60000, 10, 10, 10, 3, {65535, 65535, 65535}},
        {"a strong pull stops at 0", 1000, 100, 0, 100, 9, {1200, 0, 1200}},
        {"a setting outside 1 to 9 counts as 3 (1.2 - 1 is just below 0.2)", 1000, 100, 50, 0, 0, {1200, 700, 199}},
        {"and so does one above 9", 1000, 100, 50, 0, 10, {1200, 700, 199}},
        {"black luminance stays black", 0, 65535, 0, 0, 3, {0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderColour(c.l, c.r, c.g, c.b, colourRendering16(c.setting)), c.expected) << c.what;

    // The 8-bit TIFF counts 65534 as saturated already; the 16-bit forms do not.
    EXPECT_EQ(RenderColour(65534, 100, 0, 0, colourRenderingTiff8(3)), (RenderedColour{65535, 65535, 65535}));
    EXPECT_EQ(RenderColour(65534, 100, 0, 0, colourRendering16(3)).green, 13106); // 65534 x (1.2 - 1)
    // The display's byte luminance is saturated at 255.
    EXPECT_EQ(RenderColour(255, 100, 0, 0, colourRenderingDisplay(3, nullptr)), (RenderedColour{255, 255, 255}));
    // With setting 1 the display form scales l = 100 by the same factors as the first case, giving
    // 120, 95 and 70.
    EXPECT_EQ(RenderColour(100, 100, 50, 0, colourRenderingDisplay(1, nullptr)), (RenderedColour{120, 95, 70}));
}

TEST(RenderColour, ContrastVariantScalesTheMappedLuminance)
{
    const ContrastMap map = autoContrastMap(20);
    // j is the mapped luminance of byte 120 under a background level of 20.
    const int j = map[120];
    ASSERT_GT(j, 0);
    // s = 2 for setting 3: the half-strength colour is J (1 + 2 (0.5 - 1)) = 0.
    EXPECT_EQ(RenderColour(120, 200, 100, 200, colourRenderingDisplay(3, &map)), (RenderedColour{j, 0, j}));
    // At or below the background level everything is black.
    EXPECT_EQ(RenderColour(20, 200, 100, 0, colourRenderingDisplay(3, &map)), (RenderedColour{0, 0, 0}));
    // A saturated byte gives map[255] in every colour.
    EXPECT_EQ(RenderColour(255, 200, 0, 0, colourRenderingDisplay(9, &map)),
              (RenderedColour{map[255], map[255], map[255]}));
}

TEST(RenderColour, MatchesThePlainDefinitionOnRandomPixels)
{
    // Seeded so that a failure reproduces; every seventh pixel draws its four values from the edge
    // list instead of the full range.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> any(0, 65535);
    const int edges[] = {0, 1, 254, 255, 256, 65534, 65535};
    const ContrastMap map = autoContrastMap(37);
    for (int n = 0; n < 200000; ++n) {
        int v[4];
        for (int& x : v)
            x = (n % 7 == 0) ? edges[std::size_t(any(rng)) % std::size(edges)] : any(rng);
        // Settings cycle through 1 to 9 only, because the reference applies no fallback for other
        // settings.
        const int setting = 1 + n % 9;
        struct Form {
            ColourRendering rendering;
            int l;
            int top, saturatedFrom;
            const ContrastMap* contrast;
        };
        // The display forms take only the high byte of the luminance, so their top and saturation
        // level are both 255.
        const int byte = v[0] >> 8;
        // The TIFF form differs from the 16-bit one only in treating 65534 as saturated.
        const Form forms[] = {
            {colourRendering16(setting), v[0], 65535, 65535, nullptr},
            {colourRenderingTiff8(setting), v[0], 65535, 65534, nullptr},
            {colourRenderingDisplay(setting, nullptr), byte, 255, 255, nullptr},
            {colourRenderingDisplay(setting, &map), byte, 255, 255, &map},
        };
        for (const Form& f : forms) {
            const RenderedColour got = RenderColour(f.l, v[1], v[2], v[3], f.rendering);
            // The reference is called once per colour, with that colour as the value and all three
            // planes for the maximum.
            const int expected[3] = {
                referenceColour(f.l, v[1], v[1], v[2], v[3], setting, f.top, f.saturatedFrom, f.contrast),
                referenceColour(f.l, v[2], v[1], v[2], v[3], setting, f.top, f.saturatedFrom, f.contrast),
                referenceColour(f.l, v[3], v[1], v[2], v[3], setting, f.top, f.saturatedFrom, f.contrast)};
            ASSERT_EQ(got, (RenderedColour{expected[0], expected[1], expected[2]}))
                << "l " << f.l << " rgb " << v[1] << " " << v[2] << " " << v[3] << " setting " << setting;
        }
    }
}

// The display rows give exactly RenderColour's bytes for every setting, with
// and without the contrast map, in both loop forms. The colours are picked
// where the quotient of the rendering is a whole number or lies next to one
// (a colour half, a quarter or none of the strongest, tiny planes, equal
// colours) for every luminance byte, plus random ones.
TEST(ColourDisplay, RowsMatchRenderColourWhereTheQuotientIsNearlyWhole)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    ws.BinnedMode = true;
    ws.SetGeometry();
    const int width = ws.ImageWidth;
    // Only the first 24 rows of the binned image are filled and checked.
    const int rows = 24;
    std::mt19937 rng(5);
    const auto random16 = [&] { return int(rng() & 0xffff); };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            // Each row uses one strongest value, from 1 up to 65535, so that both tiny and
            // saturated planes get rows.
            const int strongest = std::array<int, 8>{1, 2, 3, 4, 20, 1000, 65534, 65535}[std::size_t(y % 8)];
            const int kind = (x + y) % 9;
            // The weak plane is chosen so that its quotient by the strongest is 0, a half, a
            // quarter, just below 1, three quarters or a fifth, where rounding differences would
            // show; kinds 6 to 8 draw it at random.
            const int weak = kind == 0   ? 0
                             : kind == 1 ? strongest / 2
                             : kind == 2 ? strongest / 4
                             : kind == 3 ? strongest - 1
                             : kind == 4 ? strongest * 3 / 4
                             : kind == 5 ? strongest / 5
                                         : random16() % (strongest + 1);
            // The high byte of the luminance is x mod 256, so each row passes through every
            // display byte.
            ws.CurrentImage[i] = std::uint16_t((x % 256) << 8 | (random16() & 0xff));
            // Which plane holds the strongest value rotates with the row and with every 256
            // columns, so each plane takes each role.
            const int order = (x / 256 + y) % 3;
            // Kind 8 sets the remaining plane equal to the strongest, giving two equal colours.
            const int other = kind == 8 ? strongest : random16() % (strongest + 1);
            ws.ColourPlanes[std::size_t(order)][i] = std::uint16_t(strongest);
            ws.ColourPlanes[std::size_t((order + 1) % 3)][i] = std::uint16_t(weak);
            // From row 16 onward the remaining plane is 0.
            ws.ColourPlanes[std::size_t((order + 2) % 3)][i] = std::uint16_t(y >= 16 ? 0 : other);
        }
    const ContrastMap map = autoContrastMap(30);
    std::vector<std::uint8_t> bgr(std::size_t(width) * 3);
    test::forEachLoopForm([&] {
        for (const ContrastMap* contrast : {static_cast<const ContrastMap*>(nullptr), &map})
            for (int setting = 0; setting <= 10; ++setting) {
                // Settings 0 and 10 lie outside 1 to 9, so they check the row code's handling of
                // out-of-range settings as well.
                const ColourRendering rendering = colourRenderingDisplay(setting, contrast);
                for (int y = 0; y < rows; ++y) {
                    renderDisplayRow(ws, y, PlaneChoice::Normal, setting, contrast, bgr.data());
                    for (int x = 0; x < width; ++x) {
                        const std::size_t i = std::size_t(y) * width + x;
                        const RenderedColour e = RenderColour(ws.CurrentImage[i] >> 8, ws.ColourPlanes[0][i],
                                                              ws.ColourPlanes[1][i], ws.ColourPlanes[2][i], rendering);
                        // The row is stored as blue, green and red, three bytes per pixel.
                        const RenderedColour got{bgr[3 * std::size_t(x) + 2], bgr[3 * std::size_t(x) + 1],
                                                 bgr[3 * std::size_t(x)]};
                        ASSERT_EQ(got, e)
                            << "x " << x << " y " << y << " setting " << setting << (contrast ? " with the map" : "");
                    }
                }
            }
    });
}

// A colour image whose pixels run through a seeded pattern, 0 and 65535 included.
void makeColourImage(Workspace& ws, bool binned, bool binDisplay)
{
    // SetGeometry runs after the binning flags are set, so that ImageWidth and PixelCount follow
    // them.
    ws.BinnedMode = binned;
    ws.BinDisplay = binDisplay;
    ws.SetGeometry();
    ws.ColourImage = true;
    std::mt19937 rng(77);
    for (std::size_t i = 0; i < ws.PixelCount; ++i) {
        // Every 9973rd luminance is 65535 and every 7919th plane value is 0, starting with pixel
        // 0, so both saturated luminance and black planes occur in every geometry.
        ws.CurrentImage[i] = std::uint16_t(i % 9973 == 0 ? 65535 : rng());
        for (Plane& p : ws.ColourPlanes)
            p[i] = std::uint16_t(i % 7919 == 0 ? 0 : rng());
    }
}

std::vector<std::uint8_t> slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One entry per geometry: the width and height of the displayed picture, and storedWidth, the
// width in pixels that each stored row is padded to.
struct ColourGeometry {
    const char* name;
    bool binned, binDisplay;
    int width, height, storedWidth;
};

class ColourDisplay : public testing::TestWithParam<ColourGeometry> {};

// Every pixel of the 24-bit file is the rendering of the pixel it shows.
TEST_P(ColourDisplay, EveryPixelIsTheRenderingOfItsImagePixel)
{
    const ColourGeometry& c = GetParam();
    test::TestProgram t;
    t.program.startUp();
    Workspace& ws = t.program.workspace;
    makeColourImage(ws, c.binned, c.binDisplay);
    t.program.settings.colourSetting = 5;
    ASSERT_EQ(buildDisplayBitmap(t.program, {}, {}, {}), BitmapResult::Ok);
    const auto file = slurp(t.program.paths.displayBitmap());
    // Rows are padded to a multiple of four bytes: 1950 pixels take 5850 bytes, stored as 5856,
    // which is 1952 x 3.
    const std::size_t rowBytes = std::size_t(c.storedWidth) * 3;
    // 54 is the bitmap header ahead of the pixel rows; the size check leaves no room for a
    // palette.
    ASSERT_EQ(file.size(), 54 + rowBytes * std::size_t(c.height));
    const int step = c.binDisplay ? 2 : 1;
    const ColourRendering rendering = colourRenderingDisplay(5, nullptr);
    for (int t2 = 0; t2 < c.height; ++t2) {
        const std::uint8_t* row = file.data() + 54 + std::size_t(t2) * rowBytes;
        // Rows are stored bottom-up, so stored row t2 shows display row height - 1 - t2; with a
        // binned display, each display pixel samples every second image row and column.
        const int y = (c.height - 1 - t2) * step;
        for (int x = 0; x < c.width; ++x) {
            const std::size_t i = std::size_t(y) * ws.ImageWidth + std::size_t(x) * step;
            const RenderedColour e = RenderColour(ws.CurrentImage[i] >> 8, ws.ColourPlanes[0][i], ws.ColourPlanes[1][i],
                                                  ws.ColourPlanes[2][i], rendering);
            ASSERT_EQ(row[3 * x], e.blue) << "x " << x << " stored row " << t2;
            ASSERT_EQ(row[3 * x + 1], e.green);
            ASSERT_EQ(row[3 * x + 2], e.red);
        }
        // The padding bytes after the last pixel of each row must be zero.
        for (std::size_t b = std::size_t(c.width) * 3; b < rowBytes; ++b)
            ASSERT_EQ(row[b], 0) << "filler of stored row " << t2;
    }
    EXPECT_EQ(t.progress.captions, std::vector<std::string>{"BUILDING COLOUR IMAGE"});
    EXPECT_EQ(t.progress.positions, (std::vector<int>{64, 128, 192, 256}));
}

INSTANTIATE_TEST_SUITE_P(EveryGeometry, ColourDisplay,
                         testing::Values(ColourGeometry{"Full", false, false, 3900, 2616, 3900},
                                         ColourGeometry{"FullBinDisplay", false, true, 1950, 1308, 1952},
                                         ColourGeometry{"Binned", true, false, 1950, 1308, 1952},
                                         ColourGeometry{"BinnedBinDisplay", true, true, 975, 654, 976}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ColourDisplay, SinglePlaneChoicesAndAutomaticContrast)
{
    test::TestProgram t;
    t.program.startUp();
    Workspace& ws = t.program.workspace;
    makeColourImage(ws, true, true);
    // Image row 200, column 80, which the binned display shows at (40, 100).
    const std::size_t i = std::size_t(100) * 2 * ws.ImageWidth + 2 * 40; // display (40, 100)
    ws.CurrentImage[i] = 0x9a00;
    ws.ColourPlanes[0][i] = 0x1100;
    ws.ColourPlanes[1][i] = 0x2200;
    ws.ColourPlanes[2][i] = 0x3300;
    const auto pixelAt = [&](PlaneChoice choice) {
        EXPECT_EQ(buildDisplayBitmap(t.program, {}, {}, {}, choice), BitmapResult::Ok);
        const auto file = slurp(t.program.paths.displayBitmap());
        // Stored row 654 - 1 - 100 in a file of 976-pixel rows, at pixel 40, read as blue, green,
        // red.
        const std::uint8_t* p = file.data() + 54 + std::size_t(654 - 1 - 100) * 976 * 3 + 40 * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // A single-plane choice shows the high byte of that plane as grey in all three colours.
    EXPECT_EQ(pixelAt(PlaneChoice::Red), (std::array<int, 3>{0x11, 0x11, 0x11}));
    EXPECT_EQ(pixelAt(PlaneChoice::Green), (std::array<int, 3>{0x22, 0x22, 0x22}));
    EXPECT_EQ(pixelAt(PlaneChoice::Blue), (std::array<int, 3>{0x33, 0x33, 0x33}));
    EXPECT_EQ(pixelAt(PlaneChoice::Luminance), (std::array<int, 3>{0x9a, 0x9a, 0x9a}));
    // The expected colour uses setting 3, the value the start-up settings must hold for this check
    // to match.
    const RenderedColour plain = RenderColour(0x9a, 0x1100, 0x2200, 0x3300, colourRenderingDisplay(3, nullptr));
    EXPECT_EQ(pixelAt(PlaneChoice::Normal), (std::array<int, 3>{plain.blue, plain.green, plain.red}));

    // With automatic contrast the colours scale the mapped luminance, the map
    // built from the band background level as for a grey picture.
    ws.AutoContrast = true;
    const ContrastMap map = autoContrastMap(BackgroundLevelByBand(ws));
    const RenderedColour contrast = RenderColour(0x9a, 0x1100, 0x2200, 0x3300, colourRenderingDisplay(3, &map));
    EXPECT_EQ(pixelAt(PlaneChoice::Normal), (std::array<int, 3>{contrast.blue, contrast.green, contrast.red}));
    // With automatic contrast, the luminance choice shows the mapped byte in all three colours.
    EXPECT_EQ(pixelAt(PlaneChoice::Luminance), (std::array<int, 3>{map[0x9a], map[0x9a], map[0x9a]}));
}

} // namespace
} // namespace kor
