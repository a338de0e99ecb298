#pragma once

#include <array>
#include <cstdint>

namespace kor {

class Program;
class Workspace;

// The colour adjustments of a colour-converted image. They work on the three
// colour planes (colour overload smoothing also on the luminance in
// CurrentImage), take a colour undo snapshot first, so "Undo Last Colour
// Filter" takes the last one back, and end with a redisplay. On an image that
// is not colour converted each shows message 69 and changes nothing.

// What a colour adjustment did.
enum class ColourResult {
    Done,
    NotColour, // message 69 shown, nothing changed
    NoChange,  // nothing to do (the balance at its defaults)
};

// Colour order of every per-colour array here: red, green, blue.
inline constexpr int kRed = 0;
inline constexpr int kGreen = 1;
inline constexpr int kBlue = 2;

// The colour histograms: 128 bins of 512 levels per plane, counted from the
// 11th row on (the rows above may hold a label), in 32 bits so that a full
// frame cannot wrap them. The start bin of a colour is the first bin from 1 to
// 126 holding more than 4000 pixels, or 1 when none does.
inline constexpr int kColourHistogramBins = 128;
inline constexpr int kColourHistogramBinWidth = 512;
inline constexpr std::uint32_t kStartBinCount = 4000;

struct ColourHistograms {
    std::array<std::array<std::uint32_t, kColourHistogramBins>, 3> counts{};
    std::array<int, 3> startBin{1, 1, 1};
};

ColourHistograms computeColourHistograms(const Workspace& ws);

// The colour balance values, in units of 256 levels. Start -10 to 100 moves a
// colour down by Start x 256 (a negative Start raises it); otherwise Min 0 to
// 255 and Max 0 to 255 stretch the colour linearly from Min x 256 to Max x 256.
inline constexpr int kBalanceStartMin = -10;
inline constexpr int kBalanceStartMax = 100;
inline constexpr int kBalanceLimitMax = 255;
inline constexpr int kSaturationMin = 1;
inline constexpr int kSaturationMax = 9;

struct ColourBalance {
    std::array<int, 3> start{0, 0, 0};
    std::array<int, 3> min{0, 0, 0};
    std::array<int, 3> max{255, 255, 255};

    bool atDefaults() const;
};

// "Set Colour Balance" after its dialog: applies the balance values and the
// saturation (1 to 9, kept in the settings file, which is saved when it
// changed; a failed save is not reported). The planes are left alone (and no
// snapshot is taken) when the balance values are at their defaults.
ColourResult ColourBalanceApply(Program& program, const ColourBalance& balance, int saturation);

// "Balance Colour Histogram": raises the colour whose histogram starts
// lowest toward the others.
ColourResult BalanceColourHistogram(Program& program);

// "Adjust Chromatism": shifts the red and blue planes against green by
// -3 to 3 pixels in each direction (positive: each pixel takes the value from
// the right, or from below).
inline constexpr int kChromatismLimit = 3;
struct ChromatismOffsets {
    int redHorizontal = 0;
    int redVertical = 0;
    int blueHorizontal = 0;
    int blueVertical = 0;
};
ColourResult AdjustChromatism(Program& program, const ChromatismOffsets& offsets);

// "Colour Overload Smoothing": takes the false colour out of saturated star
// cores and smooths the colour planes. Appends "Colour Overload Filter".
ColourResult ColourOverloadSmoothing(Program& program);

// "Low Pass Colour Filter": one pass of the 3 x 3 colour smoothing.
ColourResult LowPassColourFilter(Program& program);

// "Apply Anti-Alias Filter": each colour becomes the median of its 5 x 5
// neighbourhood plus the low byte of the mean of the three colours' residuals
// above a 7 x 7 blur. Colour synthesis runs it with `redisplay` false and
// redisplays once at its own end.
ColourResult AntiAliasFilter(Program& program, bool redisplay = true);

// Convolves each colour plane with a (2 radius + 1)^2 kernel (weights row by
// row) over the rows and columns at least `radius` from the edge, sum /
// divisor, through ColourBase. The pixels nearer the edge keep their values.
void SmoothColour(Workspace& ws, int radius, const int* weights, int divisor);

// The smoothing kernels.
inline constexpr std::array<int, 9> kColourKernel3{1, 2, 1, 2, 4, 2, 1, 2, 1};
inline constexpr int kColourKernel3Divisor = 16;
inline constexpr std::array<int, 25> kColourKernel5{0, 1, 2,  1, 0, 1, 4, 8, 4, 1, 2, 8, 16,
                                                    8, 2, 1, 4, 8, 4, 1, 0, 1, 2, 1, 0};
inline constexpr int kColourKernel5Divisor = 80;
inline constexpr std::array<int, 49> kAntiAliasKernel{
    0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1, 2, 3, 6, 9, 6, 3, 2, 3, 4, 9, 12,
    9, 4, 3, 2, 3, 6, 9, 6, 3, 2, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0};
inline constexpr int kAntiAliasDivisor = 156;

} // namespace kor
