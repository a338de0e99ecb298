/*
 * Times the plain copy of one full plane that the other full-frame benchmarks are measured
 * against, and the full-frame undo snapshot measured against that copy on one thread. Each
 * benchmark runs once untimed before its loop.
 */
#include "Ratio.h"
#include "workspace/Workspace.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// The reference every full-frame operation is measured against: a plain copy
// of one plane, in as many strips as the benchmark has threads.
void BM_CopyFullPlane(benchmark::State& state)
{
    auto ws = std::make_unique<kor::Workspace>();
    // Both planes are written before timing with different byte values, so their memory is already
    // touched and the first-use cost stays out of the figures.
    std::memset(ws->CurrentImage.data(), 1, kor::kPlaneCapacity * 2);
    std::memset(ws->WorkImage.data(), 2, kor::kPlaneCapacity * 2);
    const auto copy = [&] {
        kor::bench::inStrips(kor::kPlaneCapacity, [&](std::size_t begin, std::size_t end) {
            std::memcpy(ws->WorkImage.data() + begin, ws->CurrentImage.data() + begin, (end - begin) * 2);
        });
        benchmark::ClobberMemory();
    };
    copy();
    for (auto _ : state)
        copy();
    // One plane per iteration is kPlaneCapacity samples of two bytes each, so the report also
    // shows a copy rate.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kor::kPlaneCapacity * 2));
}
KOR_BENCHMARK(BM_CopyFullPlane, benchmark::kMillisecond);

void BM_SaveUndoFullFrame(benchmark::State& state)
{
    auto ws = std::make_unique<kor::Workspace>();
    std::memset(ws->CurrentImage.data(), 1, kor::kPlaneCapacity * 2);
    std::memset(ws->UndoImage.data(), 2, kor::kPlaneCapacity * 2);
    // One untimed snapshot first, as with the copy, so the first touch of the undo plane is not
    // timed.
    ws->SaveUndo();
    for (auto _ : state) {
        ws->SaveUndo();
        benchmark::ClobberMemory();
    }
}
KOR_BENCHMARK_ONE_THREAD(BM_SaveUndoFullFrame, benchmark::kMillisecond);
// The undo snapshot runs on one thread, so it is set beside the one-thread run of the full-plane
// copy.
KOR_RATIO_ONE_THREAD("save-undo", "BM_SaveUndoFullFrame", "BM_CopyFullPlane-1t", "memcpy");

} // namespace
