#include "Ratio.h"
#include "processing/ColourSynthesis.h"
#include "program/Program.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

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

} // namespace
