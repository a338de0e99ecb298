#pragma once

#include "display/DisplayPipeline.h"

#include <cstdint>

namespace kor {

class Workspace;

inline constexpr int kColourTop16 = 65535;
inline constexpr int kColourTop8 = 255;
// The value of the colour setting when the stored one is outside 1 to 9.
inline constexpr int kDefaultColourSetting = 3;

// How the colour rendering scales one pixel. A colour image keeps its
// brightness in the luminance (CurrentImage) and its hue in the three colour
// planes; the rendering gives each colour the luminance times a factor that
// follows the colour's ratio to the strongest of the three:
//   plain:    out = l x (1.2 + 0.5 s (ratio - 1))
//   contrast: out = J x (1 + s (ratio - 1)), J = contrast[l]
// with s = (colour setting + 1) x 0.5, truncated toward zero and limited to 0
// and `top`. A saturated luminance (from `saturatedFrom`) or a black pixel
// (all three colours 0) renders every ratio as 1.
struct ColourRendering {
    int top = kColourTop16;
    int saturatedFrom = kColourTop16;
    double saturation = 2.0; // s
    const ContrastMap* contrast = nullptr;
};

struct RenderedColour {
    int red = 0, green = 0, blue = 0;
    bool operator==(const RenderedColour&) const = default;
};

// s for a colour setting of 1 to 9 (any other value counts as 3).
double colourSaturationFactor(int colourSetting);

// 16-bit luminance and planes to 16-bit colours: the 16-bit TIFF and the RGB
// FITS export.
ColourRendering colourRendering16(int colourSetting);
// 16-bit rendering for the 8-bit TIFF: the luminance counts as saturated from
// 65534; the caller divides the result by 256.
ColourRendering colourRenderingTiff8(int colourSetting);
// The display: the 8-bit luminance (the high byte) and the planes to bytes;
// through the automatic-contrast map when `contrast` is given.
ColourRendering colourRenderingDisplay(int colourSetting, const ContrastMap* contrast);

// The colour rendering of one pixel: luminance and the red, green and blue
// plane values of the same pixel. Shared by the display, the TIFF writer and
// the RGB FITS export.
RenderedColour RenderColour(int luminance, int red, int green, int blue, const ColourRendering& rendering);

// What the display shows of a colour image: the rendered colour ('N'), or one
// plane alone in grey: red 'R', green 'G', blue 'B' or the luminance 'L'.
enum class PlaneChoice : char { Normal = 'N', Red = 'R', Green = 'G', Blue = 'B', Luminance = 'L' };

// Where display row `row` (0 = top) of a colour image starts in the planes,
// and how many pixels it shows: every pixel, or every second pixel of every
// second row while BinDisplay is set.
struct DisplayRowPlanes {
    int step = 1;
    int width = 0;
    const std::uint16_t* lum = nullptr;
    const std::uint16_t* red = nullptr;
    const std::uint16_t* green = nullptr;
    const std::uint16_t* blue = nullptr;
    // The plane a single-plane choice shows (the luminance for 'L').
    const std::uint16_t* chosen(PlaneChoice choice) const
    {
        return choice == PlaneChoice::Red     ? red
               : choice == PlaneChoice::Green ? green
               : choice == PlaneChoice::Blue  ? blue
                                              : lum;
    }
};
DisplayRowPlanes displayRowPlanes(const Workspace& ws, int row);

// One display row (0 = top) of a colour image as blue, green, red bytes,
// DisplayWidth pixels: every pixel, or every second pixel of every second row
// while BinDisplay is set. The luminance byte is CurrentImage / 256; a single
// plane shows its own value / 256, through the contrast map when one is given.
void renderDisplayRow(const Workspace& ws, int row, PlaneChoice choice, int colourSetting, const ContrastMap* contrast,
                      std::uint8_t* bgr);

// One image row (0 = top) rendered at 16 bits: red, green, blue per pixel.
void renderRow16(const Workspace& ws, int row, int colourSetting, std::uint16_t* rgb);

// One image row rendered as bytes for the 8-bit TIFF: red, green, blue per
// pixel. Without `contrast` the 16-bit rendering divided by 256; with it the
// display's rendering of the luminance byte, so the file shows the picture the
// screen shows.
void renderRow8(const Workspace& ws, int row, int colourSetting, const ContrastMap* contrast, std::uint8_t* rgb);

} // namespace kor
