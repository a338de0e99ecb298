// Whole runs of the built programs, each started as its own process in a
// fresh directory with a fresh root directory, as a user would start them.

#include "e2e/RunProgram.h"
#include "support/TempDir.h"

#include <fitsio.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kor {
namespace {

namespace fs = std::filesystem;

// Long enough for a start-up under the sanitizers on a busy machine.
constexpr int kTimeoutSeconds = 240;
constexpr std::uintmax_t kSettingsFileBytes = 1435;

// A temporary directory to run in, and the root directory inside it, which
// does not exist yet (a first start).
struct RunPlace {
    test::TempDir dir;
    fs::path work = dir / "work";
    fs::path home = dir / "home";
    RunPlace() { fs::create_directories(work); }

    test::ProgramRun cli(const std::vector<std::string>& args) const
    {
        return test::runProgram(KOR_CLI_PROGRAM, args, work, {{"KOR_T53K_HOME", home.string()}}, kTimeoutSeconds);
    }
};

std::string describe(const test::ProgramRun& r)
{
    return "status " + std::to_string(r.status) + (r.timedOut ? " (timed out)" : "") + "\nstdout:\n" + r.out +
           "\nstderr:\n" + r.err;
}

struct Image {
    long width = 0, height = 0;
    std::vector<std::uint16_t> pixels; // top row first
};

// A 16-bit FITS image through cfitsio, with its OBJECT card.
Image readFits(const fs::path& path, std::string* object)
{
    Image image;
    fitsfile* f = nullptr;
    int status = 0, bitpix = 0, axes = 0;
    long size[2] = {};
    fits_open_file(&f, path.c_str(), READONLY, &status);
    fits_get_img_param(f, 2, &bitpix, &axes, size, &status);
    EXPECT_EQ(status, 0) << path;
    EXPECT_EQ(bitpix, SHORT_IMG);
    EXPECT_EQ(axes, 2);
    image.width = size[0];
    image.height = size[1];
    image.pixels.resize(std::size_t(size[0] * size[1]));
    int anyNull = 0;
    fits_read_img(f, TUSHORT, 1, long(image.pixels.size()), nullptr, image.pixels.data(), &anyNull, &status);
    char value[FLEN_VALUE] = {};
    if (object) {
        fits_read_key(f, TSTRING, "OBJECT", value, nullptr, &status);
        *object = value;
    }
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0) << path;
    return image;
}

// A 16-bit one-sample TIFF through libtiff.
Image readTiff16(const fs::path& path)
{
    Image image;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) {
        ADD_FAILURE() << "libtiff cannot open " << path;
        return image;
    }
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(samples, 1);
    image.width = width;
    image.height = height;
    image.pixels.resize(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y)
        EXPECT_EQ(TIFFReadScanline(tif, image.pixels.data() + std::size_t(y) * width, y), 1) << "row " << y;
    TIFFClose(tif);
    return image;
}

TEST(WholeRun, CommandLinePipelineOnTheSimulator)
{
    RunPlace place;
    // An exposure, two filters, and the image saved three ways; the file
    // names are relative to the directory the program runs in.
    const test::ProgramRun r =
        place.cli({"--simulator", "--object", "M42",         "expose",  "--mode",       "2",       "--time",
                   "5ms",         "median",   "1",           "6",       "unsharp-mask", "3",       "1",
                   "save-fits",   "m42.fit",  "save-tiff16", "m42.tif", "save",         "m42.raw", "history"});
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_NE(r.err.find("EXPOSURE UNDERWAY"), std::string::npos) << describe(r);
    EXPECT_NE(r.out.find("Median Filter : rad 1 ,power 0.6"), std::string::npos) << describe(r);
    EXPECT_NE(r.out.find("Unsharp Mask : rad 3 ,power 1"), std::string::npos) << describe(r);
    for (const char* name : {"m42.fit", "m42.tif", "m42.raw"}) {
        EXPECT_TRUE(fs::is_regular_file(place.work / name)) << name;
        EXPECT_FALSE(fs::exists(place.home / name)) << name;
    }
    // A new root gets the settings file with the defaults.
    EXPECT_EQ(fs::file_size(place.home / "KOR_T53K.ini"), kSettingsFileBytes);

    // The FITS and the TIFF hold the same 1950 x 1308 image, read back by
    // readers that are not ours; the simulated sky is not flat.
    std::string object;
    const Image fits = readFits(place.work / "m42.fit", &object);
    const Image tiff = readTiff16(place.work / "m42.tif");
    EXPECT_EQ(object, "M42");
    EXPECT_EQ(fits.width, 1950);
    EXPECT_EQ(fits.height, 1308);
    EXPECT_EQ(tiff.width, fits.width);
    EXPECT_EQ(tiff.height, fits.height);
    EXPECT_TRUE(tiff.pixels == fits.pixels);
    const auto [low, high] = std::minmax_element(fits.pixels.begin(), fits.pixels.end());
    EXPECT_LT(*low, *high);

    // A second run opens the raw file and saves it as FITS again: the same pixels.
    const test::ProgramRun again = place.cli({"open", "m42.raw", "save-fits", "again.fit", "info"});
    ASSERT_EQ(again.status, 0) << describe(again);
    EXPECT_NE(again.out.find("1950 x 1308"), std::string::npos) << describe(again);
    EXPECT_TRUE(readFits(place.work / "again.fit", nullptr).pixels == fits.pixels);
}

TEST(WholeRun, CommandLineFailuresEndTheProcessWithTheirStatus)
{
    RunPlace place;
    // A step that fails stops the pipeline with status 1: nothing after it runs.
    const test::ProgramRun failed = place.cli({"open", "missing.fit", "save-fits", "out.fit"});
    EXPECT_EQ(failed.status, 1) << describe(failed);
    EXPECT_FALSE(failed.err.empty());
    // A bad command line exits 2 before anything runs, not even the exposure.
    const test::ProgramRun bad =
        place.cli({"--simulator", "expose", "--time", "5ms", "save-fits", "out.fit", "median", "9", "6"});
    EXPECT_EQ(bad.status, 2) << describe(bad);
    EXPECT_EQ(bad.err.find("EXPOSURE UNDERWAY"), std::string::npos) << describe(bad);
    EXPECT_FALSE(fs::exists(place.work / "out.fit"));
}

TEST(WholeRun, ProgramStartsOnTheSimulatorAndQuits)
{
    RunPlace place;
    const test::ProgramRun r =
        test::runProgram(KOR_GUI_PROGRAM, {"--simulator", "--quit-after-start-up"}, place.work,
                         {{"KOR_T53K_HOME", place.home.string()}, {"QT_QPA_PLATFORM", "offscreen"}}, kTimeoutSeconds);
    ASSERT_EQ(r.status, 0) << describe(r);
    // The start-up wrote the settings file with the defaults, and the first
    // picture (the full-frame test pattern) as the display bitmap: 8 bits a
    // pixel behind 1,078 bytes of headers and palette.
    EXPECT_EQ(fs::file_size(place.home / "KOR_T53K.ini"), kSettingsFileBytes);
    const std::vector<std::uint8_t> bmp = test::readFileBytes(place.home / "korT53k.bmp");
    ASSERT_EQ(bmp.size(), 10203478u);
    const auto le32 = [&](std::size_t at) {
        return std::uint32_t(bmp[at]) | std::uint32_t(bmp[at + 1]) << 8 | std::uint32_t(bmp[at + 2]) << 16 |
               std::uint32_t(bmp[at + 3]) << 24;
    };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(2), bmp.size());
    EXPECT_EQ(le32(10), 1078u);
    EXPECT_EQ(le32(18), 3900u);
    EXPECT_EQ(le32(22), 2616u);
    // Nothing was written in the directory it was started from.
    EXPECT_TRUE(fs::is_empty(place.work));
}

TEST(WholeRun, ProgramTakesTheSimulatedSkyOptionsAndRefusesBadOnes)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"--simulator", "--sim-seeing", "2", "--sim-pe", "5", "--sim-angle", "15", "--quit-after-start-up"}, 0, ""},
        {{"--simulator", "--sim-seeing", "x", "--quit-after-start-up"}, 2, "--sim-seeing"},
        {{"--sim-pe", "5", "--quit-after-start-up"}, 2, "give --simulator too"},
    };
    for (const Case& c : cases) {
        RunPlace place;
        const test::ProgramRun r =
            test::runProgram(KOR_GUI_PROGRAM, c.args, place.work,
                             {{"KOR_T53K_HOME", place.home.string()}, {"QT_QPA_PLATFORM", "offscreen"}}, kTimeoutSeconds);
        EXPECT_EQ(r.status, c.status) << describe(r);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << describe(r);
    }
}

} // namespace
} // namespace kor
