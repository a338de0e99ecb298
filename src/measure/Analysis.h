#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kor {

class Program;
class Workspace;

// What the four analysis windows draw and show, computed without a window.
// Every position is in the client coordinates of the window's picture.

struct PlotPoint {
    int x = 0, y = 0;
    bool operator==(const PlotPoint&) const = default;
};

struct PlotSegment {
    PlotPoint from, to;
};

// ---- Histogram of the current image -------------------------------------

inline constexpr int kHistogramCountsPerPixel = 5; // counts per pixel of bar height
inline constexpr int kHistogramBarCap = 210;       // bars stop at this height
inline constexpr int kHistogramBarBase = 210;      // the row the bars rise from
inline constexpr int kHistogramFirstBarX = 8;      // bin i is drawn at x = i + 8
inline constexpr int kHistogramListedBins = 15;    // cut bars listed at most
inline constexpr int kHistogramWaitMs = 1000;      // the refusal's pause between its beeps

// One bin's bar: a vertical line at `x` from the base up to `top`, drawn in the
// second colour when it reaches the cap (and may have been cut there).
struct HistogramBar {
    int x = 0;
    int top = kHistogramBarBase;
    bool cut = false;
};

struct HistogramPicture {
    std::array<HistogramBar, 256> bars;
    // "val         count \n" and one line per cut bar (the first 15, in bin
    // order) with the bin and its count as drawn (height x 5).
    std::string listing;
};

// The bars and the listing from the 256 counters of Histogram256.
HistogramPicture histogramPicture(const std::uint16_t* counts);

// The axes: the vertical and horizontal lines and the tick marks at every 32
// bins (longer at 64 and 192, longest at 128).
std::vector<PlotSegment> histogramAxes();

// A second histogram window is refused: beep, a pause of one second that a key
// or mouse press ends early, beep.
void refuseSecondHistogram(Program& program);

// ---- The picture the 3-D plot and the row profile draw ------------------

inline constexpr int kPlotPointsPerRow = 760;
inline constexpr int kPlotValueScale = 384; // sample value per pixel of height

// The columns of CurrentImage the two plots use (every 4th column of a
// full-resolution image, every 2nd of a binned one, 760 per row), for every
// row, taken when the window opens: the window keeps drawing that picture
// whatever happens to the image afterwards.
struct PlotImage {
    bool binned = false;
    int width = 0, height = 0; // the image geometry at the time
    int columnStep = 4;
    std::vector<std::uint16_t> samples; // height rows of 760

    const std::uint16_t* row(int y) const { return samples.data() + std::size_t(y) * kPlotPointsPerRow; }
};

PlotImage capturePlotImage(const Workspace& ws);

// ---- 3-D intensity plot ---------------------------------------------------

inline constexpr int kPlot3dFirstTrace = 2;
inline constexpr int kPlot3dLastTrace = 125;

struct TracePoint {
    int x = 0, y = 0;
    // The segment ending here rises (its end is higher than the previous
    // point): drawn in the first colour, else the second. Unused for the
    // first point of a trace.
    bool rising = false;
};

// Trace k shows image row 16 k (8 k when binned), moved left and down by one
// pixel per trace so that the rows stand one behind the other.
struct PlotTrace {
    int imageRow = 0;
    std::vector<TracePoint> points; // 760
};

// Traces 2 to 125, front to back in drawing order.
std::vector<PlotTrace> plot3dTraces(const PlotImage& image);

// ---- Row profile ----------------------------------------------------------

inline constexpr int kFirstProfileRow = 250;
inline constexpr int kProfileBaseY = 198;
inline constexpr PlotPoint kProfileStart{4, kProfileBaseY};

// The image row a profiled row stands for: the row is counted in display rows,
// which are every second image row while the display is binned.
int profileImageRow(int profileRow, bool binDisplay);

struct ProfileSample {
    int column = 0;          // image column
    std::uint16_t value = 0; // the sample there
    PlotPoint point;         // where the polyline passes
};

// The samples of image row `imageRow` and their points; the polyline starts at
// kProfileStart and goes through them. Empty for a row outside the picture.
std::vector<ProfileSample> rowProfile(const PlotImage& image, int imageRow);

// ---- Pixel values -----------------------------------------------------------

struct PixelValues {
    int x = 0, y = 0;                           // the position as the window shows it
    std::uint16_t luminance = 0;                // the CurrentImage sample
    std::uint16_t red = 0, green = 0, blue = 0; // 0 unless the image is colour converted
    bool operator==(const PixelValues&) const = default;
};

// The values of image pixel (x, y), which must lie in the image.
PixelValues pixelValues(const Workspace& ws, int x, int y);

// The values under the pointer at client position (x, y) of the main window
// scrolled by (scrollX, scrollY), shown at the display position (x + scrollX,
// y + scrollY) and read from the image pixel under it (twice that while the
// display is binned). Nothing for a pointer on the picture's outermost two
// pixels or beside the picture, so the window keeps its last numbers.
std::optional<PixelValues> pixelValuesUnderPointer(const Workspace& ws, int x, int y, int scrollX, int scrollY);

// The luminance as the window shows it: "%6u".
std::string luminanceText(std::uint16_t luminance);

} // namespace kor
