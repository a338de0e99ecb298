/*
 * Runs the image-processing verbs through the CLI in a fresh root and checks the history each one
 * leaves, the progress captions on stderr, and that an out-of-range parameter refuses the whole
 * line with status 2.
 */
#include "support/CliRun.h"

#include <gtest/gtest.h>

namespace kor {
namespace {

using CliResult = test::CliRun;

using test::runCliInFreshRoot;

TEST(CliProcessing, PipelineRecordsEachStepAndUndoes)
{
    // undo removes unsharp-mask again, and mirror leaves no history line, so five entries remain.
    const CliResult r =
        runCliInFreshRoot({"invert", "power-stretch", "0.5", "normal-stretch", "10", "200", "median", "1", "6",
                           "mirror", "gaussian", "unsharp-mask", "3", "2", "undo", "history"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The recorded parameters differ from the typed ones: normal-stretch 10 200 shows as min 20
    // and max 400, and median power 6 shows as 0.6.
    EXPECT_EQ(r.out, "Invert Image to Negative\nPower Stretch :  0.5\nNormal Stretch : max 400 , min : 20\n"
                     "Median Filter : rad 1 ,power 0.6\nGaussian Filter\n");
    EXPECT_NE(r.err.find("CONTRAST STRETCH\n"), std::string::npos);
    EXPECT_NE(r.err.find("MEDIAN FILTER PROGRESS\n"), std::string::npos);
}

TEST(CliProcessing, BadParametersAreRefusedAndRefusalsGoOn)
{
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{"median", "4", "6", "history"}, "median: '4' is not a whole number from 1 to 3"},
        {{"median", "1", "11"}, "median: '11' is not a whole number from 1 to 10"},
        {{"power-stretch", "3.5"}, "power-stretch: '3.5' is not a power from 0.1 to 3.0"},
        {{"power-stretch", "x"}, "power-stretch: 'x' is not a power from 0.1 to 3.0"},
        {{"unsharp-mask", "0", "1"}, "unsharp-mask: '0' is not a whole number from 1 to 7"},
        {{"normal-stretch", "10", "301"}, "normal-stretch: '301' is not a whole number from 1 to 300"},
        {{"non-linear-stretch", "51"}, "non-linear-stretch: '51' is not a whole number from 1 to 50"},
        {{"non-linear-stretch", "0x10"}, "non-linear-stretch: '0x10' is not a whole number from 1 to 50"},
        {{"mono-from-raw", "5"}, "mono-from-raw: '5' is not a whole number from 1 to 4"},
    };
    // A refused line prints nothing on stdout, even when history follows the bad verb.
    for (const auto& [args, message] : bad) {
        const CliResult r = runCliInFreshRoot(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err, "kor-t53k-cli: " + message + "\n");
        EXPECT_TRUE(r.out.empty());
    }
    // mono-from-raw 1 is accepted on the start-up image, so this line exits 0 and records the
    // conversion.
    const CliResult refused = runCliInFreshRoot({"mono-from-raw", "1", "history"});
    EXPECT_EQ(refused.status, 0) << refused.err; // the start-up image is a raw full frame
    EXPECT_EQ(refused.out, "Image Converted to Single Colour\n");
}

TEST(CliProcessing, EveryVerbRuns)
{
    const CliResult r =
        runCliInFreshRoot({"sine-stretch", "log-stretch", "antilog-stretch", "remove-background", "non-linear-stretch",
                           "25", "low-pass", "high-pass-low", "high-pass-high", "smoother-sharper", "bas-relief",
                           "gradient", "flip", "auto-process", "history"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("nothing done"), std::string::npos) << r.err;
    // Thirteen verbs run before history but only eleven lines come back, so not every verb adds a
    // history entry.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 11);
}

} // namespace
} // namespace kor
