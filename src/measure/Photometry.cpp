/*
 * Keeps the measurements behind the photometry window. Opening checks for modes that conflict and
 * resets the sums. Each click sums the current image over a square mask into the chosen target,
 * and the readout turns the sums into means and a magnitude difference. The mask half-size is
 * program.measure.starBoxHalfSize, shared with the centroid requests, so a mask change clears the
 * sums to keep every sum on the size the readout divides by.
 */
#include "measure/Photometry.h"

#include "measure/Centroid.h"
#include "messages/Messages.h"
#include "program/Program.h"

#include <cmath>
#include <cstdio>

namespace kor {

namespace {

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

void clearMeasurements(PhotometryState& state)
{
    // The target, the background flag and the cursor fields are left as they are.
    state.objectSum = state.comparisonSum = state.backgroundSum = 0;
    state.object = state.comparison = state.background = {};
}

} // namespace

int OpenPhotometry(Program& program, PhotometryState& state)
{
    MeasureState& m = program.measure;
    int refusal = 0;
    // The checks run in this order, so with merging on and the picture fitted to the window the
    // conflict code is the one shown and returned.
    if (m.mergeMode || m.rowPlotMode)
        refusal = kMsgAnalysisConflict;
    else if (program.workspace.FitToWindow)
        refusal = kMsgPhotometryGeometry;
    else if (m.photometryMode)
        refusal = kMsgAlreadyPhotometry;
    if (refusal) {
        ShowMessage(program.messages, refusal);
        return refusal;
    }
    // Half-size 4 gives a 9 x 9 mask of 81 samples.
    m.starBoxHalfSize = kPhotometryOpeningMask;
    clearMeasurements(state);
    // Until Background is chosen again, the readout shows the display's background level.
    state.backgroundMeasured = false;
    m.photometryMode = true;
    // The workspace's picking flag holds the picture at its scale (no fitting
    // to the window) while targets are being clicked.
    program.workspace.PickingMode = true;
    return 0;
}

void ClosePhotometry(Program& program)
{
    program.measure.photometryMode = false;
    program.workspace.PickingMode = false;
}

void SetPhotometryTarget(PhotometryState& state, PhotometryTarget target)
{
    state.target = target;
    // The flag is set on choosing, before any background click, so until that click the background
    // shows the stored sum, which is 0 after opening or a mask change.
    if (target == PhotometryTarget::Background)
        state.backgroundMeasured = true;
}

void SetPhotometryMask(Program& program, PhotometryState& state, int c)
{
    program.measure.starBoxHalfSize = c;
    // Sums taken with the old mask would be divided by the new sample count, so they are dropped.
    clearMeasurements(state);
}

bool MeasurePhotometry(Program& program, PhotometryState& state, int x, int y)
{
    if (!AcceptClick(program, x, y))
        return false;
    const Workspace& ws = program.workspace;
    const int c = program.measure.starBoxHalfSize;
    // The border test keeps the mask inside the picture. At most 17 x 17
    // samples of 65535: the sum fits in 32 bits.
    std::int32_t sum = 0;
    // Rows y - c to y + c and columns x - c to x + c: with c = 4 that is 81 samples.
    for (int r = y - c; r <= y + c; ++r) {
        const std::uint16_t* row = ws.CurrentImage.data() + std::ptrdiff_t(r) * ws.ImageWidth;
        for (int col = x - c; col <= x + c; ++col)
            sum += row[col];
    }
    switch (state.target) {
    case PhotometryTarget::Object:
        state.objectSum = sum;
        state.object = {x, y};
        break;
    case PhotometryTarget::Comparison:
        state.comparisonSum = sum;
        state.comparison = {x, y};
        break;
    default:
        state.backgroundSum = sum;
        state.background = {x, y};
        break;
    }
    return true;
}

bool TrackPhotometryPointer(const Program& program, PhotometryState& state, int x, int y)
{
    const Workspace& ws = program.workspace;
    // Only x from 2 to ImageWidth - 2 and y from 2 to ImageHeight - 2 pass.
    if (x <= 1 || x >= ws.ImageWidth - 1 || y <= 1 || y >= ws.ImageHeight - 1)
        return false;
    state.cursor = {x, y};
    state.cursorValue = ws.CurrentImage[std::size_t(y) * ws.ImageWidth + x];
    return true;
}

int displayBackgroundLevel(const Program& program)
{
    const auto& histogram = program.workspace.Histogram256;
    int best = 0;
    // Only a strictly larger count moves best, so a tie keeps the lower bin; bin 12 gives 3072.
    for (int b = 1; b < 256; ++b)
        if (histogram[b] > histogram[best])
            best = b;
    return 256 * best;
}

PhotometryReadout photometryReadout(const Program& program, const PhotometryState& state)
{
    const int c = program.measure.starBoxHalfSize;
    const std::int32_t samples = (2 * c + 1) * (2 * c + 1);
    PhotometryReadout out;
    // The integer division happens before the widening to double: a sum of 1000 over 81 samples
    // shows 12.
    out.objectValue = state.objectSum / samples;
    out.comparisonValue = state.comparisonSum / samples;
    out.backgroundValue = state.backgroundMeasured ? state.backgroundSum / samples : displayBackgroundLevel(program);
    out.object = format("%7.0f", out.objectValue);
    out.comparison = format("%7.0f", out.comparisonValue);
    out.background = format("%7.0f", out.backgroundValue);
    // Sums, not means: the three masks are the same size.
    if (state.objectSum != 0 && state.comparisonSum != 0 && state.backgroundSum < state.objectSum &&
        state.backgroundSum < state.comparisonSum) {
        out.hasMagnitude = true;
        // With object 20000, comparison 11000 and background 2000 the ratio is 18000 / 9000 = 2,
        // and -2.5 log10 2 gives -0.75. The subtracted value is backgroundSum, not the display
        // level the readout may show.
        out.magnitude = -2.5 * std::log10(double(state.objectSum - state.backgroundSum) /
                                          double(state.comparisonSum - state.backgroundSum));
        out.magnitudeText = format("%2.2f", out.magnitude);
    }
    out.cursorValue = format("%6.0f", double(state.cursorValue));
    return out;
}

} // namespace kor
