#include "files/FitsFile.h"
#include "files/RawFile.h"
#include "files/FilesTestSupport.h"
#include "support/CliRun.h"
#include "support/FitsKey.h"
#include "support/TempDir.h"
#include "support/TestProgram.h"

#include <fitsio.h>
#include <gtest/gtest.h>

namespace kor {
namespace {

using test::CliRun;
using test::ScopedHome;
const auto run = test::runCli;

TEST(CliFiles, PipelineSavesLoadsAndReports)
{
    test::TempDir dir;
    ScopedHome home(dir / "home");
    const std::string fits = (dir / "m42.FIT").string();
    const std::string raw = (dir / "m42").string();
    const std::string tif = (dir / "m42.TIF").string();

    const CliRun saved = run({"--object", "M42", "--observer", "Me", "--exposure", "30", "save-fits", fits, "save", raw,
                              "save-tiff16", tif, "save-tiff8", tif + "8", "quick-save"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(std::filesystem::file_size(fits), kFitsFullLength);
    EXPECT_EQ(std::filesystem::file_size(raw), kRawFullLength);
    EXPECT_EQ(std::filesystem::file_size(tif), 186 + 8 * 12 + kFullPlaneBytes);
    EXPECT_NE(saved.out.find("IMG1.FIT"), std::string::npos);

    const CliRun info = run({"open", fits, "info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("geometry 3900 x 2616 full-frame\n"), std::string::npos);
    EXPECT_NE(info.out.find("object 'M42'\n"), std::string::npos);
    EXPECT_NE(info.out.find("observer 'Me'\n"), std::string::npos);
    EXPECT_NE(info.out.find("exposure 30.000000\n"), std::string::npos);
    // The start-up test pattern: row r holds r x 25.
    EXPECT_NE(info.out.find("min 0 max 65375 "), std::string::npos);
}

using test::fitsKey;

// A FITS value given on the line holds from where it stands for every later
// save: an opened FITS file brings its own values, an opened raw file clears
// them, and the values given win over both. Values not given are the file's.
TEST(CliFiles, FitsValuesGivenHoldForEveryLaterSave)
{
    test::TempDir dir;
    ScopedHome home(dir / "home");
    const auto file = [&](const char* name) { return (dir / name).string(); };
    const CliRun own = run({"--object", "Orion", "--observer", "Someone", "--date-obs", "2001-01-01", "--time-obs",
                            "01:02:03", "--exposure", "5", "save-fits", file("own.FIT"), "save", file("raw")});
    ASSERT_EQ(own.status, 0) << own.err;

    const CliRun r = run({"save-fits",
                          file("before.FIT"),
                          "--object",
                          "M42",
                          "--date-obs",
                          "2024-03-15",
                          "--time-obs",
                          "21:30:00",
                          "--exposure",
                          "30",
                          "open",
                          file("own.FIT"),
                          "info",
                          "save-fits",
                          file("fromFits.FIT"),
                          "open",
                          file("raw"),
                          "save-fits",
                          file("fromRaw.FIT"),
                          "--object",
                          "M43",
                          "save-fits-8bit",
                          file("last.FIT")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("object 'M42'\nobserver 'Someone'\n"), std::string::npos) << r.out;
    EXPECT_EQ(fitsKey(dir / "before.FIT", "OBJECT"), "");
    for (const char* name : {"fromFits.FIT", "fromRaw.FIT", "last.FIT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fitsKey(dir / name, "OBJECT"), name == std::string("last.FIT") ? "M43" : "M42");
        EXPECT_EQ(fitsKey(dir / name, "DATE-OBS"), "2024-03-15");
        EXPECT_EQ(fitsKey(dir / name, "TIME-OBS"), "21:30:00");
        EXPECT_EQ(fitsKey(dir / name, "EXPTIME"), "3.0000000000E+01");
        EXPECT_EQ(fitsKey(dir / name, "OBSERVER"), name == std::string("fromFits.FIT") ? "Someone" : "");
    }
}

TEST(CliFiles, FailedStepsStopThePipeline)
{
    test::TempDir dir;
    ScopedHome home(dir / "home");
    const CliRun missing = run({"open", (dir / "none").string(), "info"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Failed to Open KOR File"), std::string::npos);
    EXPECT_EQ(missing.out, "");

    EXPECT_EQ(run({"apply-hot-pixel-map"}).status, 1);
    EXPECT_EQ(run({"save-flat", (dir / "f").string()}).status, 1);

    // The test pattern's bright rows are hot at 65000: a map is found and saved.
    const CliRun map = run({"hot-pixel-map", "65000", "apply-hot-pixel-map"});
    EXPECT_EQ(map.status, 0) << map.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "home" / "T53K_HPM.HPM"));
}

// A colour image opened on the line is saved in every colour form: raw with
// its planes, the four-plane FITS, the RGB FITS cube and the RGB TIFFs; info
// says it is colour converted. A grey image has no RGB export.
TEST(CliFiles, ColourImageSavesTheColourForms)
{
    test::TempDir dir;
    ScopedHome home(dir / "home");
    const auto file = [&](const char* name) { return (dir / name).string(); };
    {
        test::TestProgram t;
        test::makeImage(t.program.workspace, true, true, 2, '2');
        ASSERT_TRUE(SaveRawFile(t.program, file("colour~")));
    }
    const CliRun r = run({"open", file("colour~"), "info", "save", file("copy~"), "save-fits", file("four.FIT"),
                          "save-rgb-fits", file("rgb.FIT"), "save-tiff8", file("c8.TIF"), "save-tiff16",
                          file("c16.TIF")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("colour yes\n"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(file("copy~")), kRawFullLength);
    EXPECT_EQ(test::fileTail(file("copy~"), 10), "SUBFRM 2  ");
    EXPECT_EQ(std::filesystem::file_size(file("four.FIT")), kFitsFullLength);
    EXPECT_EQ(test::fitsKey(file("rgb.FIT"), "NAXIS3"), "3");
    EXPECT_EQ(test::fitsKey(file("rgb.FIT"), "ROWORDER"), "BOTTOM-UP");
    // 12 strips of 109 rows of 1950 RGB pixels, then the bits-per-sample numbers.
    EXPECT_EQ(std::filesystem::file_size(file("c8.TIF")), 186 + 8 * 12 + 1950u * 1308 * 3 + 6);
    EXPECT_EQ(std::filesystem::file_size(file("c16.TIF")), 186 + 8 * 12 + 1950u * 1308 * 6 + 6);

    const CliRun back = run({"open", file("four.FIT"), "info"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.out.find("colour yes\n"), std::string::npos);

    const CliRun grey = run({"save-rgb-fits", file("grey.FIT")});
    EXPECT_NE(grey.status, 0);
    EXPECT_NE(grey.err.find("Sorry, you can only save a colour converted file as a RGB FITS file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file("grey.FIT")));
}

} // namespace
} // namespace kor
