#include "guiding/GuiderFrame.h"

#include "display/ScreenStretch.h"

#include "camera/CameraCommands.h"
#include "display/DisplayPipeline.h"
#include "measure/Centroid.h"
#include "measure/MeasureState.h"
#include "messages/Messages.h"
#include "program/Program.h"
#include "workspace/Workspace.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kor {

namespace {

constexpr std::size_t kGuiderPixels = std::size_t(kGuiderWidth) * kGuiderHeight; // 145,000
constexpr int kTopBinMinimumPixels = 5;     // a bin needs more than this many pixels to count as the top
constexpr int kMedianSmallestStart = 65000; // where the neighbourhood's smallest value starts
constexpr double kMedianThresholdShare = 0.6;
constexpr int kSnapRounds = 3;
constexpr int kGuiderStretchMin = 5, kGuiderStretchMax = 50;
// A guider byte of 250 or more is taken as saturated: its centroid would be flat-topped.
constexpr int kGuiderSaturated = 250 << 8;
// A guide star's peak stands at least 8 guider levels above the background,
// with at least 3 of its 8 neighbours above a quarter of its height.
constexpr int kGuideStarMinimumRise = 8 << 8;
constexpr int kGuideStarLitNeighbours = 3;

// GuiderModeBin and GuiderTopBin of the frame: bins of 256 counts, bin 0 left
// out. The mode is the first bin with the most pixels; the top the highest
// bin with more than 5.
} // namespace

void guiderHistogramFigures(GuiderState& g, const std::uint16_t* image)
{
    std::array<int, 256> counts{};
    for (std::size_t i = 0; i < kGuiderPixels; ++i)
        ++counts[image[i] >> 8];
    int most = 0;
    g.GuiderModeBin = 0;
    g.GuiderTopBin = 0;
    for (int bin = 1; bin < 256; ++bin) {
        if (counts[std::size_t(bin)] > most) {
            most = counts[std::size_t(bin)];
            g.GuiderModeBin = std::int16_t(bin);
        }
        if (counts[std::size_t(bin)] > kTopBinMinimumPixels)
            g.GuiderTopBin = std::int16_t(bin);
    }
}

namespace {

// The hot-pixel test of one interior pixel: its 3 x 3 neighbourhood, gathered
// column by column, is partly selected (five passes of the largest remaining
// value give the median); the pixel gives way to the median only when it
// differs from it by more than 0.6 of the neighbourhood's range. A star's
// centre stands out from its neighbours by less than that, a lone hot pixel
// by far more.
std::uint16_t medianTested(const std::uint16_t* image, int x, int y)
{
    std::array<int, 9> v;
    int k = 0;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            v[std::size_t(k++)] = image[(y + dy) * kGuiderWidth + (x + dx)];
    int smallest = kMedianSmallestStart;
    for (int value : v)
        smallest = std::min(smallest, value);
    int largest = 0, taken = 0;
    for (int pass = 0; pass < 5; ++pass) {
        std::size_t at = 0;
        for (std::size_t i = 1; i < v.size(); ++i)
            if (v[i] >= v[at])
                at = i; // of equal values, the one gathered last
        taken = v[at];
        v[at] = 0;
        if (pass == 0)
            largest = taken;
    }
    const int median = taken;
    const int pixel = image[y * kGuiderWidth + x];
    const int threshold = int(double(largest - smallest) * kMedianThresholdShare);
    return std::uint16_t(std::abs(median - pixel) > threshold ? median : pixel);
}

// The median test over the interior into GuiderImage2, then back into the
// guider image. The filter has no neighbourhood for the outermost rows and
// columns, so the output keeps the frame's own border pixels there.
} // namespace

void guiderMedianFilter(Workspace& ws)
{
    const std::uint16_t* in = ws.GuiderImage.data();
    std::uint16_t* out = ws.GuiderImage2.data();
    std::memcpy(out, in, kGuiderWidth * sizeof(std::uint16_t));
    std::memcpy(out + (kGuiderHeight - 1) * kGuiderWidth, in + (kGuiderHeight - 1) * kGuiderWidth,
                kGuiderWidth * sizeof(std::uint16_t));
    for (int y = 1; y < kGuiderHeight - 1; ++y) {
        out[y * kGuiderWidth] = in[y * kGuiderWidth];
        out[y * kGuiderWidth + kGuiderWidth - 1] = in[y * kGuiderWidth + kGuiderWidth - 1];
        for (int x = 1; x < kGuiderWidth - 1; ++x)
            out[y * kGuiderWidth + x] = medianTested(in, x, y);
    }
    std::memcpy(ws.GuiderImage.data(), out, kGuiderPixels * sizeof(std::uint16_t));
}

std::int32_t guiderExposureMs(char unit, int value)
{
    const std::int32_t factor = unit == 'h' ? 10 : unit == 't' ? 100 : 1000;
    return factor * value;
}

bool TakeGuiderFrame(Program& program)
{
    GuiderState& g = program.guider;
    Workspace& ws = program.workspace;
    g.GuiderExposureMs = guiderExposureMs(g.guiderExposureUnit, g.guiderExposureValue);

    // The flush empties the guider, so the exposure starts here whatever the
    // frame before it left behind: a clear and a discarded read of 50 rows
    // with "Clear Camera", else of 2 rows.
    if (!FlushGuider(program, isSet(program.settings.guiderClearCamera)))
        return false;
    const std::uint32_t start = program.clock.nowMs();
    const std::uint32_t exposureMs = std::uint32_t(std::max(0, g.GuiderExposureMs));
    for (std::uint32_t passed; (passed = elapsedMs(start, program.clock.nowMs())) < exposureMs;)
        program.clock.sleepMs(exposureMs - passed);

    if (!ReadGuiderFrame(program, isSet(program.settings.guiderBin2x2)))
        return false;

    std::uint16_t* image = ws.GuiderImage.data();
    if (g.applyGuiderDark && !g.TakingGuiderDark) {
        const std::uint16_t* dark = ws.GuiderImage3.data();
        for (std::size_t i = 0; i < kGuiderPixels; ++i)
            image[i] = image[i] > dark[i] ? std::uint16_t(image[i] - dark[i]) : 0;
    }
    guiderHistogramFigures(g, image);
    if (g.guiderMedian)
        guiderMedianFilter(ws);
    return true;
}

namespace {

std::uint8_t guiderPictureByte(std::uint16_t value, const GuiderState& g, const StretchCurve& curve)
{
    const int b = value >> 8;
    if (!g.guiderStretchOn)
        return std::uint8_t(b);
    // The background (the mode bin) goes to black and the top bin to white,
    // with the stretch's curve between them lifting the faint stars.
    const int black = g.GuiderModeBin, span = std::max(1, g.GuiderTopBin - g.GuiderModeBin);
    const int k = std::clamp((b - black) * 255 / span, 0, 255);
    return k >= 255 ? 255 : curve[std::size_t(k)];
}

} // namespace

BitmapResult writeGuiderPicture(Program& program)
{
    const GuiderState& g = program.guider;
    const StretchCurve curve =
        displayStretchCurve(double(std::clamp(g.guiderStretch, kGuiderStretchMin, kGuiderStretchMax)));
    std::vector<std::uint8_t> bytes(kGuiderPixels);
    const std::uint16_t* image = program.workspace.GuiderImage.data();
    // "Screen Auto-Stretch" shows every picture through its own curve, this one too.
    if (program.workspace.ScreenStretch)
        screenStretchToBytes(image, kGuiderPixels, bytes.data());
    else
        for (std::size_t i = 0; i < kGuiderPixels; ++i)
            bytes[i] = guiderPictureByte(image[i], g, curve);
    Palette grey{};
    for (int i = 0; i < 256; ++i)
        grey[std::size_t(i)] = PaletteEntry{std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0};
    return writeMonoBitmap(program.paths.guiderBitmap(), bytes.data(),
                           MonoLayout{kGuiderWidth, kGuiderHeight, kGuiderWidth, 1}, grey);
}

namespace {

bool insideGuiderBorder(int x, int y, int c)
{
    // The whole box must lie on the image for the centroid to measure it.
    return x >= c && y >= c && x + c < kGuiderWidth && y + c < kGuiderHeight;
}

// Three rounds of the centroid, each from where the last landed; the star is
// then the guide star.
bool snapAndSelect(Program& program, int x, int y)
{
    MeasureState& m = program.measure;
    const int c = m.starBoxHalfSize;
    for (int round = 0; round < kSnapRounds; ++round) {
        if (FindGuideStarCentre(program, x, y, nullptr, c) != 0)
            return false;
        x = m.guiderSlot.x;
        y = m.guiderSlot.y;
    }
    GuiderState& g = program.guider;
    g.guideStarSelected = true;
    g.guideStarX = x;
    g.guideStarY = y;
    m.guiderStarMode = false;
    char text[64];
    std::snprintf(text, sizeof text, "x position = %5d\ny position = %5d", x, y);
    ShowMessage(program.messages, kMsgOwnText, text);
    return true;
}

} // namespace

bool SelectGuideStarAt(Program& program, int x, int y)
{
    MeasureState& m = program.measure;
    m.starBoxHalfSize = program.settings.guideStarMaskRadius;
    if (!insideGuiderBorder(x, y, m.starBoxHalfSize)) {
        ShowMessage(program.messages, kMsgOutsideImage);
        return false;
    }
    return snapAndSelect(program, x, y);
}

bool SelectBrightestGuideStar(Program& program)
{
    MeasureState& m = program.measure;
    m.starBoxHalfSize = program.settings.guideStarMaskRadius;
    const int c = m.starBoxHalfSize;
    const std::uint16_t* image = program.workspace.GuiderImage.data();
    const auto at = [image](int x, int y) { return int(image[y * kGuiderWidth + x]); };

    // The background: the most populated 256-count bin of the frame.
    std::array<int, 256> counts{};
    for (std::size_t i = 0; i < kGuiderPixels; ++i)
        ++counts[image[i] >> 8];
    const int background = int(std::max_element(counts.begin(), counts.end()) - counts.begin()) * 256 + 128;

    // Candidates are local peaks clear of the picking margin and of the
    // saturated level, with some of their neighbours lit as well (a lone hot
    // pixel has none); the brightest 3 x 3 sum above the background wins.
    const int margin = c + kGuideStarPickMargin;
    int bestX = -1, bestY = -1;
    long bestSum = 0;
    for (int y = margin; y < kGuiderHeight - margin; ++y)
        for (int x = margin; x < kGuiderWidth - margin; ++x) {
            const int v = at(x, y);
            if (v < background + kGuideStarMinimumRise)
                continue;
            long sum = 0;
            int lit = 0;
            bool peak = true;
            for (int dy = -1; dy <= 1 && peak; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int n = at(x + dx, y + dy);
                    if (n > v) {
                        peak = false;
                        break;
                    }
                    sum += n - background;
                    if ((dx || dy) && n - background > (v - background) / 4)
                        ++lit;
                }
            if (!peak || lit < kGuideStarLitNeighbours || sum <= bestSum)
                continue;
            bool saturated = false;
            for (int dy = -c; dy <= c && !saturated; ++dy)
                for (int dx = -c; dx <= c; ++dx)
                    if (at(x + dx, y + dy) >= kGuiderSaturated) {
                        saturated = true;
                        break;
                    }
            if (saturated)
                continue;
            bestSum = sum;
            bestX = x;
            bestY = y;
        }
    if (bestX < 0) {
        ShowMessage(program.messages, kMsgNoSuitableGuideStar);
        return false;
    }
    return snapAndSelect(program, bestX, bestY);
}

} // namespace kor
