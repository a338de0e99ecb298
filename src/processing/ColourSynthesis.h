#pragma once

#include "settings/Settings.h"

#include <cstdint>
#include <functional>

namespace kor {

class Program;
class Workspace;

// The colour matrix of the sensor: with row phase (y + line offset) mod 2 and
// column phase (x + pixel offset) mod 2, row phase 0 holds green, red and row
// phase 1 blue, green. Each offset is 0 or 1.
struct ColourMatrixOffsets {
    int line = 1;
    int pixel = 0;

    bool operator==(const ColourMatrixOffsets&) const = default;
};

// The line offset the synthesis starts from: 1 for a full frame, 0 binned.
inline int presetColourLineOffset(bool binned)
{
    return binned ? 0 : 1;
}

// Integer balance ratios (numerator / denominator, truncating) each
// interpolated colour is scaled by.
struct ColourBalanceRatios {
    int redNumerator, redDenominator;
    int greenNumerator, greenDenominator;
    int blueNumerator, blueDenominator;
};

// Red 20/40, or 20/44 for a daylight image and 20/42 for a daylight image
// taken through an infrared filter; green 20/44; blue 20/33.
ColourBalanceRatios synthesisBalanceRatios(bool daylight, bool infrared);

// Builds the luminance and the three colour planes from a mosaic of
// width x height values in one pass, rows spread over the cores.
//
// Every pixel is interpolated from the 5 x 5 window centred on it. Where the
// window reaches past the image it is reflected at the edge pixel (row -1 reads
// row 1, column width + 1 reads column width - 3 and so on), which keeps every
// borrowed neighbour behind the same colour filter as the one it stands for;
// nothing outside the mosaic is ever read, and the pixels whose window lies
// inside the image get exactly the plain formulas.
//
// Rows above `firstRow` (the label band of a labelled image) are left out of
// the interpolation: the window is reflected at `firstRow` as at the top edge,
// and those rows keep their mosaic values as luminance and as a grey colour,
// so the label stays readable and is still recognised as one.
//
// progress(rowsDone) is called on the calling thread only.
struct ColourSynthesisOutput {
    std::uint16_t* luminance;
    std::uint16_t* red;
    std::uint16_t* green;
    std::uint16_t* blue;
};
void synthesizeColourPlanes(const std::uint16_t* mosaic, int width, int height, int firstRow,
                            ColourMatrixOffsets offsets, ColourBalanceRatios ratios, ColourSynthesisOutput out,
                            const std::function<void(int)>& progress = {});

// Everything "Synthesize Colour Image" asks before it runs. The stretch and
// filter chain is the auto-processing choices, which the dialog shares.
struct ColourSynthesisChoices {
    bool daylight = false;
    bool infrared = false;
    bool lightPollution = false; // kept as the box's state only
    bool colourSmoothing = true; // kept as the box's state only
    bool antiAlias = true;
    ColourMatrixOffsets offsets;
    AutoProcessingChoices chain;

    bool operator==(const ColourSynthesisChoices&) const = default;
};

// The choices as the program holds them, with the line offset preset for the
// current geometry (the pixel offset keeps its last value).
ColourSynthesisChoices storedColourSynthesisChoices(const Program& program);
// Keeps the choices in the program (the settings and the run's own flags).
void storeColourSynthesisChoices(Program& program, const ColourSynthesisChoices& choices);

enum class ColourSynthesisResult { Synthesized, AlreadyColour };

// Turns the mosaic in CurrentImage into a colour image: undo snapshot, the
// planes under "COLOUR CALCULATION IN PROGRESS", ColourImage set, the colour
// balance values reset, a colour undo snapshot of the new planes; then the
// chosen steps in order (background removal and non-linear stretch, high pass
// low power, unsharp mask, anti-alias) and one Redisplay. Shows message 68 and
// changes nothing when the image is already colour.
ColourSynthesisResult synthesizeColour(Program& program, const ColourSynthesisChoices& choices);

} // namespace kor
