/*
 * Computes, without any window, what the analysis windows draw and show: histogram bars with their
 * listing and axes, a snapshot of sampled image columns, the 3-D traces and row profile drawn from
 * that snapshot, and pixel values under the pointer. capturePlotImage must run first, and
 * plot3dTraces and rowProfile read only its samples through PlotImage::row, so later changes to
 * the workspace image do not reach those plots. pixelValuesUnderPointer maps a display position to
 * an image pixel and then reads it through pixelValues.
 */
#include "measure/Analysis.h"

#include "program/Program.h"
#include "workspace/Workspace.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace kor {

// ---- Histogram ------------------------------------------------------------

HistogramPicture histogramPicture(const std::uint16_t* counts)
{
    HistogramPicture picture;
    picture.listing = "val         count \n";
    int listed = 0;
    for (int i = 0; i < 256; ++i) {
        // Integer division drops the remainder, so 1052 counts give height 210 and 1049 give 209.
        const int height = counts[i] / kHistogramCountsPerPixel;
        HistogramBar& bar = picture.bars[std::size_t(i)];
        bar.x = i + kHistogramFirstBarX;
        // A bar that reaches the cap is counted as cut: a bin of 1052 counts
        // (210 high) is drawn in the second colour and listed as 1050.
        bar.cut = height >= kHistogramBarCap;
        // With base and cap both 210, a cut bar always tops out at row 0, and a bin of 0 counts
        // has top 210, a bar of no height.
        bar.top = kHistogramBarBase - std::min(height, kHistogramBarCap);
        // Cut bars beyond the fifteenth are still drawn in the second colour but are left out of
        // the listing.
        if (bar.cut && listed < kHistogramListedBins) {
            char line[32];
            std::snprintf(line, sizeof line, "%04d  %9d \n", i, height * kHistogramCountsPerPixel);
            picture.listing += line;
            ++listed;
        }
    }
    return picture;
}

std::vector<PlotSegment> histogramAxes()
{
    constexpr int kLeft = 5, kTop = 5, kAxisY = 213, kRight = 263;
    // The vertical axis runs from (5, 5) down to (5, 213), and the horizontal one from there to
    // (263, 213).
    std::vector<PlotSegment> axes{{{kLeft, kTop}, {kLeft, kAxisY}}, {{kLeft, kAxisY}, {kRight, kAxisY}}};
    // A tick every 32 bins from bin 32 (x = 8 + 32 k): longer at 64 and 192,
    // longest at 128.
    for (int x = 40; x <= 264; x += 32) {
        const int bottom = x == 136 ? 224 : (x == 72 || x == 200) ? 220 : 217;
        axes.push_back({{x, kAxisY}, {x, bottom}});
    }
    return axes;
}

void refuseSecondHistogram(Program& program)
{
    program.messages.beep();
    const std::uint32_t start = program.clock.nowMs();
    constexpr std::uint32_t kPollMs = 10;
    // The pause ends after the wait or as soon as drain reports something, whichever comes first.
    while (elapsedMs(start, program.clock.nowMs()) < kHistogramWaitMs) {
        if (program.events.drain())
            break;
        // Each sleep is clipped to the time left, so at 995 ms elapsed it sleeps 5 ms, not 10.
        program.clock.sleepMs(std::min(kPollMs, kHistogramWaitMs - elapsedMs(start, program.clock.nowMs())));
    }
    program.messages.beep();
}

// ---- Plot image -------------------------------------------------------------

PlotImage capturePlotImage(const Workspace& ws)
{
    PlotImage image;
    image.binned = ws.BinnedMode;
    image.width = ws.ImageWidth;
    image.height = ws.ImageHeight;
    image.columnStep = ws.BinnedMode ? 2 : 4;
    // The last sample is column 759 times the step, so a full image needs width above 3036 and a
    // binned one above 1518.
    assert((kPlotPointsPerRow - 1) * image.columnStep < image.width && "plot columns beyond the row");
    image.samples.resize(std::size_t(image.height) * kPlotPointsPerRow);
    for (int y = 0; y < image.height; ++y) {
        const std::uint16_t* src = ws.CurrentImage.data() + std::size_t(y) * ws.ImageWidth;
        std::uint16_t* dst = image.samples.data() + std::size_t(y) * kPlotPointsPerRow;
        for (int j = 0; j < kPlotPointsPerRow; ++j)
            dst[j] = src[j * image.columnStep];
    }
    return image;
}

// ---- 3-D plot -----------------------------------------------------------------

std::vector<PlotTrace> plot3dTraces(const PlotImage& image)
{
    constexpr int kFrontX = 135;         // trace 2 starts here; each later trace one pixel left
    constexpr int kBaselineOffset = 186; // trace k's baseline is at y = k + 186
    // Trace k samples image row 16k, or 8k when binned, so trace 125 reads row 2000 (1000 binned);
    // the image must be at least that tall.
    const int rowStep = image.binned ? 8 : 16;
    std::vector<PlotTrace> traces;
    traces.reserve(kPlot3dLastTrace - kPlot3dFirstTrace + 1);
    for (int k = kPlot3dFirstTrace; k <= kPlot3dLastTrace; ++k) {
        PlotTrace trace;
        trace.imageRow = rowStep * k;
        // Trace 2 starts at x = 135 and trace 125 at x = 12.
        const int x0 = kFrontX - (k - kPlot3dFirstTrace);
        const int baseline = k + kBaselineOffset;
        const std::uint16_t* row = image.row(trace.imageRow);
        trace.points.resize(kPlotPointsPerRow);
        int previousHeight = 0;
        for (int j = 0; j < kPlotPointsPerRow; ++j) {
            // A full-scale sample of 65535 rises 170 pixels above the baseline.
            const int height = row[j] / kPlotValueScale;
            // The first point never counts as rising, since it ends no segment.
            trace.points[std::size_t(j)] = {x0 + j, baseline - height, j > 0 && height > previousHeight};
            previousHeight = height;
        }
        traces.push_back(std::move(trace));
    }
    return traces;
}

// ---- Row profile --------------------------------------------------------------

int profileImageRow(int profileRow, bool binDisplay)
{
    return binDisplay ? profileRow * 2 : profileRow;
}

std::vector<ProfileSample> rowProfile(const PlotImage& image, int imageRow)
{
    constexpr int kFirstX = 5;
    std::vector<ProfileSample> samples;
    // Rows outside the snapshot give no samples instead of reading past it.
    if (imageRow < 0 || imageRow >= image.height)
        return samples;
    const std::uint16_t* row = image.row(imageRow);
    samples.resize(kPlotPointsPerRow);
    for (int j = 0; j < kPlotPointsPerRow; ++j) {
        const std::uint16_t v = row[j];
        // The point's x advances one pixel per sample from 5, while column records the image
        // column, j times the step.
        samples[std::size_t(j)] = {j * image.columnStep, v, {j + kFirstX, kProfileBaseY - v / kPlotValueScale}};
    }
    return samples;
}

// ---- Pixel values ---------------------------------------------------------------

PixelValues pixelValues(const Workspace& ws, int x, int y)
{
    assert(x >= 0 && x < ws.ImageWidth && y >= 0 && y < ws.ImageHeight && "pixel outside the image");
    const std::size_t index = std::size_t(y) * ws.ImageWidth + x;
    PixelValues values;
    values.x = x;
    values.y = y;
    values.luminance = ws.CurrentImage[index];
    // Without colour conversion the three colour values keep their default of 0.
    if (ws.ColourImage) {
        values.red = ws.ColourPlanes[0][index];
        values.green = ws.ColourPlanes[1][index];
        values.blue = ws.ColourPlanes[2][index];
    }
    return values;
}

std::optional<PixelValues> pixelValuesUnderPointer(const Workspace& ws, int x, int y, int scrollX, int scrollY)
{
    const int factor = ws.BinDisplay ? 2 : 1;
    const int displayX = x + scrollX;
    const int displayY = y + scrollY;
    // The picture's outermost pixels and anything beside it are left out. The
    // bounds are those of the shown picture (the image divided by the display
    // factor), so a pointer right of or below a binned picture is not read
    // from beyond the image.
    if (x <= 1 || y <= 1 || displayX >= ws.ImageWidth / factor - 1 || displayY >= ws.ImageHeight / factor - 1)
        return std::nullopt;
    // While binned, pointer (100, 50) with no scroll reads image pixel (200, 100).
    PixelValues values = pixelValues(ws, displayX * factor, displayY * factor);
    // The reported position is the display one, replacing the image coordinates pixelValues
    // stored.
    values.x = displayX;
    values.y = displayY;
    return values;
}

std::string luminanceText(std::uint16_t luminance)
{
    char text[16];
    // Right-aligned in six characters, so 42 shows as four spaces then 42.
    std::snprintf(text, sizeof text, "%6u", unsigned(luminance));
    return text;
}

} // namespace kor
