#pragma GCC optimize("O3")

#include "measure/FocusMeasure.h"

#include "messages/Messages.h"
#include "program/Program.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kor {

namespace {

constexpr int kPeakFirstRow = 12, kPeakLastRow = 125;
constexpr int kPeakFirstColumn = 5, kPeakLastColumn = 125;
constexpr int kWalkFirstColumn = 3, kWalkLastColumn = 125;
constexpr int kBinShift = 8; // 256 counts per background bin

// The sensor delivers a focus window whose columns start at a multiple of 4
// full-resolution pixels; its rows start where asked.
constexpr int kWindowColumnStep = 4;

} // namespace

FocusFigures measureFocusFrame(const std::uint16_t* frame)
{
    // Four histograms for alternate columns, added up at the end: a run of
    // samples in one bin (the sky) then does not wait on its own increments.
    std::array<std::array<std::uint32_t, 256>, 4> parts{};
    FocusFigures f;
    for (int y = kPeakFirstRow; y <= kPeakLastRow; ++y) {
        const std::uint16_t* row = frame + std::size_t(y) * kFocusSide;
        const std::uint16_t* above = row - kFocusSide;
        int x = kPeakFirstColumn;
        for (; x + 3 <= kPeakLastColumn; x += 4) {
            ++parts[0][row[x] >> kBinShift];
            ++parts[1][row[x + 1] >> kBinShift];
            ++parts[2][row[x + 2] >> kBinShift];
            ++parts[3][row[x + 3] >> kBinShift];
        }
        for (; x <= kPeakLastColumn; ++x)
            ++parts[0][row[x] >> kBinShift];
        // A pixel qualifies when it and the pixel above both exceed the peak
        // so far, so a row whose pairs all stay at or below it is passed over.
        std::uint16_t rowBest = 0;
        for (x = kPeakFirstColumn; x <= kPeakLastColumn; ++x)
            rowBest = std::max(rowBest, std::min(row[x], above[x]));
        if (rowBest <= f.peak)
            continue;
        for (x = kPeakFirstColumn; x <= kPeakLastColumn; ++x) {
            const std::uint16_t v = row[x];
            if (v > f.peak && above[x] > f.peak) {
                f.peak = v;
                f.peakX = x;
                f.peakY = y;
            }
        }
    }
    std::array<std::uint32_t, 256> bins;
    for (int b = 0; b < 256; ++b)
        bins[b] = parts[0][b] + parts[1][b] + parts[2][b] + parts[3][b];
    int background = 0;
    for (int b = 1; b < 256; ++b)
        if (bins[b] > bins[background])
            background = b;
    const int base = background << kBinShift;
    f.halfLevel = std::uint16_t(((int(f.peak) - base) >> 1) + base);

    // A frame with nothing above the half level in the peak row has the width
    // of the peak pixel, not the width of an earlier frame.
    const std::uint16_t* row = frame + std::size_t(f.peakY) * kFocusSide;
    f.left = f.right = f.peakX;
    for (int x = f.peakX; x >= kWalkFirstColumn; --x)
        if (row[x] > f.halfLevel)
            f.left = x;
    for (int x = f.peakX; x <= kWalkLastColumn; ++x)
        if (row[x] > f.halfLevel)
            f.right = x;
    f.width = std::uint16_t(f.right - f.left + 1);
    return f;
}

std::uint16_t MeasureFocusFwhm(Program& program, const std::uint16_t* frame)
{
    const FocusFigures f = measureFocusFrame(frame);
    program.measure.FocusFwhm = f.width;
    program.measure.FocusMaxValue = f.peak;
    return f.peak;
}

void PlaceFocusFrame(Program& program)
{
    MeasureState& m = program.measure;
    const Workspace& ws = program.workspace;
    m.mainSlotBeforeFocusFrame = m.mainSlot;

    // The frame is 128 full-resolution pixels square: half of it is 64 image
    // pixels, or 32 of a binned image.
    const int half = ws.FocusHalfX;
    auto frameOrigin = [half](int p, int size) {
        if (p > half && p < size - half)
            return p - half;
        if (p <= half)
            return 0;
        return size - 2 * half;
    };
    const int px = m.pickedStarX, py = m.pickedStarY;
    const int originX = frameOrigin(px, ws.ImageWidth), originY = frameOrigin(py, ws.ImageHeight);
    const int a = ws.BinnedMode ? 2 : 1;
    // The window's columns start at the multiple of 4 at or before the
    // origin, so the star lies that much further right in the frame; its rows
    // start at the origin itself.
    const int offsetX = (a * originX) % kWindowColumnStep;
    const int offsetY = 0;
    const int starX = a * (px - originX) + offsetX;
    const int starY = a * (py - originY) - offsetY;

    m.mainSlot = StarCentre{starX, starY, 0, 0};
    m.focusFrameStarX = starX;
    m.focusFrameStarY = starY;
    program.exposure.focusCentreX = a * originX;
    program.exposure.focusCentreY = a * originY;

    char text[160];
    std::snprintf(text, sizeof text,
                  "xcent=%5d, ycent = %5d, focus_x = %5d, focus_y = %5d,  xoffset = %5d, yoffset = %5d", starX, starY,
                  originX, originY, offsetX, offsetY);
    ShowMessage(program.messages, kMsgOwnText, text);
    m.focusFrameActive = true;
}

} // namespace kor
