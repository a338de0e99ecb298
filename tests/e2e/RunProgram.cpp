/*
 * Runs a built program as a child process. Its argument and environment arrays are built first,
 * then it forks and the child execs with its output going into two pipes. The parent reads both
 * pipes into out and err until they close or the deadline passes. It then reaps the child and
 * records its status.
 */
#include "e2e/RunProgram.h"

#include <cerrno>
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// The test's own environment, the base for the child's.
extern char** environ;

namespace kor::test {

ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& workDir, const std::vector<std::pair<std::string, std::string>>& env,
                      int timeoutSeconds)
{
    ProgramRun run;
    // Everything the child needs is built before the fork: between fork and
    // exec it may only make async-signal-safe calls.
    std::vector<std::string> argStrings{program.string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    // An inherited entry is dropped when a name in env matches it up to its '=', so HOME replaces
    // HOME=... but not HOMEDIR=....
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const auto& [name, value] : env)
            replaced = replaced || entry.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            envStrings.push_back(entry);
    }
    for (const auto& [name, value] : env)
        envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string dir = workDir.string();

    // O_CLOEXEC keeps the pipe ends out of the new program; only the dup2 copies on 1 and 2
    // survive exec.
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        run.err = "pipe failed";
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Stdin is /dev/null, so reads see end of file instead of blocking. 126 marks a failed
        // set-up and 127 a failed execve.
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull < 0 || dup2(devNull, 0) < 0 || dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0 ||
            chdir(dir.c_str()) != 0)
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The write ends must close here, even after a failed fork, or the reads would never see end
    // of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        run.err = "fork failed";
        return run;
    }

    // Read both streams until the program closes them, or until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int openStreams = 2;
    while (openStreams > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // On timeout the child is killed and the loop stops with streams maybe still open; they
        // are closed below.
        if (left <= 0) {
            run.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, int(left)) < 0)
            continue; // interrupted by a signal: wait again
        for (int i = 0; i < 2; ++i) {
            // Counting POLLHUP and POLLERR makes the read return 0 or fail, which closes the
            // stream. Closed entries hold fd -1, which poll skips.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openStreams;
            }
        }
    }
    for (const pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    // Retries when a signal interrupts the wait; after a timeout this reaps the killed child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGKILL (9) reports 128 + 9 = 137.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

} // namespace kor::test
