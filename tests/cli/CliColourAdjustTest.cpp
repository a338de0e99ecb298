/*
 * Tests the colour-adjustment verbs of the command line. The first test checks that a bad word
 * anywhere on the line is refused with status 2 before any earlier verb runs. The second checks
 * that each verb stops the pipeline on a grey image. The third splits a line of verbs into steps,
 * runs them on a random colour image and compares the result with the same operations called
 * directly on an identical image.
 */
#include "cli/Cli.h"
#include "processing/ColourAdjust.h"
#include "support/CliRun.h"
#include "support/TestProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kor {
namespace {

using test::runCliInFreshRoot;

TEST(CliColourAdjust, TheWholeLineIsCheckedBeforeAnythingRuns)
{
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"chromatism", "0", "0", "0", "4"}, "chromatism: '4' is not a whole number from -3 to 3"},
        {{"chromatism", "1", "2"}, "chromatism needs RH RV BH BV"},
        {{"colour-balance", "--start", "0", "-11", "0"}, "colour-balance: '-11' is not a whole number from -10 to 100"},
        {{"colour-balance", "--min", "0", "0", "256"}, "colour-balance: '256' is not a whole number from 0 to 255"},
        {{"colour-balance", "--saturation", "10"}, "colour-balance: '10' is not a whole number from 1 to 9"},
        {{"colour-balance", "--max", "1", "2"}, "colour-balance: --max needs R G B"},
        {{"colour-balance", "--gain", "2"}, "unknown option '--gain' (try --help)"},
    };
    for (const auto& [args, message] : bad) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        // The line starts with invert and history so that output would appear if anything ran
        // before the bad words, and the empty out below shows that nothing did.
        std::vector<std::string> line = {"invert", "history"};
        line.insert(line.end(), args.begin(), args.end());
        const test::CliRun r = runCliInFreshRoot(line);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "kor-t53k-cli: " + message + "\n");
        EXPECT_TRUE(r.out.empty()); // the invert and history before it did not run
    }
}

TEST(CliColourAdjust, EachVerbStopsThePipelineOnAGreyImage)
{
    const std::vector<std::string> verbs[] = {{"colour-balance", "--start", "1", "0", "0"},
                                              {"balance-colour-histogram"},
                                              {"chromatism", "1", "0", "0", "0"},
                                              {"colour-overload-smoothing"},
                                              {"low-pass-colour"},
                                              {"anti-alias"},
                                              {"undo-colour"}};
    // The line is taken by value so that the history appended below does not change the table.
    for (std::vector<std::string> line : verbs) {
        SCOPED_TRACE(line[0]);
        // Because history comes after the verb, empty output shows the pipeline stopped at the
        // failing verb.
        line.push_back("history");
        const test::CliRun r = runCliInFreshRoot(line);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Image Not Colour Converted"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// The verbs run the same operations as the window's commands: a pipeline of
// them on a colour image gives what the operations give called directly.
TEST(CliColourAdjust, VerbsRunTheColourOperations)
{
    // Both programs are filled by this lambda with a fresh generator seeded 4. The three planes
    // and then the grey image are drawn in the same order, so the two workspaces start equal.
    const auto fill = [](Workspace& ws) {
        ws.BinnedMode = true;
        ws.SetGeometry();
        std::mt19937 rng(4);
        std::uniform_int_distribution<int> any(0, 65535);
        for (int c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < ws.PixelCount; ++i)
                ws.ColourPlanes[c][i] = std::uint16_t(any(rng));
        for (std::size_t i = 0; i < ws.PixelCount; ++i)
            ws.CurrentImage[i] = std::uint16_t(any(rng));
        // Without this flag the verbs refuse the image, as in the grey-image test.
        ws.ColourImage = true;
    };
    test::TestProgram viaCli, direct;
    fill(viaCli.program.workspace);
    fill(direct.program.workspace);

    const std::vector<std::string> line = {
        "colour-balance", "--start", "-2", "0", "3", "--min", "0", "10", "0", "--max", "255", "20", "255",
        "--saturation",   "6",       "chromatism", "1", "-2", "0", "3", "colour-overload-smoothing",
        "low-pass-colour", "balance-colour-histogram", "anti-alias", "anti-alias", "undo-colour"};
    const cli::VerbTable verbs = cli::allVerbs();
    // Both the output and the error streams go to a temporary file, because only the workspaces
    // are compared.
    std::FILE* sink = std::tmpfile();
    cli::Context ctx(viaCli.program, sink, sink);
    // Each word that names a verb starts a step, and the words up to the next verb name are its
    // arguments. For example, colour-balance takes everything from --start through the 6 after
    // --saturation, and chromatism takes 1 -2 0 3.
    for (std::size_t i = 0; i < line.size();) {
        const auto verb = std::find_if(verbs.begin(), verbs.end(), [&](const cli::Verb& v) { return v.name == line[i]; });
        ASSERT_NE(verb, verbs.end()) << line[i];
        std::size_t end = i + 1;
        while (end < line.size() && std::none_of(verbs.begin(), verbs.end(),
                                                 [&](const cli::Verb& v) { return v.name == line[end]; }))
            ++end;
        const cli::Step step = verb->plan(cli::Words(line.begin() + long(i) + 1, line.begin() + long(end)));
        EXPECT_TRUE(step(ctx)) << line[i];
        i = end;
    }
    std::fclose(sink);

    // These values repeat the --start, --min and --max words on the line. The saturation 6 is
    // passed as the last argument below.
    ColourBalance b;
    b.start = {-2, 0, 3};
    b.min = {0, 10, 0};
    b.max = {255, 20, 255};
    ASSERT_EQ(ColourBalanceApply(direct.program, b, 6), ColourResult::Done);
    ASSERT_EQ(AdjustChromatism(direct.program, {1, -2, 0, 3}), ColourResult::Done);
    ASSERT_EQ(ColourOverloadSmoothing(direct.program), ColourResult::Done);
    ASSERT_EQ(LowPassColourFilter(direct.program), ColourResult::Done);
    // The line runs anti-alias twice and then undo-colour, while only one anti-alias is called
    // here. The comparison expects both sequences to leave the same planes.
    ASSERT_EQ(BalanceColourHistogram(direct.program), ColourResult::Done);
    ASSERT_EQ(AntiAliasFilter(direct.program), ColourResult::Done);

    const Workspace& a = viaCli.program.workspace;
    const Workspace& d = direct.program.workspace;
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE(std::equal(a.ColourPlanes[c].data(), a.ColourPlanes[c].data() + a.PixelCount,
                               d.ColourPlanes[c].data()))
            << "plane " << c;
    EXPECT_TRUE(std::equal(a.CurrentImage.data(), a.CurrentImage.data() + a.PixelCount, d.CurrentImage.data()));
    // The --saturation value is expected to be kept in the settings.
    EXPECT_EQ(viaCli.program.settings.colourSetting, 6);
    EXPECT_EQ(a.HistoryLines[0], "Colour Overload Filter");
}

} // namespace
} // namespace kor
