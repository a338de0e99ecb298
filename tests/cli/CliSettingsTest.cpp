/*
 * Runs the settings verb against an empty root: the first run writes a settings file of
 * kSettingsFileSize bytes, and both runs print one numbered line per field, starting from 1, and
 * report load result 0.
 */
#include "settings/SettingsFile.h"
#include "support/CliRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kor {
namespace {

using test::CliRun;
using test::runCli;
using test::ScopedHome;

TEST(CliSettings, FirstRunCreatesTheRootAndPrintsEveryField)
{
    test::TempDir dir;
    ScopedHome home(dir / "x");
    const CliRun first = runCli({"settings"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(std::filesystem::file_size(dir / "x" / "KOR_T53K.ini"), kSettingsFileSize);
    EXPECT_EQ(std::count(first.out.begin(), first.out.end(), '\n'), 101);
    EXPECT_EQ(first.out.substr(0, 18), "1 AutosaveCounter ");
    EXPECT_NE(first.err.find("load result 0"), std::string::npos);

    const CliRun second = runCli({"settings"});
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.err.find("load result 0"), std::string::npos);
    // The second run reads the file the first run wrote and shows field 45 with the value n.
    EXPECT_NE(second.out.find("45 unsignedIntFits n\n"), std::string::npos);
}

TEST(CliSettings, BadCommandLines)
{
    test::TempDir dir;
    ScopedHome home(dir / "x");
    // An empty line is refused with status 2, and so is an unknown option.
    EXPECT_EQ(runCli({}).status, 2);
    EXPECT_EQ(runCli({"--frobnicate"}).status, 2);
    const CliRun unknown = runCli({"settings", "no-such-verb"});
    // An unknown verb refuses the whole line, even when it follows a valid one.
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown verb 'no-such-verb'"), std::string::npos);
    const CliRun help = runCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("settings"), std::string::npos);
}

} // namespace
} // namespace kor
