#pragma once

#include "camera/SlewAndSumState.h"

#include <cstdint>

namespace kor {

class Program;

// Slew-and-sum: each frame of a multi-frame series (outside continuous mode)
// is added to a running sum after undoing the telescope's drift since the
// last frame. The new frame is in CurrentImage, the running sum in WorkImage;
// afterwards CurrentImage shows the sum. With AverageExposures every frame
// contributes its values divided by SeriesLength.
//
// Two ways to find the drift: the default follows a guide star with the
// centroid (the series starts from the star of the main centroid slot, the
// picked guide star); the alternative compares the brightness profiles of a
// fixed 100 x 100 region.
enum class StackResult {
    Added = 0,  // the frame is in the sum
    Lost = 1,   // star or pattern lost: the sum so far is the image
    NoStar = 2, // no suitable star or pattern: the series cannot be stacked
};

// One frame; the engine turns Lost and NoStar into messages 4 and 5 and ends the series.
StackResult SlewAndSum(Program& program, bool alternative);

// The two methods, as SlewAndSum chooses them.
StackResult slewAndSumOnStar(Program& program);
StackResult slewAndSumOnProfiles(Program& program);

// Which plane's values are divided before the addition.
enum class DividedPlane { None, Unshifted, Shifted };

// The shifted saturating addition both methods end in. Every pixel (j, i)
// whose partner (j + sx, i + sy) of `shifted` lies strictly inside the
// width x height image (row and column above 0) becomes
// unshifted(j, i) + shifted(j + sx, i + sy), at most 65535, with the values of
// `divided` divided by `divisor` first; pixels without a partner keep
// unshifted's value. The result is written to both planes, which are distinct.
void addShifted(std::uint16_t* unshifted, std::uint16_t* shifted, int width, int height, int sx, int sy,
                DividedPlane divided, int divisor);

} // namespace kor
