#include "Ratio.h"
#include "TempProgram.h"
#include "measure/Centroid.h"
#include "sim/SimRandom.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kStarX = 1950, kStarY = 1308, kHalf = 7; // a 15 x 15 box at the centre of a full frame

// A full frame of sky noise with one star, as a guide frame shows it.
void fillStarField(kor::Workspace& ws)
{
    kor::sim::SimRandom rng(5);
    for (int y = 0; y < ws.ImageHeight; ++y)
        for (int x = 0; x < ws.ImageWidth; ++x) {
            const double r2 = (x - kStarX - 0.3) * (x - kStarX - 0.3) + (y - kStarY + 0.2) * (y - kStarY + 0.2);
            double v = 1200 + 30 * rng.normal();
            if (r2 < 100)
                v += 25000 * std::exp(-r2 / 3.2);
            ws.CurrentImage[std::size_t(y) * ws.ImageWidth + x] = std::uint16_t(std::clamp(v, 0.0, 65535.0));
        }
}

void BM_FindCentre15(benchmark::State& state)
{
    TempProgram t;
    if (!t.failure.empty()) {
        state.SkipWithError(t.failure.c_str());
        return;
    }
    fillStarField(t.program->workspace);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kor::FindCentre(*t.program, kStarX, kStarY, nullptr, kHalf));
        benchmark::ClobberMemory();
    }
}
KOR_BENCHMARK_ONE_THREAD(BM_FindCentre15, benchmark::kNanosecond);

// The least any measurement of the box does: read each of its samples once.
void BM_SumBox15(benchmark::State& state)
{
    TempProgram t;
    if (!t.failure.empty()) {
        state.SkipWithError(t.failure.c_str());
        return;
    }
    kor::Workspace& ws = t.program->workspace;
    fillStarField(ws);
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (int y = kStarY - kHalf; y <= kStarY + kHalf; ++y) {
            const std::uint16_t* row = ws.CurrentImage.data() + std::size_t(y) * ws.ImageWidth;
            for (int x = kStarX - kHalf; x <= kStarX + kHalf; ++x)
                sum += row[x];
        }
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
    }
}
KOR_BENCHMARK_ONE_THREAD(BM_SumBox15, benchmark::kNanosecond);
KOR_RATIO_ONE_THREAD("centroid", "BM_FindCentre15", "BM_SumBox15", "sum of the 15 x 15 box");

} // namespace
