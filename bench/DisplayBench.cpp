#include "Ratio.h"
#include "TempProgram.h"
#include "display/Display.h"
#include "messages/MessageSink.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/ProgressReporter.h"
#include "program/Program.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Times the whole redisplay of the image the program holds (built once
// untimed first, so first-use work stays out of the figures).
void timeRedisplay(benchmark::State& state, kor::Program& program)
{
    const auto redisplay = [&] {
        const auto result = kor::buildDisplayBitmap(program, {}, {}, {});
        benchmark::DoNotOptimize(result);
        return result;
    };
    if (redisplay() != kor::BitmapResult::Ok) {
        state.SkipWithError("the display bitmap was not written");
        return;
    }
    for (auto _ : state)
        if (redisplay() != kor::BitmapResult::Ok) {
            state.SkipWithError("the display bitmap was not written");
            break;
        }
}

// Full-frame monochrome redisplay: reduce to bytes, build the 8-bit bitmap and
// write the temporary file.
void BM_RedisplayMono(benchmark::State& state)
{
    TempProgram b;
    if (!b.failure.empty()) {
        state.SkipWithError(b.failure.c_str());
        return;
    }
    kor::Workspace& ws = b.program->workspace;
    for (std::size_t i = 0; i < kor::kPlaneCapacity; ++i)
        ws.CurrentImage[i] = std::uint16_t(i * 2654435761u >> 16);
    timeRedisplay(state, *b.program);
}
KOR_BENCHMARK_ONE_THREAD(BM_RedisplayMono, benchmark::kMillisecond);
KOR_RATIO_ONE_THREAD("redisplay-mono", "BM_RedisplayMono", "BM_CopyFullPlane-1t", "memcpy");

// Full-frame colour redisplay: the 24-bit bitmap of a colour image rendered
// pixel by pixel and the temporary file written; on more than one thread the
// rendering of each piece goes on while the one before it is written.
void BM_RedisplayColour(benchmark::State& state)
{
    TempProgram b;
    if (!b.failure.empty()) {
        state.SkipWithError(b.failure.c_str());
        return;
    }
    kor::Workspace& ws = b.program->workspace;
    ws.ColourImage = true;
    for (std::size_t i = 0; i < kor::kPlaneCapacity; ++i) {
        ws.CurrentImage[i] = std::uint16_t(i * 2654435761u >> 16);
        for (int c = 0; c < 3; ++c)
            ws.ColourPlanes[std::size_t(c)][i] = std::uint16_t((i + std::size_t(c) * 7919) * 40503u >> 8);
    }
    timeRedisplay(state, *b.program);
}
KOR_BENCHMARK(BM_RedisplayColour, benchmark::kMillisecond);

// The reference of the colour redisplay: a copy of the 24-bit bitmap's bytes.
// A plain copy on every thread count: the copy is bound by the memory, and
// cut in a strip per thread it was no faster on two cores (slower when the
// machine is busy), so the plain copy is the harder reference.
void BM_CopyColourBitmap(benchmark::State& state)
{
    auto ws = std::make_unique<kor::Workspace>();
    std::memset(ws->BitmapBuffer.data(), 1, kor::kBitmapCapacity);
    std::memset(ws->BitmapBuffer2.data(), 2, kor::kBitmapCapacity);
    const auto copy = [&] {
        std::memcpy(ws->BitmapBuffer2.data(), ws->BitmapBuffer.data(), kor::kBitmapCapacity);
        benchmark::ClobberMemory();
    };
    copy();
    for (auto _ : state)
        copy();
}
KOR_BENCHMARK(BM_CopyColourBitmap, benchmark::kMillisecond);
KOR_RATIO("render-colour-display", "BM_RedisplayColour", "BM_CopyColourBitmap", "a copy of the bitmap's bytes");

constexpr int kViewWidth = 1024;
constexpr int kViewHeight = 768;
constexpr int kScrollX = 1500;
constexpr int kScrollY = 900;

std::unique_ptr<kor::DisplayPicture> fullFramePicture()
{
    auto picture = std::make_unique<kor::DisplayPicture>();
    picture->width = kor::kFullWidth;
    picture->height = kor::kFullHeight;
    picture->rgb32.resize(kor::kPlaneCapacity);
    for (std::size_t i = 0; i < picture->rgb32.size(); ++i)
        picture->rgb32[i] = 0xff000000u | std::uint32_t(i * 0x010101u);
    return picture;
}

// One repaint of a scrolled 1024 x 768 view of a full-frame picture.
void BM_PaintView(benchmark::State& state)
{
    const auto picture = fullFramePicture();
    std::vector<std::uint32_t> view(std::size_t(kViewWidth) * kViewHeight);
    const auto paint = [&] {
        kor::paintScrolledView(picture.get(), kScrollX, kScrollY, kViewWidth, kViewHeight, 0xffc0c0c0u, view.data(),
                               kViewWidth);
        benchmark::ClobberMemory();
    };
    paint();
    for (auto _ : state)
        paint();
}
KOR_BENCHMARK_ONE_THREAD(BM_PaintView, benchmark::kMicrosecond);

// The reference: a copy of that view's 32-bit pixels, row by row.
void BM_CopyView(benchmark::State& state)
{
    const auto picture = fullFramePicture();
    std::vector<std::uint32_t> view(std::size_t(kViewWidth) * kViewHeight);
    const auto copy = [&] {
        for (int y = 0; y < kViewHeight; ++y)
            std::memcpy(view.data() + std::size_t(y) * kViewWidth,
                        picture->rgb32.data() + std::size_t(y + kScrollY) * picture->width + kScrollX,
                        kViewWidth * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    };
    copy();
    for (auto _ : state)
        copy();
}
KOR_BENCHMARK_ONE_THREAD(BM_CopyView, benchmark::kMicrosecond);
KOR_RATIO_ONE_THREAD("paint-view", "BM_PaintView", "BM_CopyView", "memcpy");

} // namespace
