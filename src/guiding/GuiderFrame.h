#pragma once

#include "files/BitmapFile.h"

#include <cstdint>

namespace kor {

class Program;
struct GuiderState;
class Workspace;

// Milliseconds of a guider exposure: 'h' hundredths, 't' tenths, otherwise seconds.
std::int32_t guiderExposureMs(char unit, int value);

// Takes one guider frame into GuiderImage: optional flush, the exposure timed
// on the program's clock, the read (binned or not), the dark frame taken off,
// the histogram figures, and the optional 3 x 3 median hot-pixel test.
// False when the camera could not be read (the failure has been shown).
bool TakeGuiderFrame(Program& program);

// The two steps of TakeGuiderFrame that work on the frame alone. The
// histogram figures: GuiderModeBin, the first of bins 1..255 (of 256 counts)
// with the most pixels, and GuiderTopBin, the highest with more than 5; both
// 0 when every pixel lies in bin 0.
void guiderHistogramFigures(GuiderState& guider, const std::uint16_t* image);
// The 3 x 3 median hot-pixel test over GuiderImage (GuiderImage2 is its
// output buffer): a pixel that differs from its neighbourhood's median by more
// than 0.6 of the neighbourhood's range takes the median. The outermost rows
// and columns keep their own values.
void guiderMedianFilter(Workspace& ws);

// The guider picture (500 x 290, 8 bits with a grey palette) written to its
// temporary bitmap with the guider stretch; the panel and the guiding window show it.
BitmapResult writeGuiderPicture(Program& program);

// Selects the guide star at guider pixel (x, y): the border test (message 2),
// then three rounds of snapping to the star. True when a star is selected.
bool SelectGuideStarAt(Program& program, int x, int y);
// Selects the brightest unsaturated star of the current guider image that lies
// away from the edges. False (and nothing selected) when there is none.
bool SelectBrightestGuideStar(Program& program);

} // namespace kor
