#pragma once

#include "display/ColourRender.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kor {

class Workspace;

// "Screen Auto-Stretch": what the screen shows of a picture is mapped from the
// 16-bit values straight to bytes through a curve fitted to the picture, so a
// faint sky a few hundred counts above zero shows as a dim grey with the stars
// bright on it. The image data is never changed.
//
// The curve: the black point sits 2.8 spreads below the median (the spread is
// the median absolute deviation scaled to a standard deviation), and a
// midtone curve above it puts the median at a quarter of full brightness.
// Full scale (65535) stays white.

struct ScreenStretchLevels {
    int median = 0;
    int spread = 0; // median absolute deviation, in counts
    bool operator==(const ScreenStretchLevels&) const = default;
};

// The median and median absolute deviation of `count` values, `step` apart
// (every value when step is 1).
ScreenStretchLevels screenStretchLevels(const std::uint16_t* values, std::size_t count, std::size_t step = 1);

// The byte shown for every 16-bit value, for the levels found.
using ScreenStretchTable = std::vector<std::uint8_t>; // 65536 entries
ScreenStretchTable screenStretchTable(const ScreenStretchLevels& levels);

// The whole job for a small picture, such as the guider's: fits the curve to
// `count` values and writes the byte for each into `bytes`.
void screenStretchToBytes(const std::uint16_t* values, std::size_t count, std::uint8_t* bytes);

// The curve for the current image, from a sample of its pixels (every value of
// a small frame, or about a million spread over a large one).
ScreenStretchTable screenStretchForImage(const std::uint16_t* values, std::size_t count);

// One display row (0 = top) of a colour image as blue, green, red bytes with
// the screen stretch: the luminance goes through `table` in place of its high
// byte and the colours follow it as in the plain colour rendering; a single
// plane shows its own value through `table`. Every pixel, or every second of
// every second row while BinDisplay is set.
void renderStretchedColourRow(const Workspace& ws, int row, PlaneChoice choice, int colourSetting,
                              const ScreenStretchTable& table, std::uint8_t* bgr);

} // namespace kor
