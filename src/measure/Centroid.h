#pragma once

#include <cstdint>
#include <functional>

namespace kor {

class Program;
struct StarCentre;

// The one centroid routine behind every star position of the program.
//
// A request is a centre guess (x, y) and a half-size c: the box covers columns
// x-c..x+c and rows y-c..y+c. The background is taken from the most populated
// 16-count bin of the box, the mean of the background-free samples is removed,
// and what lies above the mean is weighted by position.

enum class CentroidResult { Found = 0, OutsideImage = 1 };

inline constexpr int kGuideStarPickMargin = 25; // pixels kept clear of the border when picking a guide star
inline constexpr int kFaintStarPeak = 17000;    // boxes peaking below this are amplified 4x

// The plane FindCentre measures and its size, chosen from the measuring state:
// a 128 x 128 frame during main-camera guiding or with a focus frame active,
// the 500 x 290 guider image in guide-star mode, otherwise CurrentImage.
struct CentroidGeometry {
    int width = 0, height = 0;
};
CentroidGeometry centroidGeometry(const Program& program);

// Measures the star around (x, y) with half-size c in `image` (laid out in the
// geometry above; null means CurrentImage, or GuiderImage in guide-star mode).
// Writes the main slot (the guider slot in guide-star mode). A box leaving the
// image shows "Find centre failed - outside image area", leaves both slots
// alone and returns 1.
int FindCentre(Program& program, int x, int y, const std::uint16_t* image, int c);

// The same on a 500 x 290 guider frame (null means GuiderImage); always the
// guider slot, with tenths.
int FindGuideStarCentre(Program& program, int x, int y, const std::uint16_t* image, int c);

// The measurement itself on any plane, for callers that hold their own frame:
// 0 and `out` written, or 1 when the box leaves the width x height image (no
// message). With `tenths` the position is truncated and its tenths kept,
// otherwise rounded to the nearest pixel with tenths 0.
int MeasureCentroid(const std::uint16_t* image, int width, int height, int x, int y, int c, bool tenths,
                    StarCentre& out);

// Pulls an image position onto the nearest star centre of CurrentImage: three
// rounds of the centroid with the shared box half-size, each round starting
// where the last one landed. `moved` is told each new position, so a window
// can carry the pointer along. Returns 1 (position unchanged from the failing
// round on) when a box leaves the image.
int SnapToStar(Program& program, int& x, int& y, const std::function<void(int x, int y)>& moved = {});

// The border test every click on the picture passes before a mode acts on it:
// (x, y) in CurrentImage pixels must lie at least the box half-size from each
// edge, and 25 pixels more while picking a guide star. A rejected click shows
// message 2 and gives false.
bool AcceptClick(Program& program, int x, int y);

} // namespace kor
