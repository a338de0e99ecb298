// The pixel loops are built at the higher optimisation level in every build type.
#pragma GCC optimize("O3")

#include "camera/SlewAndSum.h"

#include "measure/Centroid.h"
#include "processing/HotLoops.h"
#include "program/Program.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace kor {

namespace {

constexpr unsigned kMaxValue = 65535;
constexpr int kStarSearchRounds = 3;
// A star whose peak leaves this band around its first peak is taken for another one.
constexpr int kPeakRiseLimit = 3;
constexpr double kPeakFallLimit = 0.3;

// The alternative method's region: 100 x 100 pixels, rows from top + 100,
// columns from 200; its top is tried at 0, 10, 20 and 30.
constexpr int kRegionFirstRow = 100;
constexpr int kRegionFirstColumn = 200;
constexpr int kRegionTopStep = 10;
constexpr int kRegionTopTries = 4;
constexpr int kRegionTopAccepted = 3; // only the first three tries may keep their top
// The region must hold a pixel this many times the background bin.
constexpr int kRegionPeakFactor = 400;
// Profile entries count (value - threshold) x 16 above a threshold of the
// background bin's lower edge plus 1024 counts.
constexpr int kProfileThresholdLift = 1024;
constexpr int kProfileScale = 16;
// Shifts of -10 .. +10 rows or columns are tried, comparing 80 entries.
constexpr int kMaxProfileShift = 10;
constexpr int kComparedEntries = 80;
// Below this the column profiles hardly differ whatever the shift: nothing to align on.
constexpr std::int64_t kLostPatternMismatch = 5000;

using Profile = std::array<std::int32_t, kSlewProfileLength>;

template <DividedPlane D>
inline __attribute__((always_inline)) void addRowBody(std::uint16_t* u, const std::uint16_t* s, int count,
                                                      unsigned divisor)
{
    for (int j = 0; j < count; ++j) {
        const std::uint16_t a = D == DividedPlane::Unshifted ? std::uint16_t(u[j] / divisor) : u[j];
        const std::uint16_t b = D == DividedPlane::Shifted ? std::uint16_t(s[j] / divisor) : s[j];
        // The 16-bit sum wraps exactly when it passes 65535: a saturating add.
        const std::uint16_t sum = std::uint16_t(a + b);
        u[j] = sum < a ? std::uint16_t(kMaxValue) : sum;
    }
}

template <DividedPlane D>
KOR_AVX2_FORM void addRowAvx2(std::uint16_t* u, const std::uint16_t* s, int count, unsigned divisor)
{
    addRowBody<D>(u, s, count, divisor);
}

template <DividedPlane D> void addRowBaseline(std::uint16_t* u, const std::uint16_t* s, int count, unsigned divisor)
{
    addRowBody<D>(u, s, count, divisor);
}

template <DividedPlane D>
void addShiftedRows(std::uint16_t* unshifted, std::uint16_t* shifted, int width, int height, int sx, int sy,
                    unsigned divisor)
{
    const int columnBegin = std::clamp(1 - sx, 0, width);
    const int columnEnd = std::clamp(width - sx, columnBegin, width);
    const auto row = avx2Allowed() ? addRowAvx2<D> : addRowBaseline<D>;
    // Each row is finished in `unshifted` and then copied over the same row
    // of `shifted`, so one pass writes both planes. Rows are taken in the
    // order that never reads a row of `shifted` after it was overwritten:
    // downward when the partners lie below, upward when they lie above.
    const bool downward = sy >= 0;
    for (int n = 0; n < height; ++n) {
        const int i = downward ? n : height - 1 - n;
        std::uint16_t* u = unshifted + std::size_t(i) * width;
        std::uint16_t* s = shifted + std::size_t(i) * width;
        const int si = i + sy;
        if (si > 0 && si < height && columnEnd > columnBegin)
            row(u + columnBegin, shifted + std::size_t(si) * width + columnBegin + sx, columnEnd - columnBegin,
                divisor);
        std::memcpy(s, u, std::size_t(width) * sizeof(std::uint16_t));
    }
}

int seriesDivisor(const ExposureState& e)
{
    return e.AverageExposures && e.SeriesLength > 1 ? e.SeriesLength : 1;
}

// The first frame of a series starts the sum.
void startSum(Workspace& ws, int divisor)
{
    const std::uint16_t* frame = ws.CurrentImage.data();
    std::uint16_t* sum = ws.WorkImage.data();
    if (divisor == 1) {
        std::copy_n(frame, ws.PixelCount, sum);
        return;
    }
    for (std::size_t k = 0; k < ws.PixelCount; ++k)
        sum[k] = std::uint16_t(frame[k] / unsigned(divisor));
}

void showSumSoFar(Workspace& ws)
{
    std::copy_n(ws.WorkImage.data(), ws.PixelCount, ws.CurrentImage.data());
}

// Three rounds of the centroid from (x, y) on the new frame, each starting where
// the last one landed, in the main slot as a picked star is. False when the
// box left the image.
bool followStar(Program& program, int& x, int& y)
{
    const Workspace& ws = program.workspace;
    StarCentre found;
    for (int round = 0; round < kStarSearchRounds; ++round) {
        if (MeasureCentroid(ws.CurrentImage.data(), ws.ImageWidth, ws.ImageHeight, x, y,
                            program.settings.guideStarMaskRadius, false, found) != 0)
            return false;
        x = found.x;
        y = found.y;
    }
    program.measure.mainSlot = found;
    return true;
}

// The most populated bin of value / 256; the lowest bin wins a tie.
int backgroundBin(const std::uint16_t* frame, std::size_t count)
{
    std::array<std::uint32_t, 256> bins{};
    for (std::size_t k = 0; k < count; ++k)
        ++bins[frame[k] >> 8];
    return int(std::max_element(bins.begin(), bins.end()) - bins.begin());
}

void buildProfiles(const std::uint16_t* frame, int width, int top, int background, Profile& rows, Profile& columns)
{
    const int threshold = background * 256 + kProfileThresholdLift;
    rows.fill(0);
    columns.fill(0);
    for (int r = 0; r < kSlewProfileLength; ++r) {
        const std::uint16_t* p = frame + std::size_t(top + kRegionFirstRow + r) * width + kRegionFirstColumn;
        for (int c = 0; c < kSlewProfileLength; ++c) {
            const int above = int(p[c]) - threshold;
            if (above > 0) {
                rows[r] += above * kProfileScale;
                columns[c] += above * kProfileScale;
            }
        }
    }
}

// The shift (-10 .. +10) that best lays `frame` over `reference`, and the
// mismatch at every shift.
int bestShift(const Profile& reference, const Profile& frame, std::array<std::int64_t, 2 * kMaxProfileShift + 1>& d)
{
    int best = 0;
    for (int s = 0; s <= 2 * kMaxProfileShift; ++s) {
        std::int64_t sum = 0;
        for (int i = 0; i < kComparedEntries; ++i)
            sum += std::llabs(std::int64_t(reference[kMaxProfileShift + i]) - frame[s + i]);
        d[s] = sum;
        if (sum < d[best])
            best = s;
    }
    return best - kMaxProfileShift;
}

} // namespace

void addShifted(std::uint16_t* unshifted, std::uint16_t* shifted, int width, int height, int sx, int sy,
                DividedPlane divided, int divisor)
{
    if (divisor <= 1)
        divided = DividedPlane::None;
    switch (divided) {
    case DividedPlane::None: addShiftedRows<DividedPlane::None>(unshifted, shifted, width, height, sx, sy, 1); break;
    case DividedPlane::Unshifted:
        addShiftedRows<DividedPlane::Unshifted>(unshifted, shifted, width, height, sx, sy, unsigned(divisor));
        break;
    case DividedPlane::Shifted:
        addShiftedRows<DividedPlane::Shifted>(unshifted, shifted, width, height, sx, sy, unsigned(divisor));
        break;
    }
}

StackResult slewAndSumOnStar(Program& program)
{
    Workspace& ws = program.workspace;
    SlewAndSumState& state = program.exposure.slewAndSumState;
    const int divisor = seriesDivisor(program.exposure);
    auto peakAt = [&ws](int x, int y) { return ws.CurrentImage[std::size_t(y) * ws.ImageWidth + x]; };

    if (!state.haveStar) {
        startSum(ws, divisor);
        // The series starts on the star the centroid last found: the picked guide star.
        int x = program.measure.mainSlot.x, y = program.measure.mainSlot.y;
        if (!followStar(program, x, y))
            return StackResult::NoStar; // no star picked, or too near the border to measure
        state.haveStar = true;
        state.starX = x;
        state.starY = y;
        state.starPeak = peakAt(x, y);
        return StackResult::Added;
    }

    int x = state.starX, y = state.starY;
    if (!followStar(program, x, y)) {
        showSumSoFar(ws); // the star drifted too near the border
        return StackResult::Lost;
    }
    const unsigned peak = peakAt(x, y);
    if (peak > kPeakRiseLimit * unsigned(state.starPeak) || peak < kPeakFallLimit * state.starPeak) {
        showSumSoFar(ws);
        return StackResult::Lost;
    }
    const int dx = x - state.starX, dy = y - state.starY;
    state.starX = x;
    state.starY = y;
    // The new frame's pixel (j, i) shows what the sum holds at (j - dx, i - dy).
    addShifted(ws.CurrentImage.data(), ws.WorkImage.data(), ws.ImageWidth, ws.ImageHeight, -dx, -dy,
               DividedPlane::Unshifted, divisor);
    return StackResult::Added;
}

StackResult slewAndSumOnProfiles(Program& program)
{
    Workspace& ws = program.workspace;
    SlewAndSumState& state = program.exposure.slewAndSumState;
    const int divisor = seriesDivisor(program.exposure);
    const std::uint16_t* frame = ws.CurrentImage.data();
    const int w = ws.ImageWidth;
    const int background = backgroundBin(frame, ws.PixelCount);
    Profile rows, columns;

    if (!state.haveProfiles) {
        startSum(ws, divisor);
        // The region moves down in steps of ten rows until it holds a pixel
        // well above the background; the maximum is carried from try to try.
        const unsigned wanted = unsigned(background) * kRegionPeakFactor;
        unsigned maximum = 0;
        for (int t = 0; t < kRegionTopTries; ++t) {
            const int top = t * kRegionTopStep;
            for (int r = 0; r < kSlewProfileLength; ++r) {
                const std::uint16_t* p = frame + std::size_t(top + kRegionFirstRow + r) * w + kRegionFirstColumn;
                maximum = std::max<unsigned>(maximum, *std::max_element(p, p + kSlewProfileLength));
            }
            if (maximum >= wanted) {
                if (t >= kRegionTopAccepted)
                    break;
                state.top = top;
                buildProfiles(frame, w, top, background, state.rowProfile, state.columnProfile);
                state.offX = state.offY = 0;
                state.haveProfiles = true;
                return StackResult::Added;
            }
        }
        return StackResult::NoStar;
    }

    buildProfiles(frame, w, state.top, background, rows, columns);
    std::array<std::int64_t, 2 * kMaxProfileShift + 1> rowMismatch{}, columnMismatch{};
    const int dy = bestShift(state.rowProfile, rows, rowMismatch);
    const int dx = bestShift(state.columnProfile, columns, columnMismatch);
    const int centre = kMaxProfileShift;
    if (columnMismatch[centre - 1] + columnMismatch[centre] + columnMismatch[centre + 1] < kLostPatternMismatch) {
        showSumSoFar(ws);
        return StackResult::Lost;
    }
    state.rowProfile = rows;
    state.columnProfile = columns;
    // The sum's pixel (j, i) is shown by the new frame at (j + dx + offX, i + dy + offY).
    addShifted(ws.WorkImage.data(), ws.CurrentImage.data(), w, ws.ImageHeight, dx + state.offX, dy + state.offY,
               DividedPlane::Shifted, divisor);
    state.offX += dx;
    state.offY += dy;
    return StackResult::Added;
}

StackResult SlewAndSum(Program& program, bool alternative)
{
    return alternative ? slewAndSumOnProfiles(program) : slewAndSumOnStar(program);
}

} // namespace kor
