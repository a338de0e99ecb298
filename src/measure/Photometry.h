#pragma once

#include <cstdint>
#include <string>

namespace kor {

class Program;

// What the next click records.
enum class PhotometryTarget : char { Object = 'o', Comparison = 'c', Background = 'b' };

// The mask half-sizes the window offers: "Single Pixel", "5 Pixels", "7 Pixels",
// "9 Pixels", "13 Pixels", "17 Pixels".
inline constexpr int kPhotometryMasks[] = {0, 2, 3, 4, 6, 8};
inline constexpr int kPhotometryOpeningMask = 4;

struct PhotometryPoint {
    int x = 0, y = 0;
};

// The photometry measurements of one opening of the window. The target is
// kept from one opening to the next; the rest starts afresh.
struct PhotometryState {
    PhotometryTarget target = PhotometryTarget::Object;
    bool backgroundMeasured = false; // "Background" has been chosen since the window opened
    std::int32_t objectSum = 0, comparisonSum = 0, backgroundSum = 0;
    PhotometryPoint object, comparison, background;
    // The pointer over the picture: image pixels and the sample there.
    PhotometryPoint cursor;
    int cursorValue = 0;
};

// Opens photometry: 0, with the mask at 9 pixels, the sums and positions
// cleared and the mode on; otherwise the message code shown (35 with merging
// or the row profile running, 36 with the picture fitted to the window, 37
// when photometry is already running).
int OpenPhotometry(Program& program, PhotometryState& state);
// "Finished".
void ClosePhotometry(Program& program);

// A target radio; "Background" also marks the background as measured.
void SetPhotometryTarget(PhotometryState& state, PhotometryTarget target);
// A mask radio: the shared box half-size becomes c; sums and positions are cleared.
void SetPhotometryMask(Program& program, PhotometryState& state, int c);

// Sums CurrentImage over the mask around (x, y), in image pixels, into the
// current target's sum. Clicks closer to the border than the mask show
// message 2 and record nothing; the result says whether it was recorded.
bool MeasurePhotometry(Program& program, PhotometryState& state, int x, int y);

// Follows the pointer at image pixel (x, y): inside the picture less its
// outer two rows and columns the cursor fields take the position and the
// sample; gives false (fields unchanged) elsewhere.
bool TrackPhotometryPointer(const Program& program, PhotometryState& state, int x, int y);

// What the window shows, formatted.
struct PhotometryReadout {
    double objectValue = 0, comparisonValue = 0, backgroundValue = 0;
    bool hasMagnitude = false;
    double magnitude = 0;
    std::string object, comparison, background; // "%7.0f"
    std::string magnitudeText;                  // "%2.2f", or empty
    std::string cursorValue;                    // "%6.0f"
};
PhotometryReadout photometryReadout(const Program& program, const PhotometryState& state);

// The background the display found: 256 x the most populated bin of the
// display histogram (the lowest bin on a tie).
int displayBackgroundLevel(const Program& program);

} // namespace kor
