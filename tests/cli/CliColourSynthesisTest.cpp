/*
 * Runs the synthesize-colour and auto-process verbs through the command-line program, each line in
 * a fresh root, and checks exit status, stderr progress text and the history the line prints. A
 * line whose options fail to parse exits with status 2 before any verb runs, while a verb that
 * fails while running exits with status 1.
 */
#include "support/CliRun.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kor {
namespace {

using test::runCliInFreshRoot;

// The options steer this synthesis only: auto-process afterwards runs the
// stored chain (no stretch, no filter), so the history gains nothing more.
TEST(CliColourSynthesis, OptionsSteerTheRunAndLeaveTheStoredChoices)
{
    // Only the stretch, high-pass and unsharp options leave history lines; the offsets, daylight,
    // infrared and anti-alias choices steer the synthesis without a record of their own.
    const test::CliRun r = runCliInFreshRoot({"synthesize-colour", "--daylight", "--ir", "--line-offset", "0",
                                              "--pixel-offset", "1", "--no-anti-alias", "--stretch", "7", "--high-pass",
                                              "--unsharp", "2", "3", "auto-process", "history"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("COLOUR CALCULATION IN PROGRESS\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "Non-Linear Stretch : power 7\nHigh Pass Low Power Filter\nUnsharp Mask : rad 2 ,power 3\n");

    // The named stretch strong is recorded as power 18.
    const test::CliRun strong = runCliInFreshRoot({"synthesize-colour", "--stretch", "strong", "history"});
    EXPECT_EQ(strong.status, 0) << strong.err;
    EXPECT_EQ(strong.out, "Non-Linear Stretch : power 18\n");
}

// auto-process --colour converts a colour exposure and leaves a mono one grey.
TEST(CliColourSynthesis, AutoProcessWithColourConvertsAColourExposure)
{
    // Mode 2 gives a colour exposure and mode 3 a mono one; the second member of each pair is the
    // word info is expected to print after "colour".
    for (const auto& [mode, colour] : {std::pair{"2", "yes"}, std::pair{"3", "no"}}) {
        const test::CliRun r = runCliInFreshRoot(
            {"--simulator", "expose", "--mode", mode, "--time", "100ms", "auto-process", "--colour", "info"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("colour ") + colour + "\n"), std::string::npos) << r.out;
    }
    // Without --colour, auto-process leaves even a mode-2 exposure grey.
    const test::CliRun plain =
        runCliInFreshRoot({"--simulator", "expose", "--mode", "2", "--time", "100ms", "auto-process", "info"});
    EXPECT_NE(plain.out.find("colour no\n"), std::string::npos) << plain.out;
}

TEST(CliColourSynthesis, ASecondSynthesisFails)
{
    const test::CliRun r = runCliInFreshRoot({"synthesize-colour", "synthesize-colour", "history"});
    // Status 1, not 2: the line parses and the second verb fails while running, so history never
    // runs and stdout stays empty.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Already Colour Converted"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST(CliColourSynthesis, BadOptionsStopTheLineBeforeAnythingRuns)
{
    // The ranges checked are offsets 0 to 1, stretch power 2 to 29, unsharp radius 2 to 6 and
    // unsharp power 1 to 6; an unsharp with one value is refused for lacking its second.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"synthesize-colour", "--line-offset", "2"}, "synthesize-colour: '2' is not a whole number from 0 to 1"},
        {{"synthesize-colour", "--pixel-offset", "x"}, "synthesize-colour: 'x' is not a whole number from 0 to 1"},
        {{"synthesize-colour", "--stretch", "30"}, "synthesize-colour: '30' is not a whole number from 2 to 29"},
        {{"synthesize-colour", "--stretch", "1"}, "synthesize-colour: '1' is not a whole number from 2 to 29"},
        {{"synthesize-colour", "--stretch", "medium"},
         "synthesize-colour: --stretch takes none, weak, strong or a power from 2 to 29, not 'medium'"},
        {{"synthesize-colour", "--unsharp", "7", "1"}, "synthesize-colour: '7' is not a whole number from 2 to 6"},
        {{"synthesize-colour", "--unsharp", "3", "0"}, "synthesize-colour: '0' is not a whole number from 1 to 6"},
        {{"synthesize-colour", "--unsharp", "3"}, "synthesize-colour: --unsharp needs D P"},
    };
    for (const auto& [args, message] : bad) {
        const test::CliRun r = runCliInFreshRoot(args);
        EXPECT_EQ(r.status, 2) << message;
        // Each message carries the program-name prefix and one newline, and nothing else reaches
        // stderr.
        EXPECT_EQ(r.err, "kor-t53k-cli: " + message + "\n");
    }
}

} // namespace
} // namespace kor
