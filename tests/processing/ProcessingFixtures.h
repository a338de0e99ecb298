#pragma once

#include "processing/HotLoops.h"
#include "workspace/Workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace kor::test {

// A seeded image that exercises the filters: a smooth ramp with a little
// noise, bright and dark spikes (0 and 65535), a saturated block and a patch of
// pure noise, so sums overflow 16 bits, clamps fire and the median both
// replaces and keeps pixels.
inline void fillSeededImage(Workspace& ws, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-40, 40), any(0, 65535), percent(0, 99);
    const int w = ws.ImageWidth, h = ws.ImageHeight;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v = 2000 + (x * 13 + y * 7) % 30000 + noise(rng);
            const int p = percent(rng);
            if (p < 2)
                v = 65535;
            else if (p < 4)
                v = 0;
            else if (p < 6)
                v = any(rng);
            if (x >= 100 && x < 160 && y >= 40 && y < 90)
                v = 65535;
            if (x >= 300 && x < 400 && y < 60)
                v = any(rng);
            ws.CurrentImage[std::size_t(y) * w + x] = std::uint16_t(std::clamp(v, 0, 65535));
        }
    }
}

// Stamps the label marker into the first six pixels.
inline void stampLabel(Workspace& ws)
{
    for (int i = 0; i < 6; ++i)
        ws.CurrentImage[i] = kLabelMarkerValue;
}

inline std::vector<std::uint16_t> snapshot(const Workspace& ws)
{
    const auto p = ws.CurrentImage.first(ws.PixelCount);
    return {p.begin(), p.end()};
}

// Compares the whole image with `expected`, every row (a row split among the
// cores can go wrong in any block). Reports the first differing pixel of each
// differing row, for the first few rows.
inline void expectImageEqual(const std::vector<std::uint16_t>& expected, const Workspace& ws)
{
    ASSERT_GE(expected.size(), ws.PixelCount);
    int failures = 0;
    for (int y = 0; y < ws.ImageHeight; ++y) {
        const std::size_t row = std::size_t(y) * ws.ImageWidth;
        if (std::equal(expected.begin() + row, expected.begin() + row + ws.ImageWidth, ws.CurrentImage.data() + row))
            continue;
        for (int x = 0; x < ws.ImageWidth; ++x)
            if (expected[row + x] != ws.CurrentImage[row + x]) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): expected " << expected[row + x] << ", got "
                              << ws.CurrentImage[row + x];
                break;
            }
        if (++failures >= 10)
            return;
    }
}

// The pixel loops come in an AVX2 form and a baseline form, some also in an
// AVX-512 form; this calls body() once with each (on a processor without
// AVX-512 or AVX2 those runs take the next form down), traced with the form's
// name.
// How many times forEachLoopForm calls its body.
inline constexpr int kLoopForms = 3;

template <typename Body> void forEachLoopForm(Body body)
{
    struct Restore {
        ~Restore()
        {
            allowAvx2Kernels = true;
            allowAvx512Kernels = true;
        }
    } restore;
    struct Form {
        const char* name;
        bool avx512, avx2;
    };
    for (const Form form :
         {Form{"AVX-512 loops", true, true}, Form{"AVX2 loops", false, true}, Form{"baseline loops", false, false}}) {
        SCOPED_TRACE(form.name);
        allowAvx512Kernels = form.avx512;
        allowAvx2Kernels = form.avx2;
        body();
    }
}

} // namespace kor::test
