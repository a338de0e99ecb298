/*
 * Checks that the CLI's redisplay verb writes byte for byte the bitmap that Display::redisplay
 * writes for the same workspace flags, and that its option parsing refuses bad values and ends at
 * the next verb.
 */
#include "display/Display.h"
#include "support/CliRun.h"
#include "support/TempDir.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kor {
namespace {

// Reads the whole file as raw bytes so that two bitmaps can be compared byte for byte.
std::vector<char> slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs one CLI line under a ScopedHome of root and keeps only the exit status.
int run(const std::vector<std::string>& args, const std::filesystem::path& root)
{
    test::ScopedHome home(root);
    return test::runCli(args).status;
}

// The CLI writes the very file the window's redisplay writes for the same flags.
TEST(CliDisplay, RedisplayWritesTheWindowsBitmap)
{
    test::TempDir dir;
    ASSERT_EQ(run({"redisplay", "--bin-display", "--false-colour", "--display-stretch", "7", "3"}, dir / "cli"), 0);

    test::TestProgram t;
    t.program.startUp();
    Workspace& ws = t.program.workspace;
    ws.BinDisplay = ws.FalseColour = ws.DisplayStretch = true;
    Display display;
    // The same power 7 and background 3 that the CLI line gives as --display-stretch 7 3.
    display.stretch = {7.0, 3};
    ASSERT_TRUE(display.redisplay(t.program));
    EXPECT_EQ(slurp(dir / "cli" / "korT53k.bmp"), slurp(t.program.paths.displayBitmap()));

    // Flags not given are cleared: a later plain redisplay shows the full-size grey picture.
    ASSERT_EQ(run({"redisplay"}, dir / "cli"), 0);
    EXPECT_EQ(std::filesystem::file_size(dir / "cli" / "korT53k.bmp"), 10203478u);
}

TEST(CliDisplay, BadOptionsAreRefusedAndOptionsEndAtTheNextVerb)
{
    test::TempDir dir;
    test::ScopedHome home(dir / "r");
    // The stretch power must lie from 2 to 50 and the background from 0 to 250, and both values
    // must be given.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"redisplay", "--display-stretch", "1", "0"}, "redisplay: '1' is not a whole number from 2 to 50"},
        {{"redisplay", "--display-stretch", "2", "251"}, "redisplay: '251' is not a whole number from 0 to 250"},
        {{"redisplay", "--display-stretch", "5"}, "redisplay: --display-stretch needs P B"},
        {{"redisplay", "--sepia"}, "unknown option '--sepia' (try --help)"},
    };
    for (const auto& [args, message] : bad) {
        const test::CliRun r = test::runCli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "kor-t53k-cli: " + message + "\n");
    }
    // The second ramp is read as a verb rather than as an option of redisplay, so the line runs
    // and exits 0.
    EXPECT_EQ(run({"ramp", "redisplay", "--auto-contrast", "ramp"}, dir / "r"), 0);
}

} // namespace
} // namespace kor
