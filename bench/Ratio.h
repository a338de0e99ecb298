#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace kor::bench {

// Every comparison is made at equal thread counts. A benchmark registered with
// KOR_BENCHMARK runs twice: as NAME with our loops on all the threads they use
// and OpenCV set to as many, and as NAME-1t with both held to one thread.
// KOR_BENCHMARK_ONE_THREAD registers work that is single-threaded on both
// sides by nature; it runs once, held to one thread all the same.
enum class Threads { AllAndOne, One };

void registerBenchmark(const char* name, void (*function)(benchmark::State&), benchmark::TimeUnit unit,
                       Threads threads);

// The threads the running benchmark may use: all of ours, or 1. The references
// written here (a copy, a table look-up) split their work into this many strips.
unsigned benchThreads();
// All the threads our loops use when nothing limits them.
unsigned allThreads();

// Runs strip(first, end) over [0, count) cut into benchThreads() strips, one
// thread each, as the plain references of the comparisons do their work.
void inStrips(std::size_t count, const std::function<void(std::size_t, std::size_t)>& strip);

// A comparison printed after Google Benchmark's table as
//   ratio <operation> <value> vs <reference>, <n> threads
// where value = (real time of `ours`) / (real time of `theirs`), both benchmark
// names as registered, medians of the repetitions of the same run. A pair
// registered with KOR_RATIO also prints the line <operation>-1t from the two
// NAME-1t benchmarks; KOR_RATIO_ONE_THREAD prints one line, on one thread.
struct Ratio {
    std::string operation;
    std::string ours;
    std::string theirs;
    std::string reference;
    bool twins;
};

std::vector<Ratio>& ratios();

struct RatioRegistration {
    RatioRegistration(std::string operation, std::string ours, std::string theirs, std::string reference, bool twins)
    {
        ratios().push_back({std::move(operation), std::move(ours), std::move(theirs), std::move(reference), twins});
    }
};

struct BenchmarkRegistration {
    BenchmarkRegistration(const char* name, void (*function)(benchmark::State&), benchmark::TimeUnit unit,
                          Threads threads)
    {
        registerBenchmark(name, function, unit, threads);
    }
};

} // namespace kor::bench

#define KOR_BENCH_CONCAT2(a, b) a##b
#define KOR_BENCH_CONCAT(a, b) KOR_BENCH_CONCAT2(a, b)

// KOR_BENCHMARK(BM_MedianR1, benchmark::kMillisecond);
#define KOR_BENCHMARK(function, unit)                                                                                  \
    static ::kor::bench::BenchmarkRegistration KOR_BENCH_CONCAT(korBench_, __LINE__)(#function, function, unit,        \
                                                                                     ::kor::bench::Threads::AllAndOne)
#define KOR_BENCHMARK_ONE_THREAD(function, unit)                                                                       \
    static ::kor::bench::BenchmarkRegistration KOR_BENCH_CONCAT(korBench_, __LINE__)(#function, function, unit,        \
                                                                                     ::kor::bench::Threads::One)

// KOR_RATIO("median-r1", "BM_MedianR1", "BM_CvMedianBlur3", "cv::medianBlur(3)");
#define KOR_RATIO(operation, ours, theirs, reference)                                                                  \
    static ::kor::bench::RatioRegistration KOR_BENCH_CONCAT(korRatio_, __LINE__)(operation, ours, theirs, reference,   \
                                                                                 true)
#define KOR_RATIO_ONE_THREAD(operation, ours, theirs, reference)                                                       \
    static ::kor::bench::RatioRegistration KOR_BENCH_CONCAT(korRatio_, __LINE__)(operation, ours, theirs, reference,   \
                                                                                 false)
