#include "Ratio.h"
#include "processing/Filters.h"
#include "processing/Stretches.h"
#include "program/Program.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace kor;

// A full frame of a sky-like image: smooth background, noise, a few spikes.
std::vector<std::uint16_t> seededFrame()
{
    std::vector<std::uint16_t> pixels(kPlaneCapacity);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> noise(-60, 60), percent(0, 999);
    for (int y = 0; y < kFullHeight; ++y)
        for (int x = 0; x < kFullWidth; ++x) {
            int v = 3000 + (x + y) % 4000 + noise(rng);
            const int p = percent(rng);
            if (p < 3)
                v = 65535;
            else if (p < 5)
                v = 0;
            pixels[std::size_t(y) * kFullWidth + x] = std::uint16_t(v);
        }
    return pixels;
}

const std::vector<std::uint16_t>& frame()
{
    static const std::vector<std::uint16_t> pixels = seededFrame();
    return pixels;
}

struct BenchProgram {
    RecordingMessageSink messages;
    SteadyClock clock;
    QuietEventPump events;
    NullProgressReporter progress;
    Program program{Paths("/nonexistent-kor-bench"), {messages, clock, events, progress}};
    BenchProgram() { std::memcpy(program.workspace.CurrentImage.data(), frame().data(), kPlaneCapacity * 2); }
};

// Times one full-frame command, once untimed first; the image is put back
// between runs, off the clock. A command that says anything has failed.
void runCommand(benchmark::State& state, const std::function<void(Program&)>& command)
{
    BenchProgram b;
    const auto restore = [&] {
        std::memcpy(b.program.workspace.CurrentImage.data(), frame().data(), kPlaneCapacity * 2);
        for (auto& line : b.program.workspace.HistoryLines)
            line.clear();
    };
    command(b.program);
    restore();
    for (auto _ : state) {
        if (!b.messages.messages.empty())
            break;
        command(b.program);
        benchmark::ClobberMemory();
        state.PauseTiming();
        restore();
        state.ResumeTiming();
    }
    if (!b.messages.messages.empty())
        state.SkipWithError(("the command failed: " + b.messages.messages.front().text).c_str());
}

// Times an OpenCV operation from the frame into a second plane, once untimed first.
void runOpenCv(benchmark::State& state, const std::function<void(const cv::Mat&, cv::Mat&)>& op)
{
    const cv::Mat src(kFullHeight, kFullWidth, CV_16UC1, const_cast<std::uint16_t*>(frame().data()));
    cv::Mat dst(kFullHeight, kFullWidth, CV_16UC1);
    op(src, dst);
    for (auto _ : state) {
        op(src, dst);
        benchmark::ClobberMemory();
    }
}

// The OpenCV operations compared here run on one thread whatever
// cv::setNumThreads says (on 16-bit images, at least in the version measured),
// so the rows are cut into one strip per thread of the benchmark and the
// operation is applied to each strip through cv::parallel_for_: OpenCV works
// on as many threads as our loops. op(src, dst, first, end) fills the
// destination rows [first, end); the filters read the rows around a strip
// from the whole image, as they would in one call.
void runOpenCvInStrips(benchmark::State& state, const std::function<void(const cv::Mat&, cv::Mat&, int, int)>& op)
{
    runOpenCv(state, [&](const cv::Mat& src, cv::Mat& dst) {
        const int strips = int(kor::bench::benchThreads());
        cv::parallel_for_(
            cv::Range(0, strips),
            [&](const cv::Range& r) {
                for (int i = r.start; i < r.end; ++i)
                    op(src, dst, src.rows * i / strips, src.rows * (i + 1) / strips);
            },
            strips);
    });
}

#define KOR_BENCH(name, ...)                                                                                           \
    void name(benchmark::State& state)                                                                                 \
    {                                                                                                                  \
        __VA_ARGS__;                                                                                                   \
    }                                                                                                                  \
    KOR_BENCHMARK(name, benchmark::kMillisecond)

KOR_BENCH(BM_NormalStretch, runCommand(state, [](Program& p) { normalStretch(p, 10, 200); }));
KOR_BENCH(BM_Invert, runCommand(state, invertImage));
KOR_BENCH(BM_LowPass, runCommand(state, [](Program& p) { kernelFilter(p, KernelId::LowPass); }));
KOR_BENCH(BM_Gaussian, runCommand(state, [](Program& p) { kernelFilter(p, KernelId::Gaussian); }));
KOR_BENCH(BM_HighPassLow, runCommand(state, [](Program& p) { kernelFilter(p, KernelId::HighPassLowPower); }));
KOR_BENCH(BM_HighPassHigh, runCommand(state, [](Program& p) { kernelFilter(p, KernelId::HighPassHighPower); }));
KOR_BENCH(BM_SmootherSharper, runCommand(state, [](Program& p) { kernelFilter(p, KernelId::SmootherSharper); }));
KOR_BENCH(BM_BasRelief, runCommand(state, [](Program& p) { kernelFilter(p, KernelId::BasRelief); }));
KOR_BENCH(BM_MedianR1, runCommand(state, [](Program& p) { MedianFilter(p, 1, 6); }));
KOR_BENCH(BM_MedianR2, runCommand(state, [](Program& p) { MedianFilter(p, 2, 6); }));
KOR_BENCH(BM_UnsharpMaskR3, runCommand(state, [](Program& p) { UnsharpMask(p, 3, 1, false); }));
KOR_BENCH(BM_Mirror, runCommand(state, MirrorImage));
KOR_BENCH(BM_Flip, runCommand(state, FlipImage));

cv::Mat kernelMat(KernelId id)
{
    const Kernel& k = kernel(id);
    const int side = 2 * k.radius + 1;
    cv::Mat m(side, side, CV_32F);
    for (int i = 0; i < side * side; ++i)
        m.at<float>(i / side, i % side) = float(k.weights[i]) / float(k.divisor);
    return m;
}

// The same rows of two images of one size.
cv::Mat rows(const cv::Mat& m, int first, int end)
{
    return m.rowRange(first, end);
}

void filterInStrips(benchmark::State& state, KernelId id)
{
    const cv::Mat k = kernelMat(id);
    runOpenCvInStrips(state, [&](const cv::Mat& s, cv::Mat& d, int y0, int y1) {
        cv::Mat out = rows(d, y0, y1);
        cv::filter2D(rows(s, y0, y1), out, -1, k);
    });
}

void medianInStrips(benchmark::State& state, int size)
{
    runOpenCvInStrips(state, [&](const cv::Mat& s, cv::Mat& d, int y0, int y1) {
        cv::Mat out = rows(d, y0, y1);
        cv::medianBlur(rows(s, y0, y1), out, size);
    });
}

KOR_BENCH(BM_CvFilter2D3, filterInStrips(state, KernelId::LowPass));
KOR_BENCH(BM_CvFilter2D5, filterInStrips(state, KernelId::HighPassHighPower));
KOR_BENCH(BM_CvGaussianBlur5, runOpenCvInStrips(state, [](const cv::Mat& s, cv::Mat& d, int y0, int y1) {
              cv::Mat out = rows(d, y0, y1);
              cv::GaussianBlur(rows(s, y0, y1), out, cv::Size(5, 5), 0);
          }));
KOR_BENCH(BM_CvMedianBlur3, medianInStrips(state, 3));
KOR_BENCH(BM_CvMedianBlur5, medianInStrips(state, 5));
KOR_BENCH(BM_CvBlurAddWeighted7, {
    cv::Mat mean(kFullHeight, kFullWidth, CV_16UC1);
    runOpenCvInStrips(state, [&](const cv::Mat& s, cv::Mat& d, int y0, int y1) {
        cv::Mat blurred = rows(mean, y0, y1), out = rows(d, y0, y1);
        cv::blur(rows(s, y0, y1), blurred, cv::Size(7, 7));
        cv::addWeighted(rows(s, y0, y1), 2.0, blurred, -1.0, 0.0, out);
    });
});
KOR_BENCH(BM_CvFlipHorizontal, runOpenCvInStrips(state, [](const cv::Mat& s, cv::Mat& d, int y0, int y1) {
              cv::Mat out = rows(d, y0, y1);
              cv::flip(rows(s, y0, y1), out, 1);
          }));
// Destination rows [y0, y1) come from the source rows mirrored about the middle.
KOR_BENCH(BM_CvFlipVertical, runOpenCvInStrips(state, [](const cv::Mat& s, cv::Mat& d, int y0, int y1) {
              cv::Mat out = rows(d, y0, y1);
              cv::flip(rows(s, s.rows - y1, s.rows - y0), out, 0);
          }));

// The stretches' closest counterpart: a plain loop that looks each 16-bit
// pixel up in a table of 65536 entries, split into one strip per thread.
KOR_BENCH(BM_TableLookup16, {
    std::vector<std::uint16_t> table(65536), out(kPlaneCapacity);
    for (int v = 0; v < 65536; ++v)
        table[v] = std::uint16_t(65535 - v);
    const std::uint16_t* in = frame().data();
    const auto lookUp = [&] {
        kor::bench::inStrips(kPlaneCapacity, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                out[i] = table[in[i]];
        });
        benchmark::ClobberMemory();
    };
    lookUp();
    for (auto _ : state)
        lookUp();
    benchmark::DoNotOptimize(out.data());
});

// Each operation beside its closest counterpart and beside a plain copy of the plane.
#define KOR_RATIO_PAIR(op, ours, theirs, reference)                                                                    \
    static ::kor::bench::RatioRegistration KOR_BENCH_CONCAT(korPairCv_, __LINE__)(op, ours, theirs, reference, true);  \
    static ::kor::bench::RatioRegistration KOR_BENCH_CONCAT(korPairCopy_, __LINE__)(op, ours, "BM_CopyFullPlane",      \
                                                                                    "memcpy", true)

KOR_RATIO_PAIR("normal-stretch", "BM_NormalStretch", "BM_TableLookup16", "16-bit table look-up");
KOR_RATIO_PAIR("invert", "BM_Invert", "BM_TableLookup16", "16-bit table look-up");
KOR_RATIO_PAIR("low-pass", "BM_LowPass", "BM_CvFilter2D3", "cv::filter2D(3x3), a row strip per thread");
KOR_RATIO_PAIR("high-pass-low", "BM_HighPassLow", "BM_CvFilter2D3", "cv::filter2D(3x3), a row strip per thread");
KOR_RATIO_PAIR("gaussian", "BM_Gaussian", "BM_CvGaussianBlur5", "cv::GaussianBlur(5x5), a row strip per thread");
KOR_RATIO_PAIR("high-pass-high", "BM_HighPassHigh", "BM_CvFilter2D5", "cv::filter2D(5x5), a row strip per thread");
KOR_RATIO_PAIR("smoother-sharper", "BM_SmootherSharper", "BM_CvFilter2D5", "cv::filter2D(5x5), a row strip per thread");
KOR_RATIO_PAIR("bas-relief", "BM_BasRelief", "BM_CvFilter2D5", "cv::filter2D(5x5), a row strip per thread");
KOR_RATIO_PAIR("median-r1", "BM_MedianR1", "BM_CvMedianBlur3", "cv::medianBlur(3), a row strip per thread");
KOR_RATIO_PAIR("median-r2", "BM_MedianR2", "BM_CvMedianBlur5", "cv::medianBlur(5), a row strip per thread");
KOR_RATIO_PAIR("unsharp-mask", "BM_UnsharpMaskR3", "BM_CvBlurAddWeighted7",
               "cv::blur(7x7)+cv::addWeighted, a row strip per thread");
KOR_RATIO_PAIR("mirror", "BM_Mirror", "BM_CvFlipHorizontal", "cv::flip(1), a row strip per thread");
KOR_RATIO_PAIR("flip", "BM_Flip", "BM_CvFlipVertical", "cv::flip(0), a row strip per thread");

} // namespace
