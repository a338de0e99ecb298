#include "Ratio.h"
#include "processing/ColourAdjust.h"
#include "processing/ColourSynthesis.h"
#include "program/Program.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

using namespace kor;

// A full-frame mosaic: sky with noise and a few saturated pixels.
const std::vector<std::uint16_t>& mosaic()
{
    static const std::vector<std::uint16_t> pixels = [] {
        std::vector<std::uint16_t> p(kPlaneCapacity);
        std::mt19937 rng(14);
        std::uniform_int_distribution<int> noise(0, 4000), percent(0, 999);
        for (auto& v : p)
            v = percent(rng) < 3 ? 65535 : std::uint16_t(2000 + noise(rng));
        return p;
    }();
    return pixels;
}

// The whole command on a full frame (undo snapshot, the four planes, the
// colour undo), with no optional step; the mosaic is put back off the clock.
void BM_SynthesizeColour(benchmark::State& state)
{
    RecordingMessageSink messages;
    SteadyClock clock;
    QuietEventPump events;
    NullProgressReporter progress;
    Program program{Paths("/nonexistent-kor-bench"), {messages, clock, events, progress}};
    ColourSynthesisChoices choices;
    choices.antiAlias = false;
    Workspace& ws = program.workspace;
    const auto restore = [&] {
        std::memcpy(ws.CurrentImage.data(), mosaic().data(), kPlaneCapacity * 2);
        ws.ColourImage = false;
    };
    restore();
    synthesizeColour(program, choices);
    restore();
    for (auto _ : state) {
        synthesizeColour(program, choices);
        benchmark::ClobberMemory();
        state.PauseTiming();
        restore();
        state.ResumeTiming();
    }
    if (!messages.messages.empty())
        state.SkipWithError(messages.messages.front().text.c_str());
}
KOR_BENCHMARK(BM_SynthesizeColour, benchmark::kMillisecond);

// Bilinear demosaicing of the same frame, one strip of even rows per thread
// (OpenCV does the 16-bit conversion on one thread otherwise).
void BM_CvDemosaicing(benchmark::State& state)
{
    const cv::Mat src(kFullHeight, kFullWidth, CV_16UC1, const_cast<std::uint16_t*>(mosaic().data()));
    cv::Mat dst(kFullHeight, kFullWidth, CV_16UC3);
    const auto run = [&] {
        const int strips = int(kor::bench::benchThreads());
        cv::parallel_for_(
            cv::Range(0, strips),
            [&](const cv::Range& r) {
                for (int i = r.start; i < r.end; ++i) {
                    const int y0 = (src.rows * i / strips) & ~1,
                              y1 = i + 1 == strips ? src.rows : (src.rows * (i + 1) / strips) & ~1;
                    cv::Mat out = dst.rowRange(y0, y1);
                    cv::demosaicing(src.rowRange(y0, y1), out, cv::COLOR_BayerGR2BGR);
                }
            },
            strips);
    };
    run();
    for (auto _ : state) {
        run();
        benchmark::ClobberMemory();
    }
}
KOR_BENCHMARK(BM_CvDemosaicing, benchmark::kMillisecond);

KOR_RATIO("synthesize-colour", "BM_SynthesizeColour", "BM_CvDemosaicing",
          "cv::demosaicing(COLOR_BayerGR2BGR), a strip of rows per thread");

// Three colour planes of a full frame: the synthesis of the mosaic above.
const std::array<std::vector<std::uint16_t>, 3>& colourPlanes()
{
    static const std::array<std::vector<std::uint16_t>, 3> planes = [] {
        std::array<std::vector<std::uint16_t>, 3> p;
        for (auto& plane : p)
            plane.resize(kPlaneCapacity);
        std::vector<std::uint16_t> luminance(kPlaneCapacity);
        synthesizeColourPlanes(mosaic().data(), kFullWidth, kFullHeight, 0, {}, synthesisBalanceRatios(false, false),
                               {luminance.data(), p[0].data(), p[1].data(), p[2].data()});
        return p;
    }();
    return planes;
}

// The anti-alias filter on a full-frame colour image (colour undo snapshot,
// the three planes filtered and copied back); the planes are put back off
// the clock.
void BM_AntiAlias(benchmark::State& state)
{
    RecordingMessageSink messages;
    SteadyClock clock;
    QuietEventPump events;
    NullProgressReporter progress;
    Program program{Paths("/nonexistent-kor-bench"), {messages, clock, events, progress}};
    Workspace& ws = program.workspace;
    ws.ColourImage = true;
    const auto restore = [&] {
        for (std::size_t c = 0; c < 3; ++c)
            std::memcpy(ws.ColourPlanes[c].data(), colourPlanes()[c].data(), kPlaneCapacity * 2);
    };
    restore();
    AntiAliasFilter(program, false);
    restore();
    for (auto _ : state) {
        AntiAliasFilter(program, false);
        benchmark::ClobberMemory();
        state.PauseTiming();
        restore();
        state.ResumeTiming();
    }
    if (!messages.messages.empty())
        state.SkipWithError(messages.messages.front().text.c_str());
}
KOR_BENCHMARK(BM_AntiAlias, benchmark::kMillisecond);

// The closest OpenCV work: on each plane a 7 x 7 convolution with the filter's
// weights and a 5 x 5 median, one strip of rows per thread (16-bit filter2D
// and medianBlur run on one thread otherwise).
void BM_CvFilter2D7MedianBlur5(benchmark::State& state)
{
    cv::Mat kernel(7, 7, CV_32F);
    for (int i = 0; i < 49; ++i)
        kernel.at<float>(i / 7, i % 7) = float(kAntiAliasKernel[std::size_t(i)]) / float(kAntiAliasDivisor);
    std::array<cv::Mat, 3> src, smoothed, out;
    for (std::size_t c = 0; c < 3; ++c) {
        src[c] = cv::Mat(kFullHeight, kFullWidth, CV_16UC1, const_cast<std::uint16_t*>(colourPlanes()[c].data()));
        smoothed[c] = cv::Mat(kFullHeight, kFullWidth, CV_16UC1);
        out[c] = cv::Mat(kFullHeight, kFullWidth, CV_16UC1);
    }
    const auto run = [&] {
        const int strips = int(kor::bench::benchThreads());
        cv::parallel_for_(
            cv::Range(0, strips),
            [&](const cv::Range& r) {
                for (int i = r.start; i < r.end; ++i) {
                    const int y0 = kFullHeight * i / strips, y1 = kFullHeight * (i + 1) / strips;
                    for (std::size_t c = 0; c < 3; ++c) {
                        cv::Mat smooth = smoothed[c].rowRange(y0, y1), median = out[c].rowRange(y0, y1);
                        cv::filter2D(src[c].rowRange(y0, y1), smooth, -1, kernel);
                        cv::medianBlur(src[c].rowRange(y0, y1), median, 5);
                    }
                }
            },
            strips);
    };
    run();
    for (auto _ : state) {
        run();
        benchmark::ClobberMemory();
    }
}
KOR_BENCHMARK(BM_CvFilter2D7MedianBlur5, benchmark::kMillisecond);

KOR_RATIO("anti-alias", "BM_AntiAlias", "BM_CvFilter2D7MedianBlur5",
          "3 x (cv::filter2D(7x7) + cv::medianBlur(5)), a strip of rows per thread");

} // namespace
