/*
 * Fits a black point and a midtone curve to a picture's 16-bit values, and turns the fit into a
 * 65,536-entry byte table. screenStretchLevels builds a histogram of the sampled values and takes
 * their median, then the median of the absolute deviations from it. screenStretchTable turns those
 * two levels into the table. screenStretchToBytes (for a small picture) and screenStretchForImage
 * (for the workspace image) are the two ways in. renderStretchedColourRow applies a table to one
 * row of a colour image.
 */
#include "display/ScreenStretch.h"

#include "workspace/Workspace.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kor {

namespace {

constexpr std::size_t kValues = 65536;
constexpr double kFullScale = 65535.0;
// A median absolute deviation times this is the standard deviation of a normal spread.
constexpr double kMadToSigma = 1.4826;
constexpr double kShadowSigmas = 2.8;
constexpr double kMedianTarget = 0.25;
constexpr std::size_t kImageSamples = 1u << 20;

// The midtone curve: 0 at 0, 1 at 1, `m` maps to one half.
double midtone(double m, double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    // Check: at x = m this gives (m - 1)m / ((2m - 1)m - m) = (m - 1)m / (2m(m - 1)) = 1/2.
    return (m - 1.0) * x / ((2.0 * m - 1.0) * x - m);
}

// The first value whose running count passes half of `total`.
int medianOf(const std::vector<std::uint32_t>& histogram, std::uint64_t total)
{
    // half rounds up: a total of 5 gives 3, so the third value in order is the median, and a total
    // of 4 gives 2, the lower middle.
    const std::uint64_t half = (total + 1) / 2;
    std::uint64_t seen = 0;
    for (std::size_t v = 0; v < histogram.size(); ++v) {
        seen += histogram[v];
        if (seen >= half)
            return int(v);
    }
    return 0;
}

} // namespace

ScreenStretchLevels screenStretchLevels(const std::uint16_t* values, std::size_t count, std::size_t step)
{
    // A step of 0 counts as 1, so the loop always advances.
    step = std::max<std::size_t>(step, 1);
    std::vector<std::uint32_t> histogram(kValues, 0);
    std::uint64_t total = 0;
    // total counts the values sampled, count / step rounded up: count 10 with step 3 samples 0, 3,
    // 6 and 9.
    for (std::size_t i = 0; i < count; i += step, ++total)
        ++histogram[values[i]];
    // An empty sample gives median and spread 0.
    if (total == 0)
        return {};
    const int median = medianOf(histogram, total);
    std::vector<std::uint32_t> deviations(kValues, 0);
    for (std::size_t v = 0; v < kValues; ++v)
        deviations[std::size_t(std::abs(int(v) - median))] += histogram[v];
    return {median, medianOf(deviations, total)};
}

ScreenStretchTable screenStretchTable(const ScreenStretchLevels& levels)
{
    // A flat picture has no spread; one count keeps the curve defined.
    const double sigma = kMadToSigma * std::max(levels.spread, 1);
    // Example: median 1000 and spread 50 give sigma 74.13 and a black point near 792.4 counts,
    // stored as a fraction of full scale.
    const double black = std::clamp(levels.median - kShadowSigmas * sigma, 0.0, kFullScale - 1.0) / kFullScale;
    const double range = 1.0 - black;
    // The median's height above the black point, at least one count, as a fraction of the range
    // above black.
    const double medianAbove = std::max(levels.median / kFullScale - black, 1.0 / kFullScale) / range;
    // The midtone that takes the median to the target: solving
    // midtone(m, x) = t for m gives m = midtone(t, x).
    const double m = midtone(kMedianTarget, medianAbove);
    ScreenStretchTable table(kValues);
    for (std::size_t v = 0; v < kValues; ++v) {
        // Values below the black point give x below 0 and show as 0; full scale gives x = 1 and
        // shows as 255.
        const double x = (double(v) / kFullScale - black) / range;
        table[v] = std::uint8_t(std::lround(255.0 * midtone(m, x)));
    }
    return table;
}

void screenStretchToBytes(const std::uint16_t* values, std::size_t count, std::uint8_t* bytes)
{
    const ScreenStretchTable table = screenStretchTable(screenStretchLevels(values, count));
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = table[values[i]];
}

ScreenStretchTable screenStretchForImage(const std::uint16_t* values, std::size_t count)
{
    // Example: 24 million pixels give step 22, about 1.09 million samples. Any count below 2^21
    // uses every value.
    const std::size_t step = std::max<std::size_t>(1, count / kImageSamples);
    return screenStretchTable(screenStretchLevels(values, count, step));
}

void renderStretchedColourRow(const Workspace& ws, int row, PlaneChoice choice, int colourSetting,
                              const ScreenStretchTable& table, std::uint8_t* bgr)
{
    const DisplayRowPlanes rowPlanes = displayRowPlanes(ws, row);
    const int step = rowPlanes.step;
    const int width = rowPlanes.width;
    const std::uint16_t* lum = rowPlanes.lum;
    const std::uint16_t* red = rowPlanes.red;
    const std::uint16_t* green = rowPlanes.green;
    const std::uint16_t* blue = rowPlanes.blue;

    // A single plane shows as grey through the same table as the luminance.
    if (choice != PlaneChoice::Normal) {
        const std::uint16_t* plane = rowPlanes.chosen(choice);
        for (int x = 0; x < width; ++x, bgr += 3)
            bgr[0] = bgr[1] = bgr[2] = table[plane[std::size_t(x) * step]];
        return;
    }
    // Only the luminance passes through the table; the red, green and blue values go to
    // RenderColour as they are.
    const ColourRendering rendering = colourRenderingDisplay(colourSetting, nullptr);
    for (int x = 0; x < width; ++x, bgr += 3) {
        const std::size_t i = std::size_t(x) * step;
        const RenderedColour c = RenderColour(table[lum[i]], red[i], green[i], blue[i], rendering);
        bgr[0] = std::uint8_t(c.blue);
        bgr[1] = std::uint8_t(c.green);
        bgr[2] = std::uint8_t(c.red);
    }
}

} // namespace kor
