#pragma once

#include <cstdint>

namespace kor {

class Program;

// The focus frame: 128 x 128 full-resolution pixels read from a window of the
// imaging sensor, rows of 128 values.
inline constexpr int kFocusSide = 128;

// What the focus measure finds in one focus frame.
struct FocusFigures {
    // The brightest accepted pixel and where it is. A pixel is accepted only
    // when the pixel above it is brighter than the peak so far as well, so a
    // lone hot pixel does not count as the star.
    std::uint16_t peak = 0;
    int peakX = 0, peakY = 0;
    // Half way between the background (the most populated 256-count bin,
    // the lower bin on a tie) and the peak.
    std::uint16_t halfLevel = 0;
    // The outermost columns of the peak row above the half level, left of
    // and right of the peak (anything above it counts, however far out).
    int left = 0, right = 0;
    // right - left + 1, in pixels.
    std::uint16_t width = 0;
};

// Rows searched for the peak (12..125) and columns (5..125); the width walks
// cover columns 3..125 of the peak row.
FocusFigures measureFocusFrame(const std::uint16_t* frame);

// Measures a focus frame and keeps its figures as the program's focus
// figures ("Max Value" and "FWHM"); returns the peak.
std::uint16_t MeasureFocusFwhm(Program& program, const std::uint16_t* frame);

// Places the focus frame around the picked star (pickedStarX, pickedStarY,
// image pixels): the frame starts half its size before the star, or at the
// edge of the image when the star is nearer the edge than that. Keeps the main
// slot as it was, puts the star's position inside the frame into the main
// slot and the frame's reference position, shows the placement and marks a
// focus frame active. The frame origin is kept in full-resolution pixels for
// the window read (twice the binned position in binned mode).
void PlaceFocusFrame(Program& program);

} // namespace kor
