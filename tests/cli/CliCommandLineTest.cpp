#include "support/CliRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>

namespace kor {
namespace {

using test::CliRun;

// A line that cannot run is refused as a whole: status 2, its one message, and
// nothing done, not even the start-up that creates the root directory. Each
// line starts with a save that would leave a file behind had anything run.
TEST(CliCommandLine, BadLinesExitTwoAndDoNothing)
{
    test::TempDir dir;
    const std::filesystem::path home = dir / "home";
    const std::string saved = (dir / "saved").string();
    const std::string tooLong(68, 'x');
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{"no-such-verb"}, "unknown verb 'no-such-verb' (try --help)"},
        {{"--frobnicate"}, "unknown option '--frobnicate' (try --help)"},
        {{"normal-stretch", "10"}, "normal-stretch needs B W"},
        {{"open"}, "open needs FILE"},
        {{"median", "4", "6"}, "median: '4' is not a whole number from 1 to 3"},
        {{"redisplay", "--sepia"}, "unknown option '--sepia' (try --help)"},
        {{"--object", tooLong}, "--object: '" + tooLong + "' is longer than 67 characters"},
        {{"--filter", "R\tG"}, "--filter: 'R\tG' holds a character other than printable ASCII"},
        {{"--date-obs", "2024-3-15"}, "--date-obs: '2024-3-15' is not a date written YYYY-MM-DD"},
        {{"--date-obs", "2023-02-29"}, "--date-obs: '2023-02-29' is not a date written YYYY-MM-DD"},
        {{"--time-obs", "21:30:00.5"}, "--time-obs: '21:30:00.5' is longer than 9 characters"},
        {{"--exposure", "soon"}, "--exposure: 'soon' is not a number of 0 or more"},
        {{"--aperture", "-3"}, "--aperture: '-3' is not a number of 0 or more"},
        {{"--focal-length", "inf"}, "--focal-length: 'inf' is not a number of 0 or more"},
        {{"--ut-offset", "12"}, "--ut-offset: '12' is not a whole number from -11 to 11"},
        {{"--sim-covered", "info"}, "--sim-covered is for the simulated camera: give --simulator too"},
        // A bad value after an exposure: the exposure is not taken either.
        {{"--simulator", "expose", "--time", "5ms", "hot-pixel-map", "100"},
         "hot-pixel-map: '100' is not a whole number from 5000 to 65535"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"save", saved};
        args.insert(args.end(), c.words.begin(), c.words.end());
        SCOPED_TRACE(c.message);
        test::ScopedHome scoped(home);
        const CliRun r = test::runCli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "kor-t53k-cli: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(saved));
        EXPECT_FALSE(std::filesystem::exists(home));
    }
}

// --help wins wherever it stands, and nothing runs; the text says where files
// are found, which files verbs write of their own accord and every range.
TEST(CliCommandLine, HelpFromAnywhereDescribesFilesAndRanges)
{
    test::TempDir dir;
    test::ScopedHome home(dir / "home");
    const CliRun r = test::runCli({"save", (dir / "saved").string(), "median", "9", "9", "--help", "no-such-verb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "saved"));
    EXPECT_FALSE(std::filesystem::exists(dir / "home"));
    const std::string& help = r.out;
    for (const char* text : {"relative to the current directory", "KOR_T53K.ini", "T53K_HPM.HPM", "IMG<n>.FIT",
                             "korT53k.bmp", "--simulator", "--sim-covered"})
        EXPECT_NE(help.find(text), std::string::npos) << text;

    // Each verb is listed with its help, and a verb that takes a number or a
    // text says its range or its length there.
    for (const cli::Verb& verb : cli::allVerbs()) {
        SCOPED_TRACE(verb.name);
        const std::size_t at = help.find("\n  " + verb.name + (verb.params.empty() ? "" : " " + verb.params[0]));
        ASSERT_NE(at, std::string::npos);
        std::vector<std::string> values = verb.params;
        for (const auto& o : verb.options)
            values.insert(values.end(), o.values.begin(), o.values.end());
        const auto has = [&](const char* text) { return verb.help.find(text) != std::string::npos; };
        if (std::find(values.begin(), values.end(), "TEXT") != values.end()) {
            EXPECT_TRUE(has("characters"));
        }
        if (std::any_of(values.begin(), values.end(), [](const auto& v) { return v != "TEXT" && v != "FILE"; })) {
            EXPECT_TRUE(std::any_of(verb.help.begin(), verb.help.end(), [](char c) { return std::isdigit(c); }));
        }
    }
    // Long descriptions are wrapped for a terminal.
    std::size_t lineStart = 0;
    for (std::size_t end; (end = help.find('\n', lineStart)) != std::string::npos; lineStart = end + 1)
        EXPECT_LE(end - lineStart, 79u) << help.substr(lineStart, end - lineStart);
}

} // namespace
} // namespace kor
