#include "Ratio.h"
#include "camera/SlewAndSum.h"
#include "workspace/Workspace.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <random>
#include <vector>

namespace {

using namespace kor;

// Two full frames of sky-like values, a few near saturation so sums clip.
std::vector<std::uint16_t> seededFrame(unsigned seed)
{
    std::vector<std::uint16_t> pixels(kPlaneCapacity);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(0, 120), percent(0, 999);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint16_t(percent(rng) < 3 ? 60000 : 2000 + int(i % 3900) + noise(rng));
    return pixels;
}

// One frame of a series shifted onto the running sum with saturation, as
// slew-and-sum adds every frame after the first (the sum and the frame both
// hold the result afterwards).
void BM_SlewAndSumAdd(benchmark::State& state)
{
    std::vector<std::uint16_t> frame = seededFrame(1), sum = seededFrame(2);
    for (auto _ : state) {
        addShifted(frame.data(), sum.data(), kFullWidth, kFullHeight, -3, -2, DividedPlane::None, 1);
        benchmark::ClobberMemory();
    }
}
KOR_BENCHMARK_ONE_THREAD(BM_SlewAndSumAdd, benchmark::kMillisecond);

// The reference: the saturating sum of two 16-bit full frames into a third.
void BM_CvAdd16(benchmark::State& state)
{
    const std::vector<std::uint16_t> a = seededFrame(1), b = seededFrame(2);
    const cv::Mat ma(kFullHeight, kFullWidth, CV_16UC1, const_cast<std::uint16_t*>(a.data()));
    const cv::Mat mb(kFullHeight, kFullWidth, CV_16UC1, const_cast<std::uint16_t*>(b.data()));
    cv::Mat dst(kFullHeight, kFullWidth, CV_16UC1);
    for (auto _ : state) {
        cv::add(ma, mb, dst);
        benchmark::ClobberMemory();
    }
}
KOR_BENCHMARK_ONE_THREAD(BM_CvAdd16, benchmark::kMillisecond);

KOR_RATIO_ONE_THREAD("slew-and-sum", "BM_SlewAndSumAdd", "BM_CvAdd16", "cv::add 16-bit saturating");

} // namespace
