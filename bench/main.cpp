#include "Ratio.h"
#include "platform/WorkThreads.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace kor::bench {

std::vector<Ratio>& ratios()
{
    static std::vector<Ratio> all;
    return all;
}

namespace {

unsigned g_benchThreads = 0;

// Holds our loops and OpenCV to `threads` for one call of a benchmark, then
// gives both all their threads back.
class ThreadScope {
public:
    explicit ThreadScope(unsigned threads) { set(threads, threads == allThreads() ? 0 : threads); }
    ~ThreadScope() { set(allThreads(), 0); }
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

private:
    static void set(unsigned threads, unsigned ourLimit)
    {
        kor::limitWorkThreads(ourLimit);
        cv::setNumThreads(int(threads));
        g_benchThreads = threads;
    }
};

const char* const kOneThreadSuffix = "-1t";

// The benchmarks held to one thread, for the check that they kept to it.
std::set<std::string>& oneThreadNames()
{
    static std::set<std::string> names;
    return names;
}

} // namespace

unsigned allThreads()
{
    // Asked before any limit is set: main() calls this first.
    static const unsigned threads = kor::workThreads();
    return threads;
}

unsigned benchThreads()
{
    return g_benchThreads == 0 ? allThreads() : g_benchThreads;
}

void inStrips(std::size_t count, const std::function<void(std::size_t, std::size_t)>& strip)
{
    const std::size_t n = std::min<std::size_t>(benchThreads(), std::max<std::size_t>(count, 1));
    std::vector<std::thread> helpers;
    helpers.reserve(n - 1);
    for (std::size_t i = 1; i < n; ++i)
        helpers.emplace_back(strip, count * i / n, count * (i + 1) / n);
    strip(0, count / n);
    for (auto& t : helpers)
        t.join();
}

namespace {

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

void registerBenchmark(const char* name, void (*function)(benchmark::State&), benchmark::TimeUnit unit, Threads threads)
{
    // Each run reports "cores": the CPU time of the whole process over that of
    // the calling thread, which does all the work on one thread. It reads 1.00
    // on one thread and up to the thread count when they all work, however
    // busy the machine is (CPU time over wall time would not).
    const auto withThreads = [&](const std::string& registered, bool oneThread) {
        if (oneThread)
            oneThreadNames().insert(registered);
        benchmark::RegisterBenchmark(registered.c_str(),
                                     [function, oneThread](benchmark::State& state) {
                                         ThreadScope scope(oneThread ? 1 : allThreads());
                                         const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
                                         const double caller = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                                         function(state);
                                         const double callerUsed = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - caller;
                                         if (callerUsed > 0)
                                             state.counters["cores"] =
                                                 (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process) / callerUsed;
                                     })
            ->Unit(unit)
            ->UseRealTime();
    };
    if (threads == Threads::AllAndOne) {
        withThreads(name, false);
        withThreads(std::string(name) + kOneThreadSuffix, true);
    } else {
        withThreads(name, true);
    }
}

namespace {

// Shows the usual table (in colour on a terminal) and keeps each benchmark's
// real time per iteration and its "cores", one value per repetition, and the
// error of any that failed.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            // The name as registered, without the /real_time Google Benchmark adds.
            const std::string& name = run.run_name.function_name;
            if (run.error_occurred)
                errors.emplace(name, run.error_message);
            else if (run.iterations > 0) {
                realTimes[name].push_back(run.GetAdjustedRealTime());
                const auto cores = run.counters.find("cores");
                if (cores != run.counters.end())
                    this->cores[name].push_back(cores->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    bool ran(const std::string& name) const { return realTimes.count(name) || errors.count(name); }

    std::map<std::string, std::vector<double>> realTimes, cores;
    std::map<std::string, std::string> errors;
};

// The median of the repetitions: one disturbed repetition does not move it.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string threadsText(unsigned threads)
{
    return threads == 1 ? "1 thread" : std::to_string(threads) + " threads";
}

// Prints one ratio line, or why there is none; false when a side failed.
bool printRatio(const RecordingReporter& reporter, const std::string& operation, const std::string& ours,
                const std::string& theirs, const std::string& reference, unsigned threads)
{
    if (!reporter.ran(ours) || !reporter.ran(theirs))
        return true; // filtered out of this run
    for (const std::string* side : {&ours, &theirs}) {
        const auto error = reporter.errors.find(*side);
        if (error != reporter.errors.end()) {
            std::printf("no ratio %s: %s failed: %s\n", operation.c_str(), side->c_str(), error->second.c_str());
            return false;
        }
    }
    const double theirTime = median(reporter.realTimes.at(theirs));
    if (theirTime <= 0) {
        std::printf("no ratio %s: %s took no measurable time\n", operation.c_str(), theirs.c_str());
        return false;
    }
    std::printf("ratio %s %.2f vs %s, %s\n", operation.c_str(), median(reporter.realTimes.at(ours)) / theirTime,
                reference.c_str(), threadsText(threads).c_str());
    return true;
}

} // namespace
} // namespace kor::bench

int main(int argc, char** argv)
{
    using namespace kor::bench;
    allThreads();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool allMeasured = true;
    for (const auto& r : ratios())
        allMeasured &= printRatio(reporter, r.operation, r.ours, r.theirs, r.reference, r.twins ? allThreads() : 1);
    for (const auto& r : ratios())
        if (r.twins)
            allMeasured &= printRatio(reporter, r.operation + kOneThreadSuffix, r.ours + kOneThreadSuffix,
                                      r.theirs + kOneThreadSuffix, r.reference, 1);

    // A one-thread line is only fair if both sides really kept to one thread.
    for (const auto& [name, cores] : reporter.cores)
        if (oneThreadNames().count(name) && median(cores) > 1.05) {
            std::printf("warning: %s kept %.2f cores busy on one thread\n", name.c_str(), median(cores));
            allMeasured = false;
        }
    benchmark::Shutdown();
    return allMeasured ? 0 : 1;
}
