#include "display/ScreenStretch.h"
#include "camera/FocusMode.h"
#include "display/Display.h"
#include "files/BitmapFile.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace kor {
namespace {

std::vector<std::uint8_t> slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A faint frame: a sky of 200 +- 3 counts (row y holds 197 + 3y mod 7, so row 1
// is the median 200), one star of 6000 and one saturated pixel.
void faintFrame(std::uint16_t* values, int width, int height)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values[std::size_t(y) * width + x] = std::uint16_t(197 + (x * 7 + y * 3) % 7);
    values[std::size_t(height / 2) * width + width / 2] = 6000;
    values[std::size_t(height / 3) * width + width / 3] = 65535;
}

TEST(ScreenStretch, MedianAndSpreadOfTheValues)
{
    const std::vector<std::uint16_t> values = {1, 2, 3, 4, 100};
    // Deviations from 3: 2 1 0 1 97, whose median is 1.
    EXPECT_EQ(screenStretchLevels(values.data(), values.size()), (ScreenStretchLevels{3, 1}));
    // Every second value: 1 3 100.
    EXPECT_EQ(screenStretchLevels(values.data(), values.size(), 2), (ScreenStretchLevels{3, 2}));
    EXPECT_EQ(screenStretchLevels(values.data(), 0), (ScreenStretchLevels{}));
}

// The fault it answers: the high byte of a 200-count sky is 0, a black screen.
// Through the curve the sky is a dim grey near a quarter of full brightness,
// the star stands out, full scale stays white, and the curve never falls.
TEST(ScreenStretch, FaintSkyBecomesVisibleAndFullScaleStaysWhite)
{
    std::vector<std::uint16_t> frame(128 * 128);
    faintFrame(frame.data(), 128, 128);
    std::vector<std::uint8_t> bytes(frame.size());
    screenStretchToBytes(frame.data(), frame.size(), bytes.data());
    EXPECT_EQ(frame[0] >> 8, 0);
    EXPECT_NEAR(bytes[128 + 5], 64, 2) << "the median sky at a quarter";
    EXPECT_LT(bytes[5] + 20, bytes[2 * 128 + 5]) << "3 counts of noise either side show";
    EXPECT_GT(bytes[64 * 128 + 64], 200) << "star";
    EXPECT_EQ(bytes[42 * 128 + 42], 255) << "saturated";

    const ScreenStretchTable table = screenStretchTable(screenStretchLevels(frame.data(), frame.size()));
    ASSERT_EQ(table.size(), 65536u);
    for (std::size_t v = 1; v < table.size(); ++v)
        ASSERT_GE(table[v], table[v - 1]) << v;
    EXPECT_EQ(table[0], 0);

    // Pictures without a spread: a flat field and a black frame still give a
    // defined curve, with full scale white.
    for (const ScreenStretchLevels flat : {ScreenStretchLevels{1000, 0}, ScreenStretchLevels{0, 0}}) {
        const ScreenStretchTable t = screenStretchTable(flat);
        EXPECT_EQ(t[65535], 255);
        EXPECT_LE(t[std::size_t(flat.median)], 128);
    }
}

// The display bitmap through the screen stretch: the sky shows, the image data
// is left as it was, and with the stretch off again the bitmap is byte for
// byte what it was before it was ever switched on.
TEST(ScreenStretch, DisplayBitmapFollowsTheFlagAndLeavesTheImageAlone)
{
    test::TestProgram t;
    t.program.startUp();
    Workspace& ws = t.program.workspace;
    ws.BinnedMode = true;
    ws.SetGeometry();
    faintFrame(ws.CurrentImage.data(), ws.ImageWidth, ws.ImageHeight);
    const std::vector<std::uint16_t> image(ws.CurrentImage.data(), ws.CurrentImage.data() + ws.PixelCount);

    ASSERT_EQ(buildDisplayBitmap(t.program, {}, {}, {}), BitmapResult::Ok);
    const auto plain = slurp(t.program.paths.displayBitmap());

    ws.ScreenStretch = true;
    ASSERT_EQ(buildDisplayBitmap(t.program, {}, {}, {}), BitmapResult::Ok);
    const auto stretched = readBitmapFile(t.program.paths.displayBitmap());
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->width, 1950);
    EXPECT_NEAR(int(stretched->indices[std::size_t(1) * 1950 + 100]), 64, 2);
    EXPECT_EQ(stretched->palette[200], (PaletteEntry{200, 200, 200, 0}));
    EXPECT_TRUE(std::equal(image.begin(), image.end(), ws.CurrentImage.data()));

    ws.FalseColour = true; // the false-colour palette still applies
    ASSERT_EQ(buildDisplayBitmap(t.program, {}, {}, {}), BitmapResult::Ok);
    EXPECT_EQ(readBitmapFile(t.program.paths.displayBitmap())->palette[100], falseColourEntry(100));
    ws.FalseColour = false;

    ws.ScreenStretch = false;
    ASSERT_EQ(buildDisplayBitmap(t.program, {}, {}, {}), BitmapResult::Ok);
    EXPECT_TRUE(slurp(t.program.paths.displayBitmap()) == plain);
}

// A faint colour picture keeps its hue through the stretch, and a single plane
// shows alone in grey, halved display included.
TEST(ScreenStretch, ColourRowsKeepTheirHue)
{
    test::TestProgram t;
    t.program.startUp();
    Workspace& ws = t.program.workspace;
    ws.BinnedMode = true;
    ws.SetGeometry();
    ws.ColourImage = true;
    faintFrame(ws.CurrentImage.data(), ws.ImageWidth, ws.ImageHeight);
    for (std::size_t i = 0; i < ws.PixelCount; ++i) {
        ws.ColourPlanes[0][i] = std::uint16_t(ws.CurrentImage[i] * 2); // reddish sky
        ws.ColourPlanes[1][i] = ws.CurrentImage[i];
        ws.ColourPlanes[2][i] = std::uint16_t(ws.CurrentImage[i] / 2);
    }
    const ScreenStretchTable table = screenStretchForImage(ws.CurrentImage.data(), ws.PixelCount);
    std::vector<std::uint8_t> bgr(std::size_t(ws.ImageWidth) * 3);
    renderStretchedColourRow(ws, 10, PlaneChoice::Normal, 3, table, bgr.data());
    EXPECT_GT(bgr[2], bgr[1]);
    EXPECT_GT(bgr[1], bgr[0]);
    EXPECT_GT(bgr[1], 30) << "not black";
    renderStretchedColourRow(ws, 10, PlaneChoice::Green, 3, table, bgr.data());
    EXPECT_EQ(bgr[0], table[ws.ColourPlanes[1][std::size_t(10) * ws.ImageWidth]]);
    EXPECT_EQ(bgr[0], bgr[2]);

    ws.BinDisplay = true;
    std::vector<std::uint8_t> half(std::size_t(ws.ImageWidth / 2) * 3);
    renderStretchedColourRow(ws, 5, PlaneChoice::Luminance, 3, table, half.data());
    EXPECT_EQ(half[3 * 7], table[ws.CurrentImage[std::size_t(10) * ws.ImageWidth + 14]]);

    ws.ScreenStretch = true;
    ASSERT_EQ(buildDisplayBitmap(t.program, {}, {}, {}), BitmapResult::Ok);
    const auto picture = readBitmapFile(t.program.paths.displayBitmap());
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 976); // widened to a multiple of 4
    EXPECT_GT((picture->rgb32[100] >> 16) & 0xff, 30u) << "red of the sky";
}

// The focus picture follows the screen stretch too, in plain grey.
TEST(ScreenStretch, FocusPictureShowsTheFaintSky)
{
    test::TestProgram t;
    t.program.startUp();
    Workspace& ws = t.program.workspace;
    faintFrame(ws.ReadoutImage.data(), 128, 128);
    ASSERT_EQ(writeFocusPicture(t.program), BitmapResult::Ok);
    EXPECT_EQ(readBitmapFile(t.program.paths.smallFrameBitmap())->indices[5], 0) << "high byte of the sky";
    ws.ScreenStretch = true;
    ASSERT_EQ(writeFocusPicture(t.program), BitmapResult::Ok);
    const auto picture = readBitmapFile(t.program.paths.smallFrameBitmap());
    ASSERT_TRUE(picture);
    EXPECT_NEAR(int(picture->indices[128 + 5]), 64, 2);
    EXPECT_EQ(picture->palette[64], (PaletteEntry{64, 64, 64, 0}));
}

} // namespace
} // namespace kor
