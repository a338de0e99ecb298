// The row loop is written for the vectoriser, which only the higher
// optimisation level runs; keep it on in every build type. Its float steps
// raise no exceptions anyone looks at, which lets them be vectorised beside
// the integer selections.
#pragma GCC optimize("O3", "no-trapping-math")

#include "processing/ColourSynthesis.h"

#include "display/BackgroundLevel.h"
#include "messages/Messages.h"
#include "processing/AutoProcessing.h"
#include "processing/ColourAdjust.h"
#include "processing/HotLoops.h"
#include "processing/ParallelRows.h"
#include "program/Program.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace kor {

namespace {

constexpr std::uint32_t kTop = 65535;
constexpr int kWindow = 5;
constexpr int kReach = 2; // window half size

std::uint16_t scaled(std::uint32_t value, int numerator, int denominator)
{
    return std::uint16_t(std::min<std::uint32_t>(kTop, value * std::uint32_t(numerator) / std::uint32_t(denominator)));
}

// The luminance written is 1.2 L, truncated and limited; 12 / 10 in integers
// gives the same truncation as the decimal product for every 16-bit L.
std::uint16_t luminanceOut(std::uint32_t l)
{
    return std::uint16_t(std::min<std::uint32_t>(kTop, l * 12 / 10));
}

// One pixel from its 5 x 5 window. w[k] points at the window's row k (rows
// y - 2 to y + 2), each at its column x - 2. `greenCentre` and `rowPhase`
// name the filter of the centre pixel.
inline void interpolate(const std::uint16_t* const w[kWindow], bool greenCentre, int rowPhase,
                        const ColourBalanceRatios& k, std::uint16_t* lum, std::uint16_t* red, std::uint16_t* green,
                        std::uint16_t* blue)
{
    const std::uint32_t c = w[2][2];
    const std::uint32_t n = w[1][2], s = w[3][2], west = w[2][1], east = w[2][3];
    const std::uint32_t orth = n + s + west + east;
    const std::uint32_t diag = std::uint32_t(w[1][1]) + w[1][3] + w[3][1] + w[3][3];
    if (greenCentre) {
        // Same-row neighbours and the horizontal knights sit behind one filter,
        // the column neighbours and the vertical knights behind the other.
        const std::uint32_t hsix = (west + east + w[0][1] + w[0][3] + w[4][1] + w[4][3]) / 6;
        const std::uint32_t vsix = (n + s + w[1][0] + w[1][4] + w[3][0] + w[3][4]) / 6;
        *lum = luminanceOut(((orth >> 1) + c) / 3);
        *green = scaled((diag >> 3) + (c >> 1), k.greenNumerator, k.greenDenominator);
        // Row phase 0 carries green and red, so its row neighbours are red.
        *red = scaled(rowPhase == 0 ? hsix : vsix, k.redNumerator, k.redDenominator);
        *blue = scaled(rowPhase == 0 ? vsix : hsix, k.blueNumerator, k.blueDenominator);
        return;
    }
    const std::uint32_t far = std::uint32_t(w[0][2]) + w[4][2] + w[2][0] + w[2][4];
    const std::uint32_t own = (far >> 3) + (c >> 1);
    *lum = luminanceOut((((diag + orth) >> 2) + c) / 3);
    *green = scaled(orth / 4, k.greenNumerator, k.greenDenominator);
    // Row phase 0 off green is red; row phase 1 off green is blue.
    if (rowPhase == 0) {
        *red = scaled(own, k.redNumerator, k.redDenominator);
        *blue = scaled(diag / 4, k.blueNumerator, k.blueDenominator);
    } else {
        *red = scaled(diag / 4, k.redNumerator, k.redDenominator);
        *blue = scaled(own, k.blueNumerator, k.blueDenominator);
    }
}

// Index i (at most two beyond [lo, hi)) reflected at the edge pixel, which
// keeps its parity; limited to the range for ranges too short to reflect in.
int reflect(int i, int lo, int hi)
{
    if (i < lo)
        i = 2 * lo - i;
    else if (i >= hi)
        i = 2 * (hi - 1) - i;
    return std::clamp(i, lo, hi - 1);
}

// floor(x P / Q) without a division, for x P below 2^21: (x P + 1/2) / Q lies
// at least 1/(2Q) from any whole number, and the two float roundings move it by
// less than 1/(4Q) there, so truncating gives the exact quotient. (Checked for
// every input the synthesis can give each of the ratios below.)
template <int P, int Q> [[gnu::always_inline]] inline std::uint32_t exactMulDiv(std::uint32_t x)
{
    return std::uint32_t(std::int32_t((float(std::int32_t(x)) * float(P) + 0.5f) * (1.0f / float(Q))));
}

// The inside of a row (columns 2 to width - 3), all four outputs per pixel
// from column sums of the window rows: v13 = rows y - 1 and y + 1, v04 = rows
// y - 2 and y + 2. Every pixel picks its filter's numerators first and then
// goes through one set of divisions, so the loop has no branches and
// vectorises; the results are those of interpolate(). The red denominator is
// a template parameter so that every division is by a constant.
struct RowInput {
    const std::uint16_t* const* rows; // the five window rows
    std::uint32_t* v13;
    std::uint32_t* v04;
    int width;
    int rowPhase;
    int greenParity; // the column parity of the green pixels of this row
};

template <int RedDenominator> [[gnu::always_inline]] inline std::uint32_t redOut(std::uint32_t r)
{
    if constexpr (RedDenominator == 40)
        return r >> 1; // 20 / 40
    else
        return exactMulDiv<20 / 2, RedDenominator / 2>(r);
}

template <int RedDenominator>
[[gnu::always_inline]] inline void interpolateRowBody(const RowInput& in, std::uint16_t* __restrict lum,
                                                      std::uint16_t* __restrict red, std::uint16_t* __restrict green,
                                                      std::uint16_t* __restrict blue)
{
    static_assert(RedDenominator == 40 || RedDenominator == 42 || RedDenominator == 44);
    const std::uint16_t* __restrict r0 = in.rows[0];
    const std::uint16_t* __restrict r1 = in.rows[1];
    const std::uint16_t* __restrict c = in.rows[2];
    const std::uint16_t* __restrict r3 = in.rows[3];
    const std::uint16_t* __restrict r4 = in.rows[4];
    std::uint32_t* __restrict v13 = in.v13;
    std::uint32_t* __restrict v04 = in.v04;
    const int width = in.width;
    for (int x = 0; x < width; ++x) {
        v13[x] = std::uint32_t(r1[x]) + r3[x];
        v04[x] = std::uint32_t(r0[x]) + r4[x];
    }
    const bool phase0 = in.rowPhase == 0;
    const int greenParity = in.greenParity;
    for (int x = kReach; x < width - kReach; ++x) {
        const std::uint32_t centre = c[x], west = c[x - 1], east = c[x + 1];
        const std::uint32_t orth = v13[x] + west + east;
        const std::uint32_t diag = v13[x - 1] + v13[x + 1];
        const std::uint32_t far = v04[x] + c[x - 2] + c[x + 2];
        const std::uint32_t hsix = exactMulDiv<1, 6>(west + east + v04[x - 1] + v04[x + 1]);
        const std::uint32_t vsix = exactMulDiv<1, 6>(v13[x] + v13[x - 2] + v13[x + 2]);
        const std::uint32_t own = (far >> 3) + (centre >> 1);
        const std::uint32_t diagQuarter = diag >> 2;
        const bool isGreen = (x & 1) == greenParity;
        const std::uint32_t l = exactMulDiv<1, 3>((isGreen ? orth >> 1 : (diag + orth) >> 2) + centre);
        const std::uint32_t g = isGreen ? (diag >> 3) + (centre >> 1) : orth >> 2;
        // Row phase 0: green centres see red across the row, the other centre is red.
        const std::uint32_t rowSix = phase0 ? hsix : vsix, columnSix = phase0 ? vsix : hsix;
        const std::uint32_t r = isGreen ? rowSix : phase0 ? own : diagQuarter;
        const std::uint32_t b = isGreen ? columnSix : phase0 ? diagQuarter : own;
        // 1.2 L may pass 65535; the colours, scaled down, never do.
        lum[x] = std::uint16_t(std::min<std::uint32_t>(kTop, exactMulDiv<6, 5>(l)));
        red[x] = std::uint16_t(redOut<RedDenominator>(r));
        green[x] = std::uint16_t(exactMulDiv<5, 11>(g)); // 20 / 44
        blue[x] = std::uint16_t(exactMulDiv<20, 33>(b));
    }
}

template <int RedDenominator>
void interpolateRowBaseline(const RowInput& in, std::uint16_t* lum, std::uint16_t* red, std::uint16_t* green,
                            std::uint16_t* blue)
{
    interpolateRowBody<RedDenominator>(in, lum, red, green, blue);
}

template <int RedDenominator>
KOR_AVX2_FORM void interpolateRowAvx2(const RowInput& in, std::uint16_t* lum, std::uint16_t* red, std::uint16_t* green,
                                      std::uint16_t* blue)
{
    interpolateRowBody<RedDenominator>(in, lum, red, green, blue);
}

// Where the processor has them, the 512-bit registers take twice the pixels
// per step of the AVX2 form; the row loop is bound by its arithmetic.
template <int RedDenominator>
KOR_AVX512_FORM void interpolateRowAvx512(const RowInput& in, std::uint16_t* lum, std::uint16_t* red,
                                          std::uint16_t* green, std::uint16_t* blue)
{
    interpolateRowBody<RedDenominator>(in, lum, red, green, blue);
}

using RowFunction = void (*)(const RowInput&, std::uint16_t*, std::uint16_t*, std::uint16_t*, std::uint16_t*);

// The row loop for these ratios, or null when they are not the synthesis'
// own (the pixels then go one by one through interpolate()).
RowFunction rowFunction(const ColourBalanceRatios& k)
{
    if (k.redNumerator != 20 || k.greenNumerator != 20 || k.greenDenominator != 44 || k.blueNumerator != 20 ||
        k.blueDenominator != 33)
        return nullptr;
    if (avx512Allowed()) {
        switch (k.redDenominator) {
        case 40: return interpolateRowAvx512<40>;
        case 42: return interpolateRowAvx512<42>;
        case 44: return interpolateRowAvx512<44>;
        default: return nullptr;
        }
    }
    const bool avx2 = avx2Allowed();
    switch (k.redDenominator) {
    case 40: return avx2 ? interpolateRowAvx2<40> : interpolateRowBaseline<40>;
    case 42: return avx2 ? interpolateRowAvx2<42> : interpolateRowBaseline<42>;
    case 44: return avx2 ? interpolateRowAvx2<44> : interpolateRowBaseline<44>;
    default: return nullptr;
    }
}

} // namespace

ColourBalanceRatios synthesisBalanceRatios(bool daylight, bool infrared)
{
    const int redDenominator = !daylight ? 40 : infrared ? 42 : 44;
    return {20, redDenominator, 20, 44, 20, 33};
}

void synthesizeColourPlanes(const std::uint16_t* mosaic, int width, int height, int firstRow,
                            ColourMatrixOffsets offsets, ColourBalanceRatios ratios, ColourSynthesisOutput out,
                            const std::function<void(int)>& progress)
{
    assert(width > 0 && height > 0 && "empty image");
    firstRow = std::clamp(firstRow, 0, height - 1);
    const int line = offsets.line & 1, pixel = offsets.pixel & 1;

    const RowFunction fastRow = width > 2 * kReach ? rowFunction(ratios) : nullptr;
    const auto rows = [&](int y0, int y1) {
        std::vector<std::uint32_t> sums(fastRow ? 2 * std::size_t(width) : 0);
        for (int y = y0; y < y1; ++y) {
            const std::size_t base = std::size_t(y) * std::size_t(width);
            std::uint16_t* lum = out.luminance + base;
            std::uint16_t* red = out.red + base;
            std::uint16_t* green = out.green + base;
            std::uint16_t* blue = out.blue + base;
            if (y < firstRow) {
                // The label band: kept as it is, grey.
                std::copy_n(mosaic + base, width, lum);
                std::copy_n(mosaic + base, width, red);
                std::copy_n(mosaic + base, width, green);
                std::copy_n(mosaic + base, width, blue);
                continue;
            }
            const std::uint16_t* row[kWindow];
            for (int k = 0; k < kWindow; ++k)
                row[k] = mosaic + std::size_t(reflect(y - kReach + k, firstRow, height)) * std::size_t(width);
            const int rowPhase = (y + line) & 1;

            // Columns whose window reaches past either side go through a
            // gathered copy of the window.
            const auto edgePixel = [&](int x) {
                std::uint16_t gathered[kWindow][kWindow];
                const std::uint16_t* w[kWindow];
                for (int k = 0; k < kWindow; ++k) {
                    for (int j = 0; j < kWindow; ++j)
                        gathered[k][j] = row[k][reflect(x - kReach + j, 0, width)];
                    w[k] = gathered[k];
                }
                interpolate(w, ((x + pixel) & 1) == rowPhase, rowPhase, ratios, lum + x, red + x, green + x, blue + x);
            };
            const int innerEnd = std::max(kReach, width - kReach);
            for (int x = 0; x < std::min(kReach, width); ++x)
                edgePixel(x);
            if (fastRow) {
                const RowInput in{row, sums.data(), sums.data() + width, width, rowPhase, (rowPhase + pixel) & 1};
                fastRow(in, lum, red, green, blue);
            } else
                for (int x = kReach; x < innerEnd; ++x) {
                    const std::uint16_t* w[kWindow] = {row[0] + x - kReach, row[1] + x - kReach, row[2] + x - kReach,
                                                       row[3] + x - kReach, row[4] + x - kReach};
                    interpolate(w, ((x + pixel) & 1) == rowPhase, rowPhase, ratios, lum + x, red + x, green + x,
                                blue + x);
                }
            for (int x = std::max(innerEnd, kReach); x < width; ++x)
                edgePixel(x);
        }
    };
    forEachRowBlock(0, height, rows, progress);
}

ColourSynthesisChoices storedColourSynthesisChoices(const Program& program)
{
    const Settings& s = program.settings;
    ColourSynthesisChoices c;
    c.daylight = program.colourDaylight;
    c.lightPollution = program.colourLightPollution;
    c.infrared = isSet(s.irFilterUsed);
    c.colourSmoothing = isSet(s.colourSmoothingFilter);
    c.antiAlias = isSet(s.applyAntiAlias);
    c.offsets.line = presetColourLineOffset(program.workspace.BinnedMode);
    c.offsets.pixel = isSet(s.colourPixelOffset) ? 1 : 0;
    c.chain = s.autoProcessing;
    return c;
}

void storeColourSynthesisChoices(Program& program, const ColourSynthesisChoices& c)
{
    const auto flag = [](bool on) { return on ? 'y' : 'n'; };
    Settings& s = program.settings;
    program.colourDaylight = c.daylight;
    program.colourLightPollution = c.lightPollution;
    s.irFilterUsed = flag(c.infrared);
    s.colourSmoothingFilter = flag(c.colourSmoothing);
    s.applyAntiAlias = flag(c.antiAlias);
    s.colourLineOffset = flag(c.offsets.line != 0);
    s.colourPixelOffset = flag(c.offsets.pixel != 0);
    s.autoProcessing = c.chain;
}

ColourSynthesisResult synthesizeColour(Program& program, const ColourSynthesisChoices& choices)
{
    Workspace& ws = program.workspace;
    if (ws.ColourImage) {
        ShowMessage(program.messages, kMsgAlreadyColour);
        return ColourSynthesisResult::AlreadyColour;
    }
    const int firstRow = ws.hasLabelBand() ? kLabelBandRows : 0;
    const int height = ws.ImageHeight;

    program.progress.begin("COLOUR CALCULATION IN PROGRESS");
    // The undo snapshot is the source the planes are built from, and the
    // luminance goes straight into CurrentImage, every pixel of it; the
    // synthesis writes no history line of its own.
    ws.SaveUndoByExchange();
    ws.UndoKeepsHistory();
    synthesizeColourPlanes(
        ws.UndoImage.data(), ws.ImageWidth, height, firstRow, choices.offsets,
        synthesisBalanceRatios(choices.daylight, choices.infrared),
        {ws.CurrentImage.data(), ws.ColourPlanes[0].data(), ws.ColourPlanes[1].data(), ws.ColourPlanes[2].data()},
        [&](int rowsDone) { program.progress.setPosition(ProgressReporter::kProgressRange * rowsDone / height); });
    program.progress.end();

    ws.ColourImage = true;
    ws.Mosaic.present = false;
    // The colour balance values start from their defaults for a new colour
    // image; the balance dialog resets them whenever it opens, so nothing is
    // kept between commands. The colour undo is the new planes, so
    // "Undo Last Colour Filter" never brings back another image's colours;
    // the anti-alias step, when chosen, takes its own snapshot of them.
    ws.SaveColourUndoOfNewPlanes();

    // The background level is measured on the new luminance (which also fills
    // Histogram256), not taken from the last paint of the mosaic.
    RunProcessingChain(program, choices.chain, BackgroundLevelByInterior);
    if (choices.antiAlias)
        AntiAliasFilter(program, false);
    program.Redisplay();
    return ColourSynthesisResult::Synthesized;
}

} // namespace kor
