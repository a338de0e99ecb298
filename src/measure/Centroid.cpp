#include "measure/Centroid.h"

#include "measure/MeasureState.h"
#include "messages/Messages.h"
#include "program/Program.h"

#include <array>
#include <cstdint>

namespace kor {

namespace {

constexpr int kFrameSide = 128; // the focus frame and the main-camera guide frame
constexpr int kBackgroundBins = 4096;
constexpr int kBinShift = 4; // 16 counts per background bin
// The background sits this far into its bin: 16.64 = 16 x 1.04. The product is
// taken in single precision and truncated.
constexpr float kBackgroundBinScale = 16.64f;
constexpr std::uint32_t kFaintLimit = 16384; // reduced samples from here saturate under the faint-star gain
constexpr std::uint32_t kFaintGain = 4;
constexpr std::uint32_t kSaturated = 65535;
constexpr int kSnapRounds = 3;

constexpr const char* kOutsideText = "Find centre failed - outside image area";
constexpr const char* kOutsideTitle = "KOR_T53K_USB  - Find Centre";

// Bin counts, kept all zero between calls: each call clears only the bins its
// box touched, so a small box costs no sweep over all 4096. Samples go to two
// histograms in turn: a sky background puts most of a box in one bin, and two
// counters halve the chain of increments on it.
thread_local std::array<std::array<std::uint32_t, kBackgroundBins>, 2> t_bins{};

// The weighted sums of one box row: how far each reduced sample lies above the
// mean, and that times its column. Accumulator is 32 bits where the row
// cannot overflow it (the loop then vectorises), 64 otherwise.
template <typename Acc, typename Reduce>
void rowAboveMean(const std::uint16_t* row, int side, std::int64_t mean, const Reduce& reduced, std::int64_t& s,
                  std::int64_t& sx)
{
    Acc rs = 0, rsx = 0;
    const Acc m = static_cast<Acc>(mean);
    for (int col = 0; col < side; ++col) {
        Acc d = static_cast<Acc>(reduced(row[col])) - m;
        d = d > 0 ? d : 0;
        rs += d;
        rsx += d * col;
    }
    s += rs;
    sx += rsx;
}

bool boxInside(int x, int y, int c, int width, int height)
{
    return x - c >= 0 && y - c >= 0 && x + c + 1 <= width && y + c + 1 <= height;
}

void showOutside(Program& program)
{
    ShowFreeText(program.messages, kOutsideTitle, kOutsideText);
}

// Ignoring drift below the threshold makes main-camera guiding work in whole
// pixels; otherwise it wants the tenths.
bool mainGuidingWantsTenths(const Program& program)
{
    return program.measure.mainGuidingActive && program.settings.ignoreDriftBelowThreshold != '1';
}

} // namespace

CentroidGeometry centroidGeometry(const Program& program)
{
    const MeasureState& m = program.measure;
    if (m.mainGuidingActive || m.focusFrameActive)
        return {kFrameSide, kFrameSide};
    if (m.guiderStarMode)
        return {kGuiderWidth, kGuiderHeight};
    return {program.workspace.ImageWidth, program.workspace.ImageHeight};
}

int MeasureCentroid(const std::uint16_t* image, int width, int height, int x, int y, int c, bool tenths,
                    StarCentre& out)
{
    if (c < 0 || !boxInside(x, y, c, width, height))
        return static_cast<int>(CentroidResult::OutsideImage);

    const int side = 2 * c + 1;
    const std::uint16_t* box = image + std::ptrdiff_t(y - c) * width + (x - c);
    auto& even = t_bins[0];
    auto& odd = t_bins[1];

    std::uint32_t peak = 0;
    for (int r = 0; r < side; ++r) {
        const std::uint16_t* row = box + std::ptrdiff_t(r) * width;
        int col = 0;
        for (; col + 1 < side; col += 2) {
            ++even[row[col] >> kBinShift];
            ++odd[row[col + 1] >> kBinShift];
        }
        if (col < side)
            ++even[row[col] >> kBinShift];
        std::uint16_t rowPeak = 0;
        for (col = 0; col < side; ++col)
            rowPeak = row[col] > rowPeak ? row[col] : rowPeak;
        peak = rowPeak > peak ? rowPeak : peak;
    }
    // Background: the most populated bin, the lowest one on a tie. Each bin is
    // read and cleared the first time one of its samples comes up, so it is
    // judged on its full count and later samples of it read 0, which never wins.
    int bestBin = 0;
    std::uint32_t bestCount = 0;
    for (int r = 0; r < side; ++r) {
        const std::uint16_t* row = box + std::ptrdiff_t(r) * width;
        for (int col = 0; col < side; ++col) {
            const int bin = row[col] >> kBinShift;
            const std::uint32_t count = even[bin] + odd[bin];
            if (count == 0)
                continue;
            even[bin] = odd[bin] = 0;
            if (count > bestCount || (count == bestCount && bin < bestBin)) {
                bestCount = count;
                bestBin = bin;
            }
        }
    }
    const std::uint32_t background = static_cast<std::uint32_t>(static_cast<float>(bestBin) * kBackgroundBinScale);
    const bool faint = peak < kFaintStarPeak;

    auto reduced = [background, faint](std::uint32_t v) -> std::uint32_t {
        std::uint32_t r = v > background ? v - background : 0;
        if (faint)
            r = r >= kFaintLimit ? kSaturated : r * kFaintGain;
        return r;
    };

    // A row of at most 256 samples keeps its sums inside 32 bits.
    const bool narrow = side <= 256;
    std::int64_t total = 0;
    for (int r = 0; r < side; ++r) {
        const std::uint16_t* row = box + std::ptrdiff_t(r) * width;
        std::uint64_t rowTotal = 0;
        if (narrow) {
            std::uint32_t t = 0;
            for (int col = 0; col < side; ++col)
                t += reduced(row[col]);
            rowTotal = t;
        } else {
            for (int col = 0; col < side; ++col)
                rowTotal += reduced(row[col]);
        }
        total += std::int64_t(rowTotal);
    }
    const std::int64_t mean = total / (std::int64_t(side) * side);

    // The sums start at 1, so a box with nothing above its mean lands on its
    // top-left corner instead of dividing by zero.
    std::int64_t s = 1, sx = 1, sy = 1;
    for (int r = 0; r < side; ++r) {
        const std::uint16_t* row = box + std::ptrdiff_t(r) * width;
        std::int64_t rs = 0;
        if (narrow)
            rowAboveMean<std::int32_t>(row, side, mean, reduced, rs, sx);
        else
            rowAboveMean<std::int64_t>(row, side, mean, reduced, rs, sx);
        s += rs;
        sy += rs * r;
    }
    const double cx = double(sx) / double(s);
    const double cy = double(sy) / double(s);

    if (tenths) {
        out.x = static_cast<int>(cx);
        out.y = static_cast<int>(cy);
        out.tenthsX = static_cast<int>(10.0 * cx) - 10 * out.x;
        out.tenthsY = static_cast<int>(10.0 * cy) - 10 * out.y;
    } else {
        out.x = static_cast<int>(cx + 0.5);
        out.y = static_cast<int>(cy + 0.5);
        out.tenthsX = 0;
        out.tenthsY = 0;
    }
    out.x += x - c;
    out.y += y - c;
    return static_cast<int>(CentroidResult::Found);
}

int FindCentre(Program& program, int x, int y, const std::uint16_t* image, int c)
{
    MeasureState& m = program.measure;
    const CentroidGeometry g = centroidGeometry(program);
    const bool guider = !m.mainGuidingActive && !m.focusFrameActive && m.guiderStarMode;
    if (!image)
        image = guider ? program.workspace.GuiderImage.data() : program.workspace.CurrentImage.data();

    bool tenths = false;
    StarCentre* slot = &m.mainSlot;
    if (mainGuidingWantsTenths(program)) {
        tenths = true;
    } else if (m.guiderStarMode) {
        tenths = true;
        slot = &m.guiderSlot;
    }

    StarCentre found;
    if (MeasureCentroid(image, g.width, g.height, x, y, c, tenths, found) != 0) {
        showOutside(program);
        return static_cast<int>(CentroidResult::OutsideImage);
    }
    *slot = found;
    return static_cast<int>(CentroidResult::Found);
}

int FindGuideStarCentre(Program& program, int x, int y, const std::uint16_t* image, int c)
{
    if (!image)
        image = program.workspace.GuiderImage.data();
    StarCentre found;
    if (MeasureCentroid(image, kGuiderWidth, kGuiderHeight, x, y, c, true, found) != 0) {
        showOutside(program);
        return static_cast<int>(CentroidResult::OutsideImage);
    }
    program.measure.guiderSlot = found;
    return static_cast<int>(CentroidResult::Found);
}

int SnapToStar(Program& program, int& x, int& y, const std::function<void(int x, int y)>& moved)
{
    // Snapping always works on the picture the user clicked, whatever frame
    // guiding or focusing measures at the time, so the geometry is
    // CurrentImage's and the result goes to the main slot.
    const Workspace& ws = program.workspace;
    MeasureState& m = program.measure;
    const bool tenths = mainGuidingWantsTenths(program);
    for (int round = 0; round < kSnapRounds; ++round) {
        StarCentre found;
        if (MeasureCentroid(ws.CurrentImage.data(), ws.ImageWidth, ws.ImageHeight, x, y, m.starBoxHalfSize, tenths,
                            found) != 0) {
            showOutside(program);
            return static_cast<int>(CentroidResult::OutsideImage);
        }
        m.mainSlot = found;
        x = found.x;
        y = found.y;
        if (moved)
            moved(x, y);
    }
    return static_cast<int>(CentroidResult::Found);
}

bool AcceptClick(Program& program, int x, int y)
{
    const Workspace& ws = program.workspace;
    const MeasureState& m = program.measure;
    const int h = m.starBoxHalfSize;
    const int margin = m.pickGuideStarMode ? kGuideStarPickMargin : 0;
    // The margin narrows the accepted area on all four sides, so that a click
    // past the right or bottom edge is refused like one past the left or top.
    const bool outside = x < h + margin || x > (ws.ImageWidth - 1) - margin - h || y < h + margin ||
                         y > (ws.ImageHeight - 1) - margin - h;
    if (outside) {
        ShowMessage(program.messages, kMsgOutsideImage);
        return false;
    }
    return true;
}

} // namespace kor
