// The guider verbs of the command line on the simulated telescope, in virtual time.

#include "support/CliRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kor::test {
namespace {

// Each run gets its own virtual clock and a fresh root. Nothing a case writes or trains carries
// into the next case.
CliRun simulated(std::vector<std::string> args)
{
    VirtualClock clock;
    args.insert(args.begin(), "--simulator");
    return runCliInFreshRoot(args, clock);
}

TEST(GuiderCli, FramePrintsItsFiguresAndWritesThePicture)
{
    TempDir dir;
    ScopedHome home(dir / "home");
    VirtualClock clock;
    // The home directory is set to a temporary folder, so the picture this verb writes can be
    // looked up there by name.
    const CliRun r = runCliOnClock({"--simulator", "guider-frame", "--time", "2s", "--median"}, clock);
    ASSERT_EQ(r.status, 0) << r.err;
    int ms = 0, mode = 0, top = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str(), "guider %dms mode %d top %d", &ms, &mode, &top), 3) << r.out;
    EXPECT_EQ(ms, 2000);
    EXPECT_GT(mode, 0);
    EXPECT_GT(top, mode);
    // 146078 bytes is an 8-bit bitmap: 1078 bytes of headers and a 256-colour palette, plus 500 ×
    // 290 one-byte pixels.
    EXPECT_EQ(std::filesystem::file_size(dir / "home" / "korT53kg.bmp"), 146078u);

    // A dark frame of the same sky is taken off the next frame: little is left.
    const CliRun d = runCliOnClock({"--simulator", "guider-frame", "--dark", "guider-frame"}, clock);
    ASSERT_EQ(d.status, 0) << d.err;
    int darkMode = 0, afterMode = 0, afterTop = 0;
    // %*d skips the dark frame's top bin. The "\n" in the format matches whatever whitespace
    // separates the two output lines. With no --time given, both frames print 500 ms.
    ASSERT_EQ(std::sscanf(d.out.c_str(), "guider dark 500ms mode %d top %*d\nguider 500ms mode %d top %d", &darkMode,
                          &afterMode, &afterTop),
              3)
        << d.out;
    EXPECT_GT(darkMode, 0);
    // The same sky minus its own dark leaves almost every pixel in bin 0 or 1.
    EXPECT_LE(afterMode, 1);
}

TEST(GuiderCli, BadInputIsRefused)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Status 2 marks a command line refused while its words are read, with nothing printed to
    // standard output. Status 1 marks a refusal from the guider itself after the run has started:
    // a click too near the edge, or no drive chosen.
    const Case cases[] = {
        {{"guider-frame", "--time", "3ms"}, 2, "is not a guider exposure"},
        {{"guider-frame", "--time", "11s"}, 2, "is not a guider exposure"},
        {{"select-guide-star", "--at", "5", "100"}, 1, "Sorry, outside Image area - try again"},
        {{"select-guide-star", "--at", "500", "100"}, 2, "is not a whole number from 0 to 499"},
        {{"train"}, 1, "Please select a telescope drive method before using autoguider"},
        {{"train", "--ao", "--main"}, 2, "give one of them"},
        {{"train", "--main"}, 2, "--main needs --star X Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        const CliRun r = simulated(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Only status-1 refusals may have printed something before failing.
        EXPECT_TRUE(r.out.empty() || c.status == 1) << r.out;
    }
}

// Without a guide star the training selects the brightest suitable one; the
// trained angle is the simulated camera's, through either drive.
TEST(GuiderCli, TrainSelectsAStarAndLearnsTheCameraAngle)
{
    struct Case {
        const char* drive;
        const char* angle;
        double degrees;
    };
    // The cases cover both drives and an angle on each side of zero.
    for (const Case& c : {Case{"lx200", "0", 0}, Case{"socket", "120", 120}, Case{"lx200", "-100", -100}}) {
        SCOPED_TRACE(testing::Message() << c.drive << " at " << c.angle);
        const CliRun r = simulated({"--drive", c.drive, "--sim-camera-angle", c.angle, "train"});
        ASSERT_EQ(r.status, 0) << r.err;
        int x = 0, y = 0, rate = 0, quadrant = 0;
        double rx = 0, ry = 0, angle = 0;
        ASSERT_EQ(std::sscanf(r.out.c_str(),
                              "guide star %d %d\ntrained mount ra %lf %lf rate %d dec %*f %*f rate %*d backlash ra "
                              "%*d dec %*d angle %lf quadrant %d",
                              &x, &y, &rx, &ry, &rate, &angle, &quadrant),
                  7)
            << r.out;
        // std::remainder folds the difference into -180..180, so a trained 259 against -100 gives
        // 359, which folds to -1 and passes.
        EXPECT_NEAR(std::remainder(angle - c.degrees, 360.0), 0.0, 3.0);
        // The length of the RA rate vector stays near 6 whatever the camera angle is; the angle
        // only turns it.
        EXPECT_NEAR(std::hypot(rx, ry), 6.0, 0.3);
    }
}

TEST(GuiderCli, TrainTheAoUnitAndTheMainCamera)
{
    const CliRun ao = simulated({"select-guide-star", "train", "--ao"});
    ASSERT_EQ(ao.status, 0) << ao.err;
    int ra = 0, dec = 0;
    // The guide-star coordinates are skipped. Only the two AO scales are read.
    ASSERT_EQ(std::sscanf(ao.out.c_str(), "guide star %*d %*d\ntrained ao ra-scale %d dec-scale %d", &ra, &dec), 2)
        << ao.out;
    EXPECT_NEAR(ra, 4, 1);
    EXPECT_NEAR(dec, 4, 1);

    // The main camera is trained on the star given by --star, so no guide star is selected first.
    const CliRun main = simulated({"--drive", "lx200", "train", "--main", "--star", "2600", "1800"});
    ASSERT_EQ(main.status, 0) << main.err;
    EXPECT_EQ(main.out, "trained main ra-rate 6 dec-rate 6 ra-backlash 0 dec-backlash 0\n");
}

} // namespace
} // namespace kor::test
