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
    const auto redisplay = [&] {
        const auto result = kor::buildDisplayBitmap(*b.program, {}, {}, {});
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
KOR_BENCHMARK_ONE_THREAD(BM_RedisplayMono, benchmark::kMillisecond);
KOR_RATIO_ONE_THREAD("redisplay-mono", "BM_RedisplayMono", "BM_CopyFullPlane-1t", "memcpy");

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
