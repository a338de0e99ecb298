#pragma once

#include "processing/MergeState.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>

namespace kor {

class Program;

// "Merge two Images together": the current image (the first) is combined with
// a second image loaded from disk, the second shifted so that a point marked
// in each image coincides. The window opens with openMerge(), left clicks on
// the picture set the marks (markMerge), the ordinary Open loads the second
// image (loadMergePartner) and "Merge" combines them (mergeImages).

// Opening: refused with message 35 while photometry or the row profile is
// running, 30 when the image is fitted to the window, 31 when merging is
// already under way. Otherwise the marks are cleared, the next mark is the
// first image's, the centroid box is the guide-star mask's, and mergeMode is set.
bool openMerge(Program& program);

// A mark at (x, y) in image pixels on the image shown. With "Centre" (or when
// `snap` asks for it) the position first moves onto the star under it, and
// `moved` is told each step so a window can carry the pointer along. It is
// the first image's mark until the second image is loaded. The caller has
// already applied the border test.
void markMerge(Program& program, int x, int y, bool snap, const std::function<void(int x, int y)>& moved = {});

// "Centre" and "Superimpose" exclude each other: switching one on switches
// the other off.
void setMergeCentre(MergeState& merge, bool on);
void setMergeSuperimpose(MergeState& merge, bool on);

enum class PartnerResult {
    Loaded,       // the second image is shown, the first is kept aside
    NotAnImage,   // the file could not be read as an image (reported); the first image is back
    OtherGeometry // the file is of another size or kind (reported); the first image is back
};

// "Open" while merging: puts the first image aside in WorkImage (and its colour
// planes in ColourBase), then loads the file into CurrentImage. A file that is
// not an image of the first image's size and kind brings the first image back,
// and the next mark is again the first image's.
PartnerResult loadMergePartner(Program& program, const std::filesystem::path& path);

enum class MergeResult {
    Merged,
    NoPartner,    // no second image loaded yet: nothing happens
    OtherGeometry // the image shown is no longer of the first image's size and kind (reported)
};

// "Merge": combines the first image (WorkImage) with the second (CurrentImage)
// shifted by the difference of the marks (none with "Superimpose"), into the
// saturating sum or, with "Average", the mean; colour planes are always
// averaged. Ends merging and redisplays.
MergeResult mergeImages(Program& program);

// "Cancel": ends merging without combining anything; "Average" is switched off.
void cancelMerge(Program& program);

// The merge of one plane: every pixel (j, i) of `first` from row `firstRow` on
// whose partner (j + dx, i + dy) of `second` lies strictly inside the image
// (column above 0, row above `firstRow`) becomes the sum saturated at 65535,
// or with `average` the mean rounded down. Pixels without a partner keep their value.
void mergePlane(std::uint16_t* first, const std::uint16_t* second, int width, int height, int dx, int dy, int firstRow,
                bool average);

// The rows a merge leaves alone: the label band when either image carries a label.
int mergeSkipRows(const std::uint16_t* first, const std::uint16_t* second);

} // namespace kor
