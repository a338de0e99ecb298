#include "support/CliRun.h"
#include "support/FitsKey.h"
#include "support/TempDir.h"

#include <fitsio.h>
#include <gtest/gtest.h>

namespace kor {
namespace {

using test::CliRun;

CliRun run(const test::TempDir& dir, const std::vector<std::string>& args)
{
    test::ScopedHome home(dir / "home");
    return test::runCli(args);
}

using test::fitsKey;

// The FITS values given before the exposure hold through it: the exposure
// reloads the settings and sets its own exposure time, and the observation
// time option stands beside the exposure's own --time. --simulator may stand
// anywhere, here among the exposure's options.
TEST(CliExpose, TakesASeriesAndSavesItWithTheValuesGiven)
{
    test::TempDir dir;
    const std::string fits = (dir / "series.fit").string();
    const CliRun r = run(dir, {"--object", "M42", "--time-obs", "21:30:00", "--exposure", "30", "expose", "--mode", "4",
                               "--time", "5ms", "--simulator", "--count", "2", "save-fits", fits, "info"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("EXPOSURE UNDERWAY (Left - 2)"), std::string::npos) << r.err;
    // No star was picked for slew-and-sum to follow: the series ends after its first frame.
    EXPECT_NE(r.err.find("Cannot find suitable guide star"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("1950 x 1308"), std::string::npos) << r.out;
    EXPECT_EQ(fitsKey(fits, "OBJECT"), "M42");
    EXPECT_EQ(fitsKey(fits, "TIME-OBS"), "21:30:00");
    EXPECT_EQ(fitsKey(fits, "EXPTIME"), "3.0000000000E+01");

    fitsfile* f = nullptr;
    int status = 0;
    ASSERT_EQ(fits_open_file(&f, fits.c_str(), READONLY, &status), 0) << status;
    long size[2] = {};
    int dims = 0;
    fits_get_img_dim(f, &dims, &status);
    fits_get_img_size(f, 2, size, &status);
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dims, 2);
    EXPECT_EQ(size[0], 1950);
    EXPECT_EQ(size[1], 1308);
}

// --alternative-slew stacks on the region's profiles: with no star picked the
// series still starts, and ends on the second frame whose region shows
// nothing to align on (message 4, where the guide-star method gives message 5).
TEST(CliExpose, SeriesStackedWithTheAlternativeMethod)
{
    test::TempDir dir;
    const CliRun r = run(dir, {"--simulator", "expose", "--mode", "4", "--time", "5ms", "--count", "3", "--average",
                               "--alternative-slew"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Sorry. Guide star lost."), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Cannot find suitable guide star"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("EXPOSURE UNDERWAY (Left - 2)"), std::string::npos) << r.err;
}

// With --sim-covered the simulated camera sees no sky: the stars that
// saturate an open frame are missing from a covered one of the same time.
TEST(CliExpose, CoveredSimulatorTakesADarkFrame)
{
    test::TempDir dir;
    const auto brightest = [&](const std::vector<std::string>& args) {
        const CliRun r = run(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::size_t at = r.out.find(" max ");
        return at == std::string::npos ? -1L : std::stol(r.out.substr(at + 5));
    };
    const long open = brightest({"--simulator", "expose", "--mode", "4", "--time", "5ms", "info"});
    const long covered = brightest({"expose", "--mode", "4", "--time", "5ms", "info", "--sim-covered", "--simulator"});
    EXPECT_EQ(open, 65535);
    EXPECT_GE(covered, 0);
    EXPECT_LT(covered, 10000);
}

// Without a window nothing repaints, so remove-background measures the sky
// level of the frame itself, and the sky of a simulated frame comes down.
TEST(CliExpose, RemoveBackgroundWorksFromTheFramesOwnSky)
{
    test::TempDir dir;
    const CliRun r = run(dir, {"--simulator", "expose", "--mode", "4", "--time", "2s", "info", "remove-background",
                               "history", "info"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("nothing done"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Background Removed : min "), std::string::npos) << r.out;
    std::vector<long> minima;
    for (std::size_t at = 0; (at = r.out.find("min ", at)) != std::string::npos; at += 4)
        if (at == 0 || r.out[at - 1] == '\n')
            minima.push_back(std::stol(r.out.substr(at + 4)));
    ASSERT_EQ(minima.size(), 2u) << r.out;
    EXPECT_GT(minima[0], 0);
    EXPECT_LT(minima[1], minima[0] / 2);
}

TEST(CliExpose, BadRequestsFailWithTheirMessage)
{
    test::TempDir dir;
    const std::string missing = (dir / "missing.raw").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        // Refused before anything runs.
        {{"--simulator", "expose", "--mode", "5", "--time", "2s"},
         2,
         "kor-t53k-cli: expose: '5' is not a whole number from 1 to 4\n"},
        {{"--simulator", "expose", "--mode", "1", "--time", "2x"},
         2,
         "kor-t53k-cli: expose: '2x' is no exposure time: give 1 to 32767 with ms, s or m, as 2s\n"},
        {{"--simulator", "expose", "--time", "0s"},
         2,
         "kor-t53k-cli: expose: '0s' is no exposure time: give 1 to 32767 with ms, s or m, as 2s\n"},
        {{"--simulator", "expose", "--time", "2s", "--count", "100"},
         2,
         "kor-t53k-cli: expose: '100' is not a whole number from 1 to 99\n"},
        {{"--simulator", "expose", "--mode", "1"}, 2, "kor-t53k-cli: expose: needs --time, as --time 2s\n"},
        {{"--simulator", "expose", "--dark", "", "--time", "2s"}, 2, "kor-t53k-cli: expose: --dark needs a value\n"},
        // Failures of the run itself.
        {{"--simulator", "expose", "--mode", "4", "--time", "5ms", "--dark", missing},
         1,
         "Failed to Open Darkframe KOR File\n"},
        {{"expose", "--time", "5ms"}, 1, "Sorry, No camera found on USB\n"}, // none on this machine's bus in a test run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const CliRun r = run(dir, c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 2) {
            EXPECT_EQ(r.err, c.message);
        } else {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
}

} // namespace
} // namespace kor
