#include "display/ColourRender.h"

#include "processing/HotLoops.h"
#include "workspace/Workspace.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <vector>

#if KOR_HAS_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace kor {

namespace {

constexpr double kPlainGain = 1.2;     // the strongest colour gets 1.2 l
constexpr double kPlainPullHalf = 0.5; // the others are pulled by 0.5 s
constexpr int kTiff8SaturatedFrom = 65534;

double gainOf(const ColourRendering& r)
{
    return r.contrast ? 1.0 : kPlainGain;
}

double pullOf(const ColourRendering& r)
{
    return r.contrast ? r.saturation : kPlainPullHalf * r.saturation;
}

// The strongest colour's ratio is exactly 1, so it needs no division.
int scaled(double base, double gain, double pull, int value, int strongest, bool equalRatios, int top)
{
    const double ratio = equalRatios || value == strongest ? 1.0 : double(value) / double(strongest);
    const auto out = static_cast<long>(base * (gain + pull * (ratio - 1.0)));
    return int(std::clamp<long>(out, 0, top));
}

} // namespace

double colourSaturationFactor(int colourSetting)
{
    const int setting = colourSetting >= 1 && colourSetting <= 9 ? colourSetting : kDefaultColourSetting;
    return (setting + 1) * 0.5;
}

ColourRendering colourRendering16(int colourSetting)
{
    return {kColourTop16, kColourTop16, colourSaturationFactor(colourSetting), nullptr};
}

ColourRendering colourRenderingTiff8(int colourSetting)
{
    return {kColourTop16, kTiff8SaturatedFrom, colourSaturationFactor(colourSetting), nullptr};
}

ColourRendering colourRenderingDisplay(int colourSetting, const ContrastMap* contrast)
{
    return {kColourTop8, kColourTop8, colourSaturationFactor(colourSetting), contrast};
}

RenderedColour RenderColour(int luminance, int red, int green, int blue, const ColourRendering& r)
{
    assert(luminance >= 0 && (!r.contrast || luminance <= 255) && "luminance within its range");
    const int strongest = std::max({red, green, blue});
    const bool equalRatios = luminance >= r.saturatedFrom || strongest <= 0;
    const double base = r.contrast ? double((*r.contrast)[std::size_t(luminance)]) : double(luminance);
    const double gain = gainOf(r), pull = pullOf(r);
    return {scaled(base, gain, pull, red, strongest, equalRatios, r.top),
            scaled(base, gain, pull, green, strongest, equalRatios, r.top),
            scaled(base, gain, pull, blue, strongest, equalRatios, r.top)};
}

namespace {

// The display's rendering of whole rows, the same values as RenderColour gives
// pixel by pixel. With k = colour setting + 1 and B the byte luminance (or its
// contrast-map value), a colour v below the strongest M renders as
//   plain:    B (1.2 + (k / 4)(v / M - 1)) = B (24 M + 5 k (v - M)) / (20 M)
//   contrast: B (1 + (k / 2)(v / M - 1))   = B (2 M + k (v - M)) / (2 M)
// that is X = N / D with whole N and D, |N| below 2^29 and D below 2^21. The
// loop computes X in float, within 2^-13 of the true value; wherever that
// leaves X at least 2^-12 from a whole number, truncating it gives what the
// double-precision rendering gives (whose own error is some 1e-13). The
// pixels where it does not, and only those, go through RenderColour itself.
// The strongest colour (ratio 1) and the pixels whose ratios are all 1
// take their value from a table built with RenderColour.
struct DisplayRowRendering {
    int numeratorOfM = 24;   // per M in N
    int numeratorOfGap = 15; // per (v - M) in N: 5 k or k
    int denominatorOfM = 20;
    std::array<std::int32_t, 256> base{};      // B for each luminance byte
    std::array<std::int32_t, 256> strongest{}; // the rendering at ratio 1
    int saturatedFrom = kColourTop8;
    bool mapped = false; // B from the contrast map rather than the byte itself
};

DisplayRowRendering displayRowRendering(const ColourRendering& r)
{
    DisplayRowRendering d;
    const int k = int(r.saturation * 2 + 0.5); // s = k / 2 exactly
    d.numeratorOfM = r.contrast ? 2 : 24;
    d.numeratorOfGap = r.contrast ? k : 5 * k;
    d.denominatorOfM = r.contrast ? 2 : 20;
    d.saturatedFrom = r.saturatedFrom;
    d.mapped = r.contrast != nullptr;
    for (int l = 0; l < 256; ++l) {
        d.base[std::size_t(l)] = r.contrast ? (*r.contrast)[std::size_t(l)] : l;
        d.strongest[std::size_t(l)] = RenderColour(l, 1, 1, 1, r).red;
    }
    return d;
}

constexpr float kNearWhole = 1.0f / 4096;

// The vector path renders whole groups of eight pixels and reports how far
// it got; it marks in `nearGroups` (one bit a pixel) where RenderColour must
// decide. The scalar loop finishes the row.
#if KOR_HAS_AVX2_KERNELS
KOR_AVX2_FORM inline __m256i loadWidened(const std::uint16_t* p)
{
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// One colour of eight pixels; `near` gathers the lanes left too near a whole number.
struct ColourLanes {
    __m256i baseOfM, baseGap, oneN, m, allOne;
    __m256 reciprocal;
};

KOR_AVX2_FORM inline __m256i colourLanes(const ColourLanes& c, __m256i v, __m256& near)
{
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1), top = _mm256_set1_epi32(255);
    const __m256i formula = _mm256_add_epi32(c.baseOfM, _mm256_mullo_epi32(c.baseGap, _mm256_sub_epi32(v, c.m)));
    const __m256i n = _mm256_blendv_epi8(formula, c.oneN, _mm256_or_si256(c.allOne, _mm256_cmpeq_epi32(v, c.m)));
    // Held inside [-0.5, 256.5] and moved up by 1, X truncates as it floors.
    const __m256 x = _mm256_mul_ps(_mm256_cvtepi32_ps(n), c.reciprocal);
    const __m256 t = _mm256_add_ps(_mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-0.5f)), _mm256_set1_ps(256.5f)),
                                   _mm256_set1_ps(1.0f));
    const __m256i whole = _mm256_cvttps_epi32(t);
    const __m256 fraction = _mm256_sub_ps(t, _mm256_cvtepi32_ps(whole));
    near = _mm256_or_ps(near, _mm256_or_ps(_mm256_cmp_ps(fraction, _mm256_set1_ps(kNearWhole), _CMP_LT_OQ),
                                           _mm256_cmp_ps(fraction, _mm256_set1_ps(1.0f - kNearWhole), _CMP_GT_OQ)));
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(whole, one), zero), top);
}

KOR_AVX2_FORM int renderDisplayBytesAvx2(const DisplayRowRendering& d, int count, const std::uint16_t* lum,
                                         const std::uint16_t* red, const std::uint16_t* green,
                                         const std::uint16_t* blue, std::uint8_t* bgr, std::uint8_t* nearGroups)
{
    // Each 128-bit half of the words, four pixels, packed into its first 12 bytes.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                          9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i gap = _mm256_set1_epi32(d.numeratorOfGap);
    const __m256i ofMFactor = _mm256_set1_epi32(d.numeratorOfM);
    const __m256i denominator = _mm256_set1_epi32(d.denominatorOfM);
    const __m256i lastUnsaturated = _mm256_set1_epi32(d.saturatedFrom - 1);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    // Each group's second store reaches 4 bytes past the group, into pixels
    // that come later, so the stores stop short of the row's end and the
    // scalar loop does the last pixels.
    int x = 0;
    for (; x + 10 <= count; x += 8) {
        const __m256i l = _mm256_srli_epi32(loadWidened(lum + x), 8);
        const __m256i r = loadWidened(red + x), g = loadWidened(green + x), b = loadWidened(blue + x);
        ColourLanes c;
        c.m = _mm256_max_epi32(r, _mm256_max_epi32(g, b));
        c.allOne = _mm256_or_si256(_mm256_cmpgt_epi32(l, lastUnsaturated), _mm256_cmpeq_epi32(c.m, zero));
        const __m256i denom = _mm256_mullo_epi32(denominator, _mm256_max_epi32(c.m, one));
        c.reciprocal = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(denom));
        // Gathers are slow on many processors, so the plain rendering computes
        // its two tables' values: B is the byte, and the strongest colour's
        // trunc(1.2 B) in double precision is floor(6 B / 5) for every byte
        // (x 52429 >> 18 divides these small numbers by 5 exactly).
        const __m256i base = d.mapped ? _mm256_i32gather_epi32(d.base.data(), l, 4) : l;
        const __m256i strongest =
            d.mapped
                ? base
                : _mm256_min_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(_mm256_mullo_epi32(l, _mm256_set1_epi32(6)),
                                                                        _mm256_set1_epi32(52429)),
                                                     18),
                                   _mm256_set1_epi32(255));
        // N = B (ofM + gap (v - M)); a colour at ratio 1 takes N = (2 S + 1) D / 2,
        // which puts X half way between S and S + 1.
        c.baseOfM = _mm256_mullo_epi32(base, _mm256_mullo_epi32(ofMFactor, c.m));
        c.baseGap = _mm256_mullo_epi32(base, gap);
        c.oneN = _mm256_mullo_epi32(_mm256_add_epi32(_mm256_add_epi32(strongest, strongest), one),
                                    _mm256_srli_epi32(denom, 1));
        __m256 nearMask = _mm256_setzero_ps();
        const __m256i outB = colourLanes(c, b, nearMask);
        const __m256i outG = colourLanes(c, g, nearMask);
        const __m256i outR = colourLanes(c, r, nearMask);
        const __m256i word =
            _mm256_or_si256(outB, _mm256_or_si256(_mm256_slli_epi32(outG, 8), _mm256_slli_epi32(outR, 16)));
        const __m256i packed = _mm256_shuffle_epi8(word, pack);
        std::uint8_t* out = bgr + 3 * std::size_t(x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(packed, 1));
        nearGroups[x / 8] = std::uint8_t(_mm256_movemask_ps(nearMask));
    }
    return x;
}

// The same rendering sixteen pixels at a time in the 512-bit registers, with
// fewer steps per pixel. With B the luminance's base, the quotient is
//   X = B (ofM - gap) / D + (B gap / D) v / M     (D = denominatorOfM)
// where B gap / D is exact (gap / D is k / 4 or k / 2) and 1 / M comes from
// the reciprocal estimate and one Newton step (relative error about 2^-23).
// The error of X stays below 2^-12 (the second term is below 640 times its
// relative error of about 2^-22, the first and the last rounding add less than
// 2^-14), so outside 2^-11 of a whole number its floor is the rendering; the
// lanes nearer than that are marked for RenderColour. A colour at ratio 1
// (and every colour of a pixel whose ratios are all 1, or whose base is 0,
// which renders black) takes X = S + 1/2 with S = trunc(B g), g = 1.2 or 1:
// for every byte B that is the strongest colour's rendering. The packing
// saturates, which limits the values to 0 and 255. The rows' last group takes
// the pixels left (the lanes past them read as black and are not stored), so
// the kernel returns the end of that group, which may lie past `count`.
//
// GCC 12's AVX-512 headers start some intrinsics from an undefined register,
// which its uninitialised-value warnings take for a fault.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
KOR_AVX512_FORM inline __m512i widenPart(__mmask16 lanes, const std::uint16_t* p)
{
    return _mm512_cvtepu16_epi32(_mm256_maskz_loadu_epi16(lanes, p));
}

// floor(X) of one colour; `clear` loses the lanes whose X is too near a whole number.
KOR_AVX512_FORM inline __m512i colourQuotientFloor(__m512 slope, __m512 offset, __m512 strongestX, __m512 nearWhole,
                                                   __m512i m, __m512i v, __mmask16& clear)
{
    __m512 q = _mm512_fmadd_ps(slope, _mm512_cvtepi32_ps(v), offset);
    q = _mm512_mask_mov_ps(q, _mm512_cmpeq_epi32_mask(v, m), strongestX);
    clear = _mm512_mask_cmp_ps_mask(clear, _mm512_abs_ps(_mm512_reduce_ps(q, 0)), nearWhole, _CMP_GE_OQ);
    return _mm512_cvt_roundps_epi32(q, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

// The four planes are read well ahead of the loop.
constexpr int kPrefetchAhead = 1024; // bytes

KOR_AVX512_FORM int renderDisplayBytesAvx512(const DisplayRowRendering& d, int count, const std::uint16_t* lum,
                                             const std::uint16_t* red, const std::uint16_t* green,
                                             const std::uint16_t* blue, std::uint8_t* bgr, std::uint8_t* nearGroups)
{
    const float gapPerD = float(d.numeratorOfGap) / float(d.denominatorOfM); // exact
    const __m512 gapOverD = _mm512_set1_ps(gapPerD);
    const __m512 restOverD = _mm512_set1_ps(float(d.numeratorOfM - d.numeratorOfGap) / float(d.denominatorOfM));
    const __m512 strongestGain = _mm512_set1_ps(d.mapped ? 1.0f : 1.2f);
    const __m512 half = _mm512_set1_ps(0.5f), one = _mm512_set1_ps(1.0f);
    const __m512 nearWhole = _mm512_set1_ps(2 * kNearWhole);
    const __m512i lastUnsaturated = _mm512_set1_epi32(d.saturatedFrom - 1);
    const __m512i zero = _mm512_setzero_si512(), oneI = _mm512_set1_epi32(1);
    // Within each 128-bit lane the saturating packs leave b0-b3 g0-g3 r0-r3 r0-r3;
    // the byte shuffle makes that b0 g0 r0 b1 ..., the dword permutation closes
    // the four 12-byte pieces up into 48 bytes.
    const __m512i interleave =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1));
    const __m512i closeUp = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
    int x = 0;
    for (; x < count; x += 16) {
        const int lanes = std::min(16, count - x);
        const auto inRow = __mmask16((1u << lanes) - 1);
        for (const std::uint16_t* plane : {lum, red, green, blue})
            _mm_prefetch(reinterpret_cast<const char*>(plane + x) + kPrefetchAhead, _MM_HINT_T0);
        const __m512i l = _mm512_srli_epi32(widenPart(inRow, lum + x), 8);
        const __m512i r = widenPart(inRow, red + x), g = widenPart(inRow, green + x), b = widenPart(inRow, blue + x);
        const __m512i m = _mm512_max_epi32(r, _mm512_max_epi32(g, b));
        const __m512i base = d.mapped ? _mm512_i32gather_epi32(l, d.base.data(), 4) : l;
        const __mmask16 allOne = _mm512_cmpgt_epi32_mask(l, lastUnsaturated) | _mm512_cmpeq_epi32_mask(m, zero) |
                                 _mm512_cmpeq_epi32_mask(base, zero);
        const __m512 baseF = _mm512_cvtepi32_ps(base);
        const __m512 strongestX =
            _mm512_add_ps(_mm512_roundscale_ps(_mm512_mul_ps(baseF, strongestGain), _MM_FROUND_TO_ZERO), half);
        const __m512 mF = _mm512_cvtepi32_ps(_mm512_max_epi32(m, oneI));
        const __m512 estimate = _mm512_rcp14_ps(mF);
        const __m512 reciprocal = _mm512_fmadd_ps(estimate, _mm512_fnmadd_ps(mF, estimate, one), estimate);
        const __m512 slope = _mm512_maskz_mul_ps(__mmask16(~allOne), _mm512_mul_ps(baseF, gapOverD), reciprocal);
        const __m512 offset = _mm512_mask_mov_ps(_mm512_mul_ps(baseF, restOverD), allOne, strongestX);
        __mmask16 clear = 0xffff; // lanes whose three quotients are all clear of whole numbers
        const __m512i outB = colourQuotientFloor(slope, offset, strongestX, nearWhole, m, b, clear);
        const __m512i outG = colourQuotientFloor(slope, offset, strongestX, nearWhole, m, g, clear);
        const __m512i outR = colourQuotientFloor(slope, offset, strongestX, nearWhole, m, r, clear);
        const __m512i bytes = _mm512_packus_epi16(_mm512_packs_epi32(outB, outG), _mm512_packs_epi32(outR, outR));
        const __m512i packed = _mm512_permutexvar_epi32(closeUp, _mm512_shuffle_epi8(bytes, interleave));
        _mm512_mask_storeu_epi8(bgr + 3 * std::size_t(x), (std::uint64_t(1) << (3 * lanes)) - 1, packed);
        const auto nearLanes = std::uint16_t(~clear);
        nearGroups[x / 8] = std::uint8_t(nearLanes);
        nearGroups[x / 8 + 1] = std::uint8_t(nearLanes >> 8);
    }
    return x;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// Consecutive pixels of one row, in blue, green, red order.
void renderDisplayPixels([[maybe_unused]] const DisplayRowRendering& d, const ColourRendering& rendering, int count,
                         const std::uint16_t* lum, const std::uint16_t* red, const std::uint16_t* green,
                         const std::uint16_t* blue, std::uint8_t* bgr)
{
    const auto renderPixel = [&](int x) {
        const RenderedColour c = RenderColour(lum[x] >> 8, red[x], green[x], blue[x], rendering);
        bgr[3 * x] = std::uint8_t(c.blue);
        bgr[3 * x + 1] = std::uint8_t(c.green);
        bgr[3 * x + 2] = std::uint8_t(c.red);
    };
    int done = 0;
#if KOR_HAS_AVX2_KERNELS
    if (avx2Allowed()) {
        thread_local std::vector<std::uint8_t> nearGroups;
        nearGroups.resize(std::size_t(count) / 8 + 2);
        done = avx512Allowed() ? renderDisplayBytesAvx512(d, count, lum, red, green, blue, bgr, nearGroups.data())
                               : renderDisplayBytesAvx2(d, count, lum, red, green, blue, bgr, nearGroups.data());
        // Few pixels are marked, so the marks are looked at eight groups at a time.
        const std::uint8_t* marks = nearGroups.data();
        const int groups = done / 8;
        for (int first = 0; first < groups; first += 8) {
            const int last = std::min(groups, first + 8);
            std::uint64_t any = 0;
            std::memcpy(&any, marks + first, std::size_t(last - first));
            if (any == 0)
                continue;
            for (int group = first; group < last; ++group)
                for (unsigned bits = marks[group]; bits != 0; bits &= bits - 1)
                    renderPixel(8 * group + std::countr_zero(bits));
        }
    }
#endif
    for (int x = done; x < count; ++x)
        renderPixel(x);
}

} // namespace

DisplayRowPlanes displayRowPlanes(const Workspace& ws, int row)
{
    DisplayRowPlanes p;
    p.step = ws.BinDisplay ? 2 : 1;
    p.width = ws.ImageWidth / p.step;
    assert(row >= 0 && row < ws.ImageHeight / p.step && "display row inside the picture");
    const std::size_t first = std::size_t(row) * p.step * std::size_t(ws.ImageWidth);
    p.lum = ws.CurrentImage.data() + first;
    p.red = ws.ColourPlanes[0].data() + first;
    p.green = ws.ColourPlanes[1].data() + first;
    p.blue = ws.ColourPlanes[2].data() + first;
    return p;
}

void renderDisplayRow(const Workspace& ws, int row, PlaneChoice choice, int colourSetting, const ContrastMap* contrast,
                      std::uint8_t* bgr)
{
    const DisplayRowPlanes rowPlanes = displayRowPlanes(ws, row);
    const int step = rowPlanes.step;
    const int width = rowPlanes.width;
    const std::uint16_t* lum = rowPlanes.lum;
    const std::uint16_t* red = rowPlanes.red;
    const std::uint16_t* green = rowPlanes.green;
    const std::uint16_t* blue = rowPlanes.blue;

    if (choice != PlaneChoice::Normal) {
        const std::uint16_t* plane = rowPlanes.chosen(choice);
        for (int x = 0; x < width; ++x, bgr += 3) {
            const int byte = plane[std::size_t(x) * step] >> 8;
            bgr[0] = bgr[1] = bgr[2] = contrast ? (*contrast)[std::size_t(byte)] : std::uint8_t(byte);
        }
        return;
    }
    const ColourRendering rendering = colourRenderingDisplay(colourSetting, contrast);
    // The tables depend on the setting and the map only; a row is too short
    // to notice building them, but a whole picture is not, so each thread
    // keeps the last ones it built.
    thread_local DisplayRowRendering tables;
    thread_local ColourRendering tablesFor{};
    thread_local ContrastMap tablesMap{};
    thread_local bool tablesBuilt = false;
    const bool same = tablesBuilt && tablesFor.saturation == rendering.saturation &&
                      (tablesFor.contrast != nullptr) == (contrast != nullptr) && (!contrast || tablesMap == *contrast);
    if (!same) {
        tables = displayRowRendering(rendering);
        tablesFor = rendering;
        if (contrast)
            tablesMap = *contrast;
        tablesBuilt = true;
    }
    if (step == 1) {
        renderDisplayPixels(tables, rendering, width, lum, red, green, blue, bgr);
        return;
    }
    // Every second pixel, gathered first.
    thread_local std::vector<std::uint16_t> gathered;
    gathered.resize(4 * std::size_t(width));
    std::uint16_t* planes[4] = {gathered.data(), gathered.data() + width, gathered.data() + 2 * width,
                                gathered.data() + 3 * width};
    const std::uint16_t* sources[4] = {lum, red, green, blue};
    for (int p = 0; p < 4; ++p)
        for (int x = 0; x < width; ++x)
            planes[p][x] = sources[p][std::size_t(x) * 2];
    renderDisplayPixels(tables, rendering, width, planes[0], planes[1], planes[2], planes[3], bgr);
}

void renderRow16(const Workspace& ws, int row, int colourSetting, std::uint16_t* rgb)
{
    const std::size_t first = std::size_t(row) * std::size_t(ws.ImageWidth);
    const ColourRendering rendering = colourRendering16(colourSetting);
    for (std::size_t i = first; i < first + std::size_t(ws.ImageWidth); ++i, rgb += 3) {
        const RenderedColour c = RenderColour(ws.CurrentImage[i], ws.ColourPlanes[0][i], ws.ColourPlanes[1][i],
                                              ws.ColourPlanes[2][i], rendering);
        rgb[0] = std::uint16_t(c.red);
        rgb[1] = std::uint16_t(c.green);
        rgb[2] = std::uint16_t(c.blue);
    }
}

void renderRow8(const Workspace& ws, int row, int colourSetting, const ContrastMap* contrast, std::uint8_t* rgb)
{
    const std::size_t first = std::size_t(row) * std::size_t(ws.ImageWidth);
    const ColourRendering rendering =
        contrast ? colourRenderingDisplay(colourSetting, contrast) : colourRenderingTiff8(colourSetting);
    const int shift = contrast ? 0 : 8; // the display rendering is in bytes already
    for (std::size_t i = first; i < first + std::size_t(ws.ImageWidth); ++i, rgb += 3) {
        const int lum = contrast ? ws.CurrentImage[i] >> 8 : ws.CurrentImage[i];
        const RenderedColour c =
            RenderColour(lum, ws.ColourPlanes[0][i], ws.ColourPlanes[1][i], ws.ColourPlanes[2][i], rendering);
        rgb[0] = std::uint8_t(std::min(c.red >> shift, 255));
        rgb[1] = std::uint8_t(std::min(c.green >> shift, 255));
        rgb[2] = std::uint8_t(std::min(c.blue >> shift, 255));
    }
}

} // namespace kor
