// The inner loops are written for the vectoriser, which only the higher
// optimisation level runs; keep it on in every build type.
#pragma GCC optimize("O3")

#include "processing/ColourAdjust.h"

#include "messages/Messages.h"
#include "processing/HotLoops.h"
#include "processing/ParallelRows.h"
#include "processing/SortingNetwork.h"
#include "program/Program.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace kor {

namespace {

using Pixel = std::uint16_t;

// The largest 16-bit value. It serves as the clamp for results and as the mark of a saturated
// pixel.
constexpr Pixel kTop = 65535;

// Returns true, after showing kMsgNotColour, for a grey image. Every command below checks this
// before taking a colour undo snapshot.
bool refuseGrey(Program& program)
{
    if (program.workspace.ColourImage)
        return false;
    ShowMessage(program.messages, kMsgNotColour);
    return true;
}

// Rows from which the chromatism shifts move pixels: a stamped label keeps its rows.
int firstShiftedRow(const Workspace& ws)
{
    return ws.hasLabelBand() ? kLabelBandRows : 0;
}

// Copies the three ColourBase planes back into the colour planes.
void copyBaseToPlanes(Workspace& ws)
{
    // The filters write into ColourBase so that they always read unmodified neighbours; this copy
    // makes their result the image.
    for (int c = 0; c < 3; ++c)
        copyPixels(ws.ColourPlanes[c].data(), ws.ColourBase[c].data(), ws.PixelCount);
}

// ---------------------------------------------------------------------------
// Convolution of one row: acc[x] = sum of weight x value over the window, for
// the columns [radius, width - radius). The taps run in the outer loop so the
// column loop is a plain multiply-add the vectoriser takes whole.
[[gnu::always_inline]] inline void convolveRow(const Pixel* plane, int width, int y, int radius, const int* weights,
                                               std::uint32_t* acc)
{
    // Rows y - radius to y + radius are read, so callers pass only rows with radius <= y < height
    // - radius. Zero taps are skipped. Example: radius 1 gives a 3 x 3 window and fills columns 1
    // to width - 2.
    const int side = 2 * radius + 1;
    const int x0 = radius, x1 = width - radius;
    std::fill(acc + x0, acc + x1, 0u);
    for (int ky = 0; ky < side; ++ky) {
        const Pixel* row = plane + std::ptrdiff_t(y + ky - radius) * width;
        for (int kx = 0; kx < side; ++kx) {
            const std::uint32_t w = std::uint32_t(weights[ky * side + kx]);
            if (w == 0)
                continue;
            const Pixel* src = row + (kx - radius);
            for (int x = x0; x < x1; ++x)
                acc[x] += w * src[x];
        }
    }
}

// ---------------------------------------------------------------------------
// The 5 x 5 median: a selection network on 25 wires. Batcher's merge-exchange
// sort, pruned to the comparators the middle wire depends on, so it does only
// the work that decides the 13th value.
constexpr int kMedianWires = 25;
// Index 12, the 13th of the 25 values, which is the median.
constexpr int kMedianWire = kMedianWires / 2;

inline constexpr Network<kMedianWires> kMedianNetwork = selectionNetwork<kMedianWires>({kMedianWire});

// Sixteen 16-bit lanes fill one 32-byte vector. Lane i of wire w holds window place w of the
// window centred on column xb + i.
constexpr int kLanes = 16;
using Lanes = Pixel __attribute__((vector_size(2 * kLanes)));

// Lane-wise min and max: afterwards a holds the smaller and b the larger value in each lane.
[[gnu::always_inline]] inline void compareExchange(Lanes& a, Lanes& b)
{
    const Lanes lo = a < b ? a : b;
    b = a < b ? b : a;
    a = lo;
}

// The fold expands every comparator of the precomputed network at compile time, so the sequence
// runs with no loop and no index lookups.
template <std::size_t... I> [[gnu::always_inline]] inline void runMedianNetwork(Lanes* v, std::index_sequence<I...>)
{
    (compareExchange(v[kMedianNetwork.comparators[I].first], v[kMedianNetwork.comparators[I].second]), ...);
}

// Medians of the 5 x 5 windows of row y for the columns [3, width - 3), into
// out[x]. Sixteen neighbouring windows at a time, one vector per window place;
// the last block is moved back to end at the border (it repeats a few pixels).
[[gnu::always_inline]] inline void medianRow(const Pixel* plane, int width, int y, Pixel* out)
{
    // Columns start at 3 even though a 5 x 5 window needs only 2, which matches the anti-alias
    // border.
    const int x0 = 3, x1 = width - 3;
    const Pixel* row = plane + std::ptrdiff_t(y) * width;
    // Rows too narrow for one vector block take each median with nth_element on a copied window
    // instead.
    if (x1 - x0 < kLanes) {
        for (int x = x0; x < x1; ++x) {
            std::array<Pixel, kMedianWires> w;
            for (int i = 0; i < kMedianWires; ++i)
                w[i] = row[std::ptrdiff_t(i / 5 - 2) * width + x + i % 5 - 2];
            std::nth_element(w.begin(), w.begin() + kMedianWire, w.end());
            out[x] = w[kMedianWire];
        }
        return;
    }
    for (int x = x0; x < x1; x += kLanes) {
        // Example: width 40 gives columns 3 to 36. Blocks start at 3 and 19; the third is pulled
        // back from 35 to 21 and recomputes columns 21 to 34 with the same results.
        const int xb = std::min(x, x1 - kLanes);
        Lanes v[kMedianWires];
        for (int i = 0; i < kMedianWires; ++i)
            std::memcpy(&v[i], row + std::ptrdiff_t(i / 5 - 2) * width + xb + i % 5 - 2, sizeof(Lanes));
        runMedianNetwork(v, std::make_index_sequence<kMedianNetwork.count>{});
        std::memcpy(out + xb, &v[kMedianWire], sizeof(Lanes));
    }
}

// ---------------------------------------------------------------------------
// The anti-alias filter over rows [y0, y1), into ColourBase. The pixels within
// three of the edge keep their own values (as if their residual were 0 and
// their median themselves).
struct AntiAliasRows {
    const Pixel* planes[3];
    Pixel* out[3];
    int width;
    int height;
};

// Each call owns its buffers, so row blocks on different cores share only the planes they read and
// write disjoint output rows.
[[gnu::always_inline]] inline void antiAliasRowsBody(const AntiAliasRows& a, int y0, int y1)
{
    const int width = a.width;
    std::vector<std::uint32_t> acc(std::size_t(width), 0);
    std::vector<Pixel> residual(std::size_t(width) * 3, 0);
    std::vector<Pixel> median(std::size_t(width) * 3, 0);
    constexpr int kBorder = 3;
    for (int y = y0; y < y1; ++y) {
        const std::size_t row = std::size_t(y) * width;
        // Rows within three of the top or bottom are copied unchanged, and so are all rows of an
        // image too narrow for the window.
        if (y < kBorder || y >= a.height - kBorder || width <= 2 * kBorder) {
            for (int c = 0; c < 3; ++c)
                std::memcpy(a.out[c] + row, a.planes[c] + row, std::size_t(width) * sizeof(Pixel));
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            convolveRow(a.planes[c], width, y, kBorder, kAntiAliasKernel.data(), acc.data());
            const Pixel* value = a.planes[c] + row;
            Pixel* res = residual.data() + std::size_t(c) * width;
            for (int x = kBorder; x < width - kBorder; ++x) {
                // The residual is the pixel's excess over its weighted blur, or 0 where the blur
                // is brighter. It is kept per plane for the mix below.
                const std::uint32_t blur = acc[x] / std::uint32_t(kAntiAliasDivisor);
                res[x] = value[x] > blur ? Pixel(value[x] - blur) : Pixel(0);
            }
            medianRow(a.planes[c], width, y, median.data() + std::size_t(c) * width);
        }
        const Pixel* r0 = residual.data();
        const Pixel* r1 = r0 + width;
        const Pixel* r2 = r1 + width;
        for (int c = 0; c < 3; ++c) {
            const Pixel* m = median.data() + std::size_t(c) * width;
            Pixel* out = a.out[c] + row;
            const Pixel* own = a.planes[c] + row;
            for (int x = 0; x < kBorder; ++x)
                out[x] = own[x];
            for (int x = kBorder; x < width - kBorder; ++x) {
                // Every plane gets the same detail: the low byte of the mean residual of the three
                // planes. This is added to the plane's own 5 x 5 median and capped at the top.
                // Example: residuals 30, 60 and 90 add 60.
                const std::uint32_t d = ((std::uint32_t(r0[x]) + r1[x] + r2[x]) / 3u) & 0xFFu;
                out[x] = Pixel(std::min<std::uint32_t>(m[x] + d, kTop));
            }
            for (int x = width - kBorder; x < width; ++x)
                out[x] = own[x];
        }
    }
}

void antiAliasRowsBaseline(const AntiAliasRows& a, int y0, int y1)
{
    antiAliasRowsBody(a, y0, y1);
}

// The same body compiled with KOR_AVX2_FORM. Callers pick this or the baseline through
// avx2Allowed().
KOR_AVX2_FORM void antiAliasRowsAvx2(const AntiAliasRows& a, int y0, int y1)
{
    antiAliasRowsBody(a, y0, y1);
}

// ---------------------------------------------------------------------------
// Colour smoothing of rows [y0, y1) of one plane into `out`; rows and columns
// nearer the edge than `radius` keep their values.
[[gnu::always_inline]] inline void smoothRowsBody(const Pixel* plane, Pixel* out, int width, int height, int radius,
                                                  const int* weights, int divisor, int y0, int y1)
{
    std::vector<std::uint32_t> acc(std::size_t(width), 0);
    for (int y = y0; y < y1; ++y) {
        const std::size_t row = std::size_t(y) * width;
        // Edge rows, and every row of an image no wider than the kernel, are copied. The divided
        // sum is capped at the top in case the weights add up to more than the divisor.
        if (y < radius || y >= height - radius || width <= 2 * radius) {
            std::memcpy(out + row, plane + row, std::size_t(width) * sizeof(Pixel));
            continue;
        }
        convolveRow(plane, width, y, radius, weights, acc.data());
        for (int x = 0; x < radius; ++x)
            out[row + x] = plane[row + x];
        const std::uint32_t div = std::uint32_t(divisor);
        for (int x = radius; x < width - radius; ++x)
            out[row + x] = Pixel(std::min<std::uint32_t>(acc[x] / div, kTop));
        for (int x = width - radius; x < width; ++x)
            out[row + x] = plane[row + x];
    }
}

void smoothRowsBaseline(const Pixel* plane, Pixel* out, int width, int height, int radius, const int* weights,
                        int divisor, int y0, int y1)
{
    smoothRowsBody(plane, out, width, height, radius, weights, divisor, y0, y1);
}

KOR_AVX2_FORM void smoothRowsAvx2(const Pixel* plane, Pixel* out, int width, int height, int radius,
                                  const int* weights, int divisor, int y0, int y1)
{
    smoothRowsBody(plane, out, width, height, radius, weights, divisor, y0, y1);
}

// ---------------------------------------------------------------------------
// Colour overload smoothing of one row, both passes. Each row is worked from
// left to right on its own values only, so rows can run on any core.
constexpr int kOverloadLuminance = 35000;  // only brighter pixels are looked at
constexpr int kOverloadColour = 60000;     // a colour above this counts as overloaded
constexpr int kOverloadEdge = 5;           // the left and right windows
constexpr int kLuminanceStepHigh = 65001;  // luminance steps into and out of saturation
constexpr int kLuminanceStepLow = 64999;
constexpr int kRunRaise = 200;             // luminance raised per step of the run

// In the first pass, left to right, a pixel is worked only when its luminance exceeds 35000 and
// either a colour is above 60000 or the luminance is at the top. A bright pixel with no such
// colour resets the run counter. A worked pixel's colours become the mean of its five left
// colours, which are already rewritten, and of those among its five right neighbours with no
// colour at the top. When all five right neighbours have one, the left mean alone is used.
void overloadRow(Pixel* lum, Pixel* const colours[3], int width)
{
    int k = 0; // the run counter; it may go negative, which stops the raise
    for (int x = kOverloadEdge; x <= width - 1 - kOverloadEdge; ++x) {
        const int l = lum[x];
        if (l <= kOverloadLuminance)
            continue;
        if (colours[0][x] <= kOverloadColour && colours[1][x] <= kOverloadColour &&
            colours[2][x] <= kOverloadColour && l != kTop) {
            k = 0;
            continue;
        }
        // The colour sums are taken in 32 bits: five values near the top would
        // wrap a 16-bit sum.
        std::uint32_t leftMean[3];
        for (int c = 0; c < 3; ++c) {
            std::uint32_t sum = 0;
            for (int i = 1; i <= kOverloadEdge; ++i)
                sum += colours[c][x - i];
            leftMean[c] = sum / kOverloadEdge;
        }
        // k counts up to 5 through a run and falls by the number of clean right neighbours, so it
        // shrinks as the run nears its end.
        if (k < kOverloadEdge)
            ++k;
        int n = 0;
        std::uint32_t rightSum[3] = {0, 0, 0};
        for (int i = 1; i <= kOverloadEdge; ++i) {
            if (colours[0][x + i] == kTop || colours[1][x + i] == kTop || colours[2][x + i] == kTop)
                continue;
            ++n;
            for (int c = 0; c < 3; ++c)
                rightSum[c] += colours[c][x + i];
        }
        Pixel next[3];
        for (int c = 0; c < 3; ++c)
            next[c] = Pixel(n > 0 ? (leftMean[c] + rightSum[c] / std::uint32_t(n)) / 2 : leftMean[c]);
        k -= n;

        // Stepping into saturation, the luminance rises by half the gap; stepping out of it, the
        // luminance falls by half: l 64000 beside 65535 becomes 64767. Otherwise it rises by 200
        // per unit of k, or is set to the top when that rise would pass it. For example, k 3
        // raises by 600 any value below 64935.
        const int right = lum[x + 1];
        if (right >= kLuminanceStepHigh && l <= kLuminanceStepLow)
            lum[x] = Pixel(l + ((unsigned(right - l) * 3u) & 0xFFFFu) / 6u);
        else if (l >= kLuminanceStepHigh && right <= kLuminanceStepLow)
            lum[x] = Pixel(l - ((unsigned(l - right) * 3u) & 0xFFFFu) / 6u);
        else if (l < kTop - kRunRaise * k) {
            if (k > 0)
                lum[x] = Pixel(l + kRunRaise * k);
        } else
            lum[x] = kTop;
        for (int c = 0; c < 3; ++c)
            colours[c][x] = next[c];
    }
    // Second pass: around every saturated pixel the colours rise halfway to
    // the top, and the saturated pixel itself becomes white.
    for (int x = kOverloadEdge; x <= width - 1 - kOverloadEdge; ++x) {
        if (lum[x] != kTop)
            continue;
        for (int c = 0; c < 3; ++c) {
            Pixel* v = colours[c];
            v[x - 1] = Pixel(v[x - 1] + (kTop - v[x - 1]) / 2);
            v[x + 1] = Pixel(v[x + 1] + (kTop - v[x + 1]) / 2);
            // The pixels two away take the raised value of the pixel one away on their side.
            v[x - 2] = v[x - 1];
            v[x + 2] = v[x + 1];
            v[x] = kTop;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------

bool ColourBalance::atDefaults() const
{
    // The defaults are start 0, min 0 and max kBalanceLimitMax in all three colours. Any other
    // value needs the table pass.
    for (int c = 0; c < 3; ++c)
        if (start[c] != 0 || min[c] != 0 || max[c] != kBalanceLimitMax)
            return false;
    return true;
}

ColourHistograms computeColourHistograms(const Workspace& ws)
{
    ColourHistograms h;
    // The first ten rows are left out of the counts. The min keeps a very short image from
    // starting past its end.
    const std::size_t from = std::min(std::size_t(ws.ImageWidth) * 10, ws.PixelCount);
    for (int c = 0; c < 3; ++c) {
        const Pixel* p = ws.ColourPlanes[c].data();
        auto& counts = h.counts[c];
        for (std::size_t i = from; i < ws.PixelCount; ++i)
            ++counts[p[i] / kColourHistogramBinWidth];
        // The start bin is the first bin from 1 whose count passes kStartBinCount. Bin 0 and the
        // last bin are never chosen.
        for (int bin = 1; bin <= kColourHistogramBins - 2; ++bin)
            if (counts[bin] > kStartBinCount) {
                h.startBin[c] = bin;
                break;
            }
    }
    return h;
}

void SmoothColour(Workspace& ws, int radius, const int* weights, int divisor)
{
    // The row function is chosen once. Each plane is convolved from ColourPlanes into ColourBase
    // block by block, and then all three are copied back.
    const auto rows = avx2Allowed() ? smoothRowsAvx2 : smoothRowsBaseline;
    const int width = ws.ImageWidth, height = ws.ImageHeight;
    for (int c = 0; c < 3; ++c) {
        const Pixel* plane = ws.ColourPlanes[c].data();
        Pixel* out = ws.ColourBase[c].data();
        forEachRowBlock(0, height, [&](int y0, int y1) {
            rows(plane, out, width, height, radius, weights, divisor, y0, y1);
        });
    }
    copyBaseToPlanes(ws);
}

ColourResult ColourBalanceApply(Program& program, const ColourBalance& balance, int saturation)
{
    if (refuseGrey(program))
        return ColourResult::NotColour;
    Workspace& ws = program.workspace;
    // The clamped saturation is stored, and the settings file written, only when it differs from
    // the stored value. A failed save is ignored.
    saturation = std::clamp(saturation, kSaturationMin, kSaturationMax);
    const bool saturationChanged = saturation != program.settings.colourSetting;
    if (saturationChanged) {
        program.settings.colourSetting = std::int16_t(saturation);
        (void)SaveSettings(program.settings, program.paths);
    }
    // With the balance at its defaults nothing is remapped and no undo is taken; a changed
    // saturation only redisplays.
    if (balance.atDefaults()) {
        if (!saturationChanged)
            return ColourResult::NoChange;
        program.Redisplay();
        return ColourResult::Done;
    }

    ws.SaveColourUndo();
    program.progress.begin("COLOUR BALANCE IN PROGRESS");
    // The order is blue, red, green. Each plane is remapped through StretchTable, which holds the
    // table for one plane at a time.
    constexpr int kOrder[3] = {kBlue, kRed, kGreen};
    for (int step = 0; step < 3; ++step) {
        const int c = kOrder[step];
        Pixel* plane = ws.ColourPlanes[c].data();
        const int s = std::clamp(balance.start[c], kBalanceStartMin, kBalanceStartMax) * 256;
        Pixel* table = ws.StretchTable.data();
        // A nonzero start subtracts start x 256: start 4 turns 1000 into 0 and 5000 into 3976,
        // while 65535 stays at the top. Otherwise min x 256 and max x 256 bound a linear stretch:
        // min 16 and max 240 map 32768 to 32767.
        if (s != 0) {
            for (int v = 0; v < 65535; ++v)
                table[v] = Pixel(std::clamp(v - s, 0, 65535));
            table[65535] = kTop;
        } else {
            const int lo = std::clamp(balance.min[c], 0, kBalanceLimitMax) * 256;
            const int hi = std::clamp(balance.max[c], 0, kBalanceLimitMax) * 256;
            for (int v = 0; v < 65536; ++v) {
                // When hi is not above lo, every value is either below lo or at least hi, so the
                // stretch branch and its division never run.
                if (v < lo)
                    table[v] = 0;
                else if (v < hi) {
                    const double stretched = double(v - lo) * 65535.0 / double(hi - lo);
                    table[v] = stretched > 65535.0 ? kTop : Pixel(stretched);
                } else
                    table[v] = kTop;
            }
        }
        const Pixel* lut = table;
        constexpr std::size_t kChunk = 1 << 16;
        // Pixels are cut into chunks of 65536, and the chunk indices are handed out like row
        // numbers, so each core remaps its own part of the plane.
        const int chunks = int((ws.PixelCount + kChunk - 1) / kChunk);
        const std::size_t count = ws.PixelCount;
        forEachRowBlock(0, chunks, [&](int c0, int c1) {
            const std::size_t end = std::min(count, std::size_t(c1) * kChunk);
            for (std::size_t i = std::size_t(c0) * kChunk; i < end; ++i)
                plane[i] = lut[plane[i]];
        });
        program.progress.setPosition(ProgressReporter::kProgressRange * (step + 1) / 3);
    }
    program.progress.end();
    program.Redisplay();
    return ColourResult::Done;
}

ColourResult BalanceColourHistogram(Program& program)
{
    if (refuseGrey(program))
        return ColourResult::NotColour;
    Workspace& ws = program.workspace;
    ws.SaveColourUndo();
    const ColourHistograms h = computeColourHistograms(ws);
    const int top = std::max({h.startBin[0], h.startBin[1], h.startBin[2]});
    std::array<int, 3> shift{};
    for (int c = 0; c < 3; ++c)
        shift[c] = int(std::uint16_t(int((top - h.startBin[c]) * 307.2)));
    // Only a plane whose shift is strictly the largest is moved. On a tie blue is chosen, so red
    // and green both at 614 with blue at 0 move nothing.
    int chosen = kBlue;
    if (shift[kRed] > shift[kGreen] && shift[kRed] > shift[kBlue])
        chosen = kRed;
    else if (shift[kGreen] > shift[kRed] && shift[kGreen] > shift[kBlue])
        chosen = kGreen;
    const int by = shift[chosen];
    if (by > 0) {
        // Values that the shift would carry past the top become the top: left
        // where they were they would end up darker than values below them.
        Pixel* plane = ws.ColourPlanes[chosen].data();
        const std::size_t count = ws.PixelCount;
        for (std::size_t i = 0; i < count; ++i)
            plane[i] = Pixel(std::min(int(plane[i]) + by, 65535));
    }
    program.Redisplay();
    return ColourResult::Done;
}

ColourResult AdjustChromatism(Program& program, const ChromatismOffsets& offsets)
{
    if (refuseGrey(program))
        return ColourResult::NotColour;
    Workspace& ws = program.workspace;
    ws.SaveColourUndo();
    const int width = ws.ImageWidth, height = ws.ImageHeight;
    // The label band rows are not moved, and green is never moved. The red and blue offsets are
    // clamped to plus or minus kChromatismLimit.
    const int first = std::min(firstShiftedRow(ws), height);
    const std::pair<int, std::array<int, 2>> moves[2] = {
        {kRed, {std::clamp(offsets.redHorizontal, -kChromatismLimit, kChromatismLimit),
                std::clamp(offsets.redVertical, -kChromatismLimit, kChromatismLimit)}},
        {kBlue, {std::clamp(offsets.blueHorizontal, -kChromatismLimit, kChromatismLimit),
                 std::clamp(offsets.blueVertical, -kChromatismLimit, kChromatismLimit)}},
    };
    const std::size_t from = std::size_t(first) * width;
    const std::size_t count = ws.PixelCount - from;
    for (const auto& [c, shift] : moves) {
        Pixel* plane = ws.ColourPlanes[c].data();
        Pixel* aux = ws.ColourAux[c].data();
        // The horizontal shift comes first. Each pixel takes the pixel h columns on, or keeps its
        // own where that falls outside the row: with h 2 and width 100, columns 98 and 99 keep
        // theirs. The result goes through ColourAux, because writing in place would read pixels
        // already moved.
        if (const int h = shift[0]; h != 0) {
            forEachRowBlock(first, height, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    const Pixel* src = plane + std::size_t(y) * width;
                    Pixel* dst = aux + std::size_t(y) * width;
                    for (int x = 0; x < width; ++x) {
                        const int at = x + h;
                        dst[x] = src[at >= 0 && at < width ? at : x];
                    }
                }
            });
            copyPixels(plane + from, aux + from, count);
        }
        if (const int v = shift[1]; v != 0) {
            forEachRowBlock(first, height, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    // The vertical shift works on the horizontally shifted plane. Row y takes row
                    // y + v when that lies among the moved rows, and otherwise keeps its own.
                    const int source = y + v >= first && y + v < height ? y + v : y;
                    std::memcpy(aux + std::size_t(y) * width, plane + std::size_t(source) * width,
                                std::size_t(width) * sizeof(Pixel));
                }
            });
            copyPixels(plane + from, aux + from, count);
        }
    }
    program.Redisplay();
    return ColourResult::Done;
}

ColourResult ColourOverloadSmoothing(Program& program)
{
    if (refuseGrey(program))
        return ColourResult::NotColour;
    Workspace& ws = program.workspace;
    ws.SaveColourUndo();
    const int width = ws.ImageWidth;
    // Only rows from 1 on are worked, and only in images wider than ten columns, so every look
    // five places to either side stays inside the row. The pass rewrites the luminance in
    // CurrentImage as well as the colours.
    if (width > 2 * kOverloadEdge) {
        forEachRowBlock(1, ws.ImageHeight, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const std::size_t row = std::size_t(y) * width;
                Pixel* const colours[3] = {ws.ColourPlanes[0].data() + row, ws.ColourPlanes[1].data() + row,
                                           ws.ColourPlanes[2].data() + row};
                overloadRow(ws.CurrentImage.data() + row, colours, width);
            }
        });
    }
    // Then come one 5 x 5 smoothing pass and two 3 x 3 passes over all three colours.
    SmoothColour(ws, 2, kColourKernel5.data(), kColourKernel5Divisor);
    SmoothColour(ws, 1, kColourKernel3.data(), kColourKernel3Divisor);
    SmoothColour(ws, 1, kColourKernel3.data(), kColourKernel3Divisor);
    ws.AppendHistory("Colour Overload Filter");
    program.Redisplay();
    return ColourResult::Done;
}

ColourResult LowPassColourFilter(Program& program)
{
    if (refuseGrey(program))
        return ColourResult::NotColour;
    Workspace& ws = program.workspace;
    ws.SaveColourUndo();
    SmoothColour(ws, 1, kColourKernel3.data(), kColourKernel3Divisor);
    program.Redisplay();
    return ColourResult::Done;
}

ColourResult AntiAliasFilter(Program& program, bool redisplay)
{
    if (refuseGrey(program))
        return ColourResult::NotColour;
    Workspace& ws = program.workspace;
    // Progress begins before the snapshot. The callback reports the rows done out of the height,
    // and the max keeps a zero height from dividing.
    program.progress.begin("ANTI-ALIAS PROGRESS");
    ws.SaveColourUndo();
    AntiAliasRows rows{{ws.ColourPlanes[0].data(), ws.ColourPlanes[1].data(), ws.ColourPlanes[2].data()},
                       {ws.ColourBase[0].data(), ws.ColourBase[1].data(), ws.ColourBase[2].data()},
                       ws.ImageWidth,
                       ws.ImageHeight};
    const auto body = avx2Allowed() ? antiAliasRowsAvx2 : antiAliasRowsBaseline;
    const int height = ws.ImageHeight;
    forEachRowBlock(
        0, height, [&](int y0, int y1) { body(rows, y0, y1); },
        [&](int done) { program.progress.setPosition(ProgressReporter::kProgressRange * done / std::max(1, height)); });
    copyBaseToPlanes(ws);
    program.progress.end();
    // With redisplay false, the caller has to redisplay.
    if (redisplay)
        program.Redisplay();
    return ColourResult::Done;
}

} // namespace kor
