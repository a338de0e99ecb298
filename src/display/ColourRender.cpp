#include "display/ColourRender.h"

#include "workspace/Workspace.h"

#include <algorithm>
#include <cassert>

namespace kor {

namespace {

constexpr double kPlainGain = 1.2;       // the strongest colour gets 1.2 l
constexpr double kPlainPullHalf = 0.5;   // the others are pulled by 0.5 s
constexpr int kTiff8SaturatedFrom = 65534;

double gainOf(const ColourRendering& r)
{
    return r.contrast ? 1.0 : kPlainGain;
}

double pullOf(const ColourRendering& r)
{
    return r.contrast ? r.saturation : kPlainPullHalf * r.saturation;
}

// The strongest colour's ratio is exactly 1, so it needs no division.
int scaled(double base, double gain, double pull, int value, int strongest, bool equalRatios, int top)
{
    const double ratio = equalRatios || value == strongest ? 1.0 : double(value) / double(strongest);
    const auto out = static_cast<long>(base * (gain + pull * (ratio - 1.0)));
    return int(std::clamp<long>(out, 0, top));
}

} // namespace

double colourSaturationFactor(int colourSetting)
{
    const int setting = colourSetting >= 1 && colourSetting <= 9 ? colourSetting : kDefaultColourSetting;
    return (setting + 1) * 0.5;
}

ColourRendering colourRendering16(int colourSetting)
{
    return {kColourTop16, kColourTop16, colourSaturationFactor(colourSetting), nullptr};
}

ColourRendering colourRenderingTiff8(int colourSetting)
{
    return {kColourTop16, kTiff8SaturatedFrom, colourSaturationFactor(colourSetting), nullptr};
}

ColourRendering colourRenderingDisplay(int colourSetting, const ContrastMap* contrast)
{
    return {kColourTop8, kColourTop8, colourSaturationFactor(colourSetting), contrast};
}

RenderedColour RenderColour(int luminance, int red, int green, int blue, const ColourRendering& r)
{
    assert(luminance >= 0 && (!r.contrast || luminance <= 255) && "luminance within its range");
    const int strongest = std::max({red, green, blue});
    const bool equalRatios = luminance >= r.saturatedFrom || strongest <= 0;
    const double base = r.contrast ? double((*r.contrast)[std::size_t(luminance)]) : double(luminance);
    const double gain = gainOf(r), pull = pullOf(r);
    return {scaled(base, gain, pull, red, strongest, equalRatios, r.top),
            scaled(base, gain, pull, green, strongest, equalRatios, r.top),
            scaled(base, gain, pull, blue, strongest, equalRatios, r.top)};
}

void renderDisplayRow(const Workspace& ws, int row, PlaneChoice choice, int colourSetting, const ContrastMap* contrast,
                      std::uint8_t* bgr)
{
    const int step = ws.BinDisplay ? 2 : 1;
    const int width = ws.ImageWidth / step;
    assert(row >= 0 && row < ws.ImageHeight / step && "display row inside the picture");
    const std::size_t first = std::size_t(row) * step * std::size_t(ws.ImageWidth);
    const std::uint16_t* lum = ws.CurrentImage.data() + first;
    const std::uint16_t* red = ws.ColourPlanes[0].data() + first;
    const std::uint16_t* green = ws.ColourPlanes[1].data() + first;
    const std::uint16_t* blue = ws.ColourPlanes[2].data() + first;

    if (choice != PlaneChoice::Normal) {
        const std::uint16_t* plane = choice == PlaneChoice::Red     ? red
                                     : choice == PlaneChoice::Green ? green
                                     : choice == PlaneChoice::Blue  ? blue
                                                                    : lum;
        for (int x = 0; x < width; ++x, bgr += 3) {
            const int byte = plane[std::size_t(x) * step] >> 8;
            bgr[0] = bgr[1] = bgr[2] = contrast ? (*contrast)[std::size_t(byte)] : std::uint8_t(byte);
        }
        return;
    }
    const ColourRendering rendering = colourRenderingDisplay(colourSetting, contrast);
    for (int x = 0; x < width; ++x, bgr += 3) {
        const std::size_t i = std::size_t(x) * step;
        const RenderedColour c = RenderColour(lum[i] >> 8, red[i], green[i], blue[i], rendering);
        bgr[0] = std::uint8_t(c.blue);
        bgr[1] = std::uint8_t(c.green);
        bgr[2] = std::uint8_t(c.red);
    }
}

void renderRow16(const Workspace& ws, int row, int colourSetting, std::uint16_t* rgb)
{
    const std::size_t first = std::size_t(row) * std::size_t(ws.ImageWidth);
    const ColourRendering rendering = colourRendering16(colourSetting);
    for (std::size_t i = first; i < first + std::size_t(ws.ImageWidth); ++i, rgb += 3) {
        const RenderedColour c = RenderColour(ws.CurrentImage[i], ws.ColourPlanes[0][i], ws.ColourPlanes[1][i],
                                              ws.ColourPlanes[2][i], rendering);
        rgb[0] = std::uint16_t(c.red);
        rgb[1] = std::uint16_t(c.green);
        rgb[2] = std::uint16_t(c.blue);
    }
}

void renderRow8(const Workspace& ws, int row, int colourSetting, const ContrastMap* contrast, std::uint8_t* rgb)
{
    const std::size_t first = std::size_t(row) * std::size_t(ws.ImageWidth);
    const ColourRendering rendering =
        contrast ? colourRenderingDisplay(colourSetting, contrast) : colourRenderingTiff8(colourSetting);
    const int shift = contrast ? 0 : 8; // the display rendering is in bytes already
    for (std::size_t i = first; i < first + std::size_t(ws.ImageWidth); ++i, rgb += 3) {
        const int lum = contrast ? ws.CurrentImage[i] >> 8 : ws.CurrentImage[i];
        const RenderedColour c =
            RenderColour(lum, ws.ColourPlanes[0][i], ws.ColourPlanes[1][i], ws.ColourPlanes[2][i], rendering);
        rgb[0] = std::uint8_t(std::min(c.red >> shift, 255));
        rgb[1] = std::uint8_t(std::min(c.green >> shift, 255));
        rgb[2] = std::uint8_t(std::min(c.blue >> shift, 255));
    }
}

} // namespace kor
