#include "Ratio.h"
#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "camera/Rearrange.h"
#include "workspace/Workspace.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

namespace {

// One frame's readout of each mode: the bytes that come off the wire are
// converted to raw pixels and rearranged into the image, beside a plain copy
// of the frame's bytes (the readout, which is also the image for modes 1 to 3;
// the 4 x 4 mode's image is four times its readout, so its copy is of the image).
struct ModeFrame {
    std::size_t rawPixels;
    std::size_t copiedBytes;
    void (*arrange)(const std::uint16_t*, std::uint16_t*, std::uint16_t*);
};

constexpr ModeFrame kHighRes{10202400, 10202400 * 2, kor::ArrangeHighRes};
constexpr ModeFrame kColourBinned{2550600, 2550600 * 2, kor::ArrangeColourBinned};
constexpr ModeFrame kMonoBinned2{2550600, 2550600 * 2, kor::ArrangeMonoBinned2};
constexpr ModeFrame kMonoBinned4{636996, 2550600 * 2, kor::ArrangeMonoBinned4};

struct Buffers {
    std::unique_ptr<kor::CameraLink> camera = std::make_unique<kor::CameraLink>();
    std::unique_ptr<kor::Workspace> workspace = std::make_unique<kor::Workspace>();

    Buffers()
    {
        std::mt19937 random(5);
        for (std::size_t i = 0; i < kor::kReadoutBytesCapacity; ++i)
            camera->ReadoutBytes[i] = std::uint8_t(random());
        std::memset(workspace->CurrentImage.data(), 1, kor::kPlaneCapacity * 2);
        std::memset(camera->ReadoutScratch.data(), 1, kor::kReadoutScratchCapacity * 2);
    }
};

// Each runs once untimed first: the rearrangement builds its edge tables on first use.
void rearrange(benchmark::State& state, const ModeFrame& mode)
{
    Buffers b;
    const auto run = [&] {
        kor::ConvertReadout(b.camera->ReadoutBytes.data(), b.camera->ReadoutWords.data(), mode.rawPixels);
        mode.arrange(b.camera->ReadoutWords.data(), b.camera->ReadoutScratch.data(), b.workspace->CurrentImage.data());
        benchmark::ClobberMemory();
    };
    run();
    for (auto _ : state)
        run();
}

// The copy is split into as many strips as the benchmark has threads.
void copyBytes(benchmark::State& state, const ModeFrame& mode)
{
    Buffers b;
    auto* to = reinterpret_cast<std::uint8_t*>(b.workspace->CurrentImage.data());
    const std::uint8_t* from = b.camera->ReadoutBytes.data();
    const auto run = [&] {
        kor::bench::inStrips(mode.copiedBytes, [&](std::size_t begin, std::size_t end) {
            std::memcpy(to + begin, from + begin, end - begin);
        });
        benchmark::ClobberMemory();
    };
    run();
    for (auto _ : state)
        run();
}

using kor::bench::Threads;
const kor::bench::BenchmarkRegistration kModeBenchmarks[] = {
    {"BM_RearrangeHighRes", [](benchmark::State& s) { rearrange(s, kHighRes); }, benchmark::kMillisecond,
     Threads::AllAndOne},
    {"BM_CopyHighResReadout", [](benchmark::State& s) { copyBytes(s, kHighRes); }, benchmark::kMillisecond,
     Threads::AllAndOne},
    {"BM_RearrangeBinned2", [](benchmark::State& s) { rearrange(s, kColourBinned); }, benchmark::kMillisecond,
     Threads::AllAndOne},
    {"BM_CopyBinned2Readout", [](benchmark::State& s) { copyBytes(s, kColourBinned); }, benchmark::kMillisecond,
     Threads::AllAndOne},
    {"BM_RearrangeMono2", [](benchmark::State& s) { rearrange(s, kMonoBinned2); }, benchmark::kMillisecond,
     Threads::AllAndOne},
    {"BM_CopyMono2Readout", [](benchmark::State& s) { copyBytes(s, kMonoBinned2); }, benchmark::kMillisecond,
     Threads::AllAndOne},
    {"BM_RearrangeMono4", [](benchmark::State& s) { rearrange(s, kMonoBinned4); }, benchmark::kMillisecond,
     Threads::AllAndOne},
    {"BM_CopyMono4Image", [](benchmark::State& s) { copyBytes(s, kMonoBinned4); }, benchmark::kMillisecond,
     Threads::AllAndOne},
};

KOR_RATIO("rearrange-highres", "BM_RearrangeHighRes", "BM_CopyHighResReadout", "memcpy");
KOR_RATIO("rearrange-binned2", "BM_RearrangeBinned2", "BM_CopyBinned2Readout", "memcpy");
KOR_RATIO("rearrange-mono2", "BM_RearrangeMono2", "BM_CopyMono2Readout", "memcpy");
KOR_RATIO("rearrange-mono4", "BM_RearrangeMono4", "BM_CopyMono4Image", "memcpy");

} // namespace
