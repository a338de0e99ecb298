#include "support/CliRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kor {
namespace {

TEST(CliCamera, CameraInfoOnTheSimulator)
{
    test::TempDir dir;
    test::ScopedHome home(dir / "home");
    const test::CliRun r = test::runCli({"--simulator", "camera-info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "firmware 1.11\ntemperature 15 C\nproduct id 0326\n");
    EXPECT_NE(r.err.find("Camera Found, "), std::string::npos); // "Show Interface Details" is on by default
}

} // namespace
} // namespace kor
