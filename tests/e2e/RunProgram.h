#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kor::test {

// What one run of a built program printed, and how it ended.
struct ProgramRun {
    int status = -1; // the exit status, or 128 + the signal that ended it
    bool timedOut = false;
    std::string out, err;
};

// Starts `program` with `args` in the directory `workDir`, its environment
// that of the test with `env` set on top, collects what it prints and waits
// for it to end. A run still going after `timeoutSeconds` is killed and
// reported as timed out (a program waiting on a message box nobody answers).
ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& workDir, const std::vector<std::pair<std::string, std::string>>& env,
                      int timeoutSeconds);

} // namespace kor::test
