/*
 * Tests the colour file paths: the RGB FITS cube export, the colour TIFF, the four-plane FITS and
 * colour raw forms with their flat, and the refusal of damaged colour files. Each test builds a
 * scratch program with test::TestProgram and fills its workspace with known planes through
 * makeImage: luminance pattern 1 and colour planes 2, 3 and 4. It then saves, and reads the result
 * back either with an outside library (cfitsio, libtiff) or through LoadRawFile. Expected samples
 * come from RenderColour with the same setting the save used, so the file is compared with the
 * renderer rather than with fixed numbers. Refusal tests first load a different image and then use
 * planeEquals to show the failed load left it untouched.
 */
#include "display/BackgroundLevel.h"
#include "display/ColourRender.h"
#include "display/Display.h"
#include "files/FilesTestSupport.h"
#include "files/FitsFile.h"
#include "files/RawFile.h"
#include "files/TiffFile.h"
#include "messages/Messages.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <fitsio.h>
#include <tiffio.h>

#include <fstream>
#include <vector>

namespace kor {
namespace {

using test::makeImage;
using test::planeEquals;

// Renders pixel i from the luminance plane and the three colour planes with the 16-bit rendering
// for the given colour setting. The RGB FITS test and the 16-bit TIFF case take their expected
// samples from here.
RenderedColour rendered16(const Workspace& ws, std::size_t i, int setting)
{
    return RenderColour(ws.CurrentImage[i], ws.ColourPlanes[0][i], ws.ColourPlanes[1][i], ws.ColourPlanes[2][i],
                        colourRendering16(setting));
}

// Reads a string keyword through cfitsio. A lookup that sets any nonzero status comes back as
// "(missing)", so a card that is absent shows in the assertion message instead of comparing as an
// empty string.
std::string keyword(fitsfile* f, const char* name)
{
    char value[FLEN_VALUE] = {0};
    int status = 0;
    fits_read_key(f, TSTRING, name, value, nullptr, &status);
    return status == 0 ? value : "(missing)";
}

// cfitsio reads the export as a 3 x H x W cube whose first stored row is the
// bottom image row, each plane the 16-bit rendering.
TEST(RgbFits, CfitsioReadsTheRenderedCubeBottomRowFirst)
{
    // Runs once binned (mode 2, digit '2') and once full frame (mode 1, digit '1'), the pairing
    // every makeImage call in these tests keeps.
    for (const bool binned : {true, false}) {
        test::TestProgram t;
        Program& p = t.program;
        Workspace& ws = p.workspace;
        makeImage(ws, binned, true, binned ? 2 : 1, binned ? '2' : '1');
        p.settings.colourSetting = 4;
        const auto path = t.dir / "rgb.FIT";
        ASSERT_TRUE(SaveRgbFitsFile(p, path));
        EXPECT_TRUE(t.messages.codes().empty());
        // Binned data ends inside a FITS record and is completed with zeros.
        EXPECT_EQ(std::filesystem::file_size(path), binned ? 15310080u : 61220160u);

        fitsfile* f = nullptr;
        int status = 0;
        // The cube is opened by cfitsio rather than by the program's own reader, so the header and
        // the data order are checked by an independent parser.
        ASSERT_EQ(fits_open_file(&f, path.c_str(), READONLY, &status), 0) << status;
        int naxis = 0;
        long naxes[3] = {0, 0, 0};
        fits_get_img_dim(f, &naxis, &status);
        // FITS lists the fastest axis first: NAXIS1 is the width, NAXIS2 the height, and the third
        // axis counts the three colour planes.
        fits_get_img_size(f, 3, naxes, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(naxis, 3);
        EXPECT_EQ(naxes[0], ws.ImageWidth);
        EXPECT_EQ(naxes[1], ws.ImageHeight);
        EXPECT_EQ(naxes[2], 3);
        EXPECT_EQ(keyword(f, "FILTER1"), "RED");
        EXPECT_EQ(keyword(f, "FILTER2"), "GRN");
        EXPECT_EQ(keyword(f, "FILTER3"), "BLU");
        EXPECT_EQ(keyword(f, "ROWORDER"), "BOTTOM-UP");

        // One call reads the whole cube. Red, green and blue come one after another, each
        // PixelCount samples long, so the sample `at` of plane k lies at k * PixelCount + at.
        std::vector<std::uint16_t> cube(ws.PixelCount * 3);
        long first[3] = {1, 1, 1};
        fits_read_pix(f, TUSHORT, first, long(cube.size()), nullptr, cube.data(), nullptr, &status);
        fits_close_file(f, &status);
        ASSERT_EQ(status, 0);
        const std::size_t w = std::size_t(ws.ImageWidth);
        std::size_t wrong = 0;
        for (std::size_t j = 0; j < std::size_t(ws.ImageHeight); ++j) {
            // BOTTOM-UP order means stored row j holds image row H - 1 - j. For a height of 3,
            // stored row 0 is image row 2.
            const std::size_t imageRow = std::size_t(ws.ImageHeight) - 1 - j;
            for (std::size_t x = 0; x < w; ++x) {
                const RenderedColour e = rendered16(ws, imageRow * w + x, 4);
                const std::size_t at = j * w + x;
                wrong += cube[at] != e.red || cube[ws.PixelCount + at] != e.green ||
                         cube[2 * ws.PixelCount + at] != e.blue;
            }
        }
        EXPECT_EQ(wrong, 0u) << (binned ? "binned" : "full frame");
        // The image itself is untouched by the export.
        EXPECT_TRUE(ws.ColourImage);
        // The export must leave the workspace as makeImage filled it: luminance still pattern 1
        // and the colour planes still patterns 2 to 4.
        EXPECT_TRUE(planeEquals(ws.CurrentImage, ws.PixelCount, 1));
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_TRUE(planeEquals(ws.ColourPlanes[k], ws.PixelCount, 2 + k));
    }
}

// A grey image has no planes to make a cube from. The save returns false, reports
// kMsgRgbFitsNeedsColour as its only message, and creates no file.
TEST(RgbFits, GreyImageGivesMessage72AndWritesNothing)
{
    test::TestProgram t;
    makeImage(t.program.workspace, true, false, 2, '2');
    const auto path = t.dir / "rgb.FIT";
    EXPECT_FALSE(SaveRgbFitsFile(t.program, path));
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgRgbFitsNeedsColour});
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The name doubles as the test-name suffix. `sixteen` picks 16-bit samples through tiff16Bit, and
// `autoContrast` compares against the displayed bitmap instead of the renderer.
struct TiffCase {
    const char* name;
    bool binned, sixteen, autoContrast;
};

class ColourTiff : public testing::TestWithParam<TiffCase> {};

// libtiff reads RGB samples equal to the rendering: 16-bit, 8-bit (the 16-bit
// rendering / 256, the luminance saturated from 65534), and with automatic
// contrast exactly the colours of the displayed picture.
TEST_P(ColourTiff, LibtiffReadsTheRenderedSamples)
{
    const TiffCase& c = GetParam();
    test::TestProgram t;
    Program& p = t.program;
    // startUp is needed only so that buildDisplayBitmap has a directory to write its bitmap into.
    p.startUp(); // the root directory the display bitmap goes to
    Workspace& ws = p.workspace;
    makeImage(ws, c.binned, true, c.binned ? 2 : 1, c.binned ? '2' : '1');
    // Pixel 7 is given the luminance 65534, the value from which the comment above says the 8-bit
    // form saturates. It is still checked with the same formula as every other pixel.
    ws.CurrentImage[7] = 65534;
    ws.AutoContrast = c.autoContrast;
    p.settings.tiff16Bit = c.sixteen ? 'y' : 'n';
    p.settings.colourSetting = 2;
    const auto path = t.dir / "colour.TIF";
    ASSERT_TRUE(SaveTiffFile(p, path));

    std::vector<std::uint8_t> screen;
    if (c.autoContrast) {
        // With automatic contrast the expected colours are those of the screen. The display bitmap
        // is built and its whole file read into `screen`.
        ASSERT_EQ(buildDisplayBitmap(p, {}, {}, {}), BitmapResult::Ok);
        std::ifstream in(p.paths.displayBitmap(), std::ios::binary);
        screen.assign(std::istreambuf_iterator<char>(in), {});
    }

    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    EXPECT_EQ(width, std::uint32_t(ws.ImageWidth));
    EXPECT_EQ(height, std::uint32_t(ws.ImageHeight));
    EXPECT_EQ(bits, c.sixteen ? 16 : 8);
    EXPECT_EQ(samples, 3);
    EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(rowsPerStrip, 109u);
    // libtiff counts strips as the height divided by the 109 rows per strip, rounded up, so the
    // binned and full-frame heights give different counts.
    EXPECT_EQ(TIFFNumberOfStrips(tif), c.binned ? 12u : 24u);

    std::vector<std::uint8_t> row(std::size_t(TIFFScanlineSize(tif)));
    // Bitmap rows are widened to a multiple of 4 pixels of 3 bytes each. A width of 5 becomes 8
    // pixels, which is 24 bytes.
    const std::size_t storedRowBytes = ((std::size_t(width) + 3) & ~std::size_t(3)) * 3; // widened to 4 pixels
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        ASSERT_EQ(TIFFReadScanline(tif, row.data(), y), 1);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * width + x;
            int expected[3];
            if (c.autoContrast) {
                // The display bitmap has 54 bytes of file and info headers. Its rows are stored
                // bottom up and its pixels as blue, green, red, so row and byte order are both
                // reversed here.
                const std::uint8_t* bgr = screen.data() + 54 + std::size_t(height - 1 - y) * storedRowBytes + 3 * x;
                expected[0] = bgr[2], expected[1] = bgr[1], expected[2] = bgr[0];
            } else if (c.sixteen) {
                const RenderedColour e = rendered16(ws, i, 2);
                expected[0] = e.red, expected[1] = e.green, expected[2] = e.blue;
            } else {
                const RenderedColour e = RenderColour(ws.CurrentImage[i], ws.ColourPlanes[0][i], ws.ColourPlanes[1][i],
                                                      ws.ColourPlanes[2][i], colourRenderingTiff8(2));
                // An 8-bit sample is the top byte of the 8-bit TIFF rendering's 16-bit value,
                // which is why each channel is divided by 256.
                expected[0] = e.red / 256, expected[1] = e.green / 256, expected[2] = e.blue / 256;
            }
            for (int k = 0; k < 3; ++k) {
                const std::size_t s = std::size_t(x) * 3 + std::size_t(k);
                // A 16-bit sample takes two bytes, assembled low byte first, and s counts samples
                // across the row.
                const int got = c.sixteen ? row[2 * s] | row[2 * s + 1] << 8 : row[s];
                wrong += got != expected[k];
            }
        }
    }
    TIFFClose(tif);
    EXPECT_EQ(wrong, 0u);
}

// The fourth argument names each instance after its `name` field, for example
// Forms/ColourTiff.LibtiffReadsTheRenderedSamples/Binned8.
INSTANTIATE_TEST_SUITE_P(Forms, ColourTiff,
                         testing::Values(TiffCase{"Binned16", true, true, false},
                                         TiffCase{"Binned8", true, false, false},
                                         TiffCase{"Binned8AutoContrast", true, false, true},
                                         TiffCase{"Full16", false, true, false},
                                         TiffCase{"Full8AutoContrast", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Replaces card cardNumber (1-based) of a saved file with `text`, padded with spaces to a whole
// card. Opening for input and output keeps every other byte in place.
void patchCard(const std::filesystem::path& path, int cardNumber, const std::string& text)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string card = text;
    card.resize(kFitsCardBytes, ' ');
    f.seekp(std::streamoff(cardNumber - 1) * std::streamoff(kFitsCardBytes));
    f.write(card.data(), std::streamsize(card.size()));
}

// `savedColour` picks whether the file is saved as one plane or as four. `card` and `text` give
// the replacement card, and `message` is the single code the refusal must give.
struct PlaneClaim {
    const char* name;
    bool savedColour;
    int card;
    const char* text;
    int message;
};

class FitsPlaneClaim : public testing::TestWithParam<PlaneClaim> {};

// The header's plane count must agree with what the file holds; a file that
// disagrees is refused before any pixel is read.
TEST_P(FitsPlaneClaim, IsRefusedAndChangesNothing)
{
    const PlaneClaim& c = GetParam();
    test::TestProgram t;
    Program& p = t.program;
    Workspace& ws = p.workspace;
    makeImage(ws, true, c.savedColour, 2, '2');
    const auto path = t.dir / "claim.FIT";
    ASSERT_TRUE(SaveFitsFile(p, path));
    patchCard(path, c.card, c.text);

    // The workspace then gets a full-frame colour image whose luminance is pattern 9, so any
    // change made by the refused load would show.
    makeImage(ws, false, true, 1, '1');
    for (std::size_t i = 0; i < ws.PixelCount; ++i)
        ws.CurrentImage[i] = test::patternValue(i, 9);
    EXPECT_EQ(LoadRawFile(p, path), LoadResult::Failed);
    EXPECT_EQ(t.messages.codes(), std::vector<int>{c.message});
    EXPECT_TRUE(ws.ColourImage);
    EXPECT_FALSE(ws.BinnedMode);
    EXPECT_TRUE(planeEquals(ws.CurrentImage, ws.PixelCount, 9));
    for (unsigned k = 0; k < 3; ++k)
        EXPECT_TRUE(planeEquals(ws.ColourPlanes[k], ws.PixelCount, 2 + k));
}

// A one-plane file that claims three axes fails with the load message. A four-plane file that
// claims two axes, or only three planes, is refused as not ours.
INSTANTIATE_TEST_SUITE_P(
    Headers, FitsPlaneClaim,
    testing::Values(PlaneClaim{"ThreeAxesInAOnePlaneFile", false, 3, "NAXIS   =                    3 /", kMsgFitsLoadFailed},
                    PlaneClaim{"TwoAxesInAFourPlaneFile", true, 3, "NAXIS   =                    2 /", kMsgFitsNotOurs},
                    PlaneClaim{"ThreePlanesInAFourPlaneFile", true, 6, "NAXIS3  =                    3 /",
                               kMsgFitsNotOurs}),
    [](const auto& info) { return std::string(info.param.name); });

// The four-plane form and the colour raw form keep the luminance and every
// plane; a colour flat keeps the luminance alone.
TEST(ColourFiles, FourPlaneFitsAndRawAndFlatOfABinnedColourImage)
{
    test::TestProgram t;
    Program& p = t.program;
    Workspace& ws = p.workspace;
    makeImage(ws, true, true, 2, '2');
    const auto fits = t.dir / "four.FIT";
    const auto raw = t.dir / "colour~";
    const auto flat = t.dir / "flat~";
    ASSERT_TRUE(SaveFitsFile(p, fits));
    ASSERT_TRUE(SaveRawFile(p, raw));
    ASSERT_TRUE(SaveFlatFile(p, flat));
    // The four-plane FITS of a binned colour image is as long as a full-frame FITS, and the colour
    // raw as long as a full raw. The flat holds only the binned luminance and ends with its
    // ten-character trailer.
    EXPECT_EQ(std::filesystem::file_size(fits), kFitsFullLength);
    EXPECT_EQ(std::filesystem::file_size(raw), kRawFullLength);
    EXPECT_EQ(std::filesystem::file_size(flat), kRawBinnedLength);
    EXPECT_EQ(test::fileTail(flat, 10), "FLAT B 2  ");
    {
        std::ifstream in(fits, std::ios::binary);
        // The first 32 bytes carry SIMPLE = F, marking the four-plane form as non-standard, just
        // as the Colour16 header test expects.
        std::string first(32, '\0');
        in.read(first.data(), 32);
        EXPECT_EQ(first, "SIMPLE  =                    F /");
    }
    for (const auto& path : {fits, raw}) {
        // Each file is loaded over a full-frame grey image, so the binned flag, the colour flag
        // and all four planes can only have come from the file.
        makeImage(ws, false, false, 1, '1');
        ASSERT_EQ(LoadRawFile(p, path), LoadResult::Image) << path;
        EXPECT_TRUE(ws.ColourImage) << path;
        EXPECT_TRUE(ws.BinnedMode) << path;
        EXPECT_TRUE(planeEquals(ws.CurrentImage, ws.PixelCount, 1)) << path;
        for (unsigned k = 0; k < 3; ++k)
            EXPECT_TRUE(planeEquals(ws.ColourPlanes[k], ws.PixelCount, 2 + k)) << path << " plane " << k;
    }
    EXPECT_TRUE(t.messages.codes().empty());
}

// A colour file cut short anywhere (inside the header, at the end of a plane,
// one byte before the end) is refused with one message, and the image, its
// planes and its flags stay as they were. Binned and full-frame colour, both
// the four-plane FITS form and the colour raw form.
TEST(ColourFiles, ATruncatedColourFileIsRefusedAndChangesNothing)
{
    for (const bool binned : {true, false}) {
        test::TestProgram t;
        Program& p = t.program;
        Workspace& ws = p.workspace;
        makeImage(ws, binned, true, binned ? 2 : 1, binned ? '2' : '1');
        // Two bytes per 16-bit sample.
        const std::uint64_t planeBytes = 2 * std::uint64_t(ws.PixelCount);
        const auto fits = t.dir / "colour.FIT";
        const auto raw = t.dir / "colour~";
        ASSERT_TRUE(SaveFitsFile(p, fits));
        ASSERT_TRUE(SaveRawFile(p, raw));
        for (const auto& whole : {fits, raw}) {
            const std::uint64_t size = std::filesystem::file_size(whole);
            const bool isFits = whole == fits;
            // FITS pixel data starts after one 2880-byte header record, while a raw file has no
            // header.
            const std::uint64_t dataStart = isFits ? 2880 : 0;
            // A raw file is known by its length, and one full-frame plane is
            // a whole file of its own: the raw cut stops a byte past it.
            std::vector<std::uint64_t> cuts{0, 1, size - 1, dataStart + planeBytes + (isFits ? 0 : 1),
                                            dataStart + 3 * planeBytes + 7};
            // A cut at 1000 bytes falls inside the FITS header.
            if (isFits)
                cuts.push_back(1000);
            const auto cut = t.dir / "cut";
            for (const std::uint64_t length : cuts) {
                // A cut that is not shorter than the file would leave it whole, so it is skipped.
                if (length >= size)
                    continue;
                SCOPED_TRACE((isFits ? "FITS " : "raw ") + std::string(binned ? "binned " : "full ") +
                             std::to_string(length) + " of " + std::to_string(size) + " bytes");
                std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
                std::filesystem::resize_file(cut, length);
                // The workspace gets the opposite binning, a grey image and luminance pattern 9.
                // The flags and planes checked below must keep exactly these values.
                makeImage(ws, !binned, false, binned ? 1 : 2, binned ? '1' : '2');
                for (std::size_t i = 0; i < ws.PixelCount; ++i)
                    ws.CurrentImage[i] = test::patternValue(i, 9);
                // Messages are cleared before each cut, so every refusal is held to exactly one
                // message of its own.
                t.messages.messages.clear();
                EXPECT_EQ(LoadRawFile(p, cut), LoadResult::Failed);
                EXPECT_EQ(t.messages.messages.size(), 1u);
                EXPECT_FALSE(ws.ColourImage);
                EXPECT_EQ(ws.BinnedMode, !binned);
                EXPECT_TRUE(planeEquals(ws.CurrentImage, ws.PixelCount, 9));
                // The last sample of each colour plane must still be 0, as it was before the load.
                for (unsigned k = 0; k < 3; ++k)
                    EXPECT_EQ(ws.ColourPlanes[k][ws.PixelCount - 1], 0) << "plane " << k;
            }
        }
    }
}

} // namespace
} // namespace kor
