#pragma once

#include "cli/Cli.h"
#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kor::test {

// What one run of the command-line front end printed, and its exit status.
struct CliRun {
    int status;
    std::string out, err;
};

inline CliRun runCliOn(const std::vector<std::string>& args, Clock* clock)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = clock ? cli::runCli(args, out, err, *clock) : cli::runCli(args, out, err);
    const auto readBack = [](std::FILE* f) {
        std::string text;
        std::rewind(f);
        for (int c; (c = std::fgetc(f)) != EOF;)
            text.push_back(char(c));
        std::fclose(f);
        return text;
    };
    return {status, readBack(out), readBack(err)};
}

inline CliRun runCli(const std::vector<std::string>& args)
{
    return runCliOn(args, nullptr);
}

// The same on `clock` (the virtual clock a simulated device shares) in place of real time.
inline CliRun runCliOnClock(const std::vector<std::string>& args, Clock& clock)
{
    return runCliOn(args, &clock);
}

// Points the program's root directory at `root` for the object's lifetime, so
// no test reads or writes the user's own settings.
class ScopedHome {
public:
    explicit ScopedHome(const std::filesystem::path& root)
    {
        if (const char* old = std::getenv("KOR_T53K_HOME"))
            m_old = old;
        ::setenv("KOR_T53K_HOME", root.c_str(), 1);
    }
    ~ScopedHome()
    {
        if (m_old)
            ::setenv("KOR_T53K_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("KOR_T53K_HOME");
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    std::optional<std::string> m_old;
};

// One run in a root directory of its own, removed afterwards.
inline CliRun runCliInFreshRoot(const std::vector<std::string>& args)
{
    TempDir dir;
    ScopedHome home(dir / "home");
    return runCli(args);
}

// The same on `clock`.
inline CliRun runCliInFreshRoot(const std::vector<std::string>& args, Clock& clock)
{
    TempDir dir;
    ScopedHome home(dir / "home");
    return runCliOnClock(args, clock);
}

} // namespace kor::test
