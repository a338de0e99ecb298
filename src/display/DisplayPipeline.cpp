/*
 * Builds the byte-level pieces of the grey display. These are the high-byte reduction, the display
 * stretch (a lookup table made from the smallest lit byte, the black offset and a saturating power
 * curve), the automatic-contrast map, and the palette that applies that map or the false-colour
 * ramp. Display.cpp calls them in that order: reduceToBytes, smallestLitByte, applyDisplayStretch,
 * then autoContrastMap and displayPalette. The bitmap geometry of each mode and the message number
 * for a failed write come from here too.
 */
#include "display/DisplayPipeline.h"

#include "messages/Messages.h"
#include "workspace/Workspace.h"

#include <algorithm>
#include <cmath>

namespace kor {

namespace {
// The single-precision values of 0.3 and 0.7, used in double precision.
constexpr double kContrastExponent = 0.30000001192092896;
constexpr double kContrastScaleExponent = 0.699999988079071;
constexpr int kFirstUnstretchedByte = 253;
constexpr int kFalseColourGreyFrom = 241;
} // namespace

StretchCurve displayStretchCurve(double power)
{
    StretchCurve curve{};
    for (std::size_t k = 0; k < curve.size(); ++k) {
        const double x = double(k) / 255.0;
        // Example with P = 5: k = 51 gives x = 0.2 and 255 * 5 * 0.2 / (4 * 0.2 + 1) = 141.67,
        // stored as 141. The curve rises fastest at the start.
        curve[k] = std::uint8_t(int(255.0 * power * x / ((power - 1.0) * x + 1.0)));
    }
    return curve;
}

ContrastMap autoContrastMap(int level)
{
    // A negative level is treated as 0.
    level = std::max(level, 0);
    const double scale = std::pow(255.0, kContrastScaleExponent);
    ContrastMap map{};
    for (int a = 0; a < 256; ++a) {
        // Bytes at or below the level keep the zero from value-initialisation.
        if (a <= level)
            continue;
        // Example with level 10: a = 11 gives 1^0.3 * 255^0.7, about 48.4, stored as 48. Bytes
        // just above the level jump well above black.
        const double v = std::pow(double(a - level), kContrastExponent) * scale;
        map[std::size_t(a)] = std::uint8_t(std::min(255, int(v)));
    }
    return map;
}

PaletteEntry falseColourEntry(int v)
{
    if (v >= kFalseColourGreyFrom) {
        const auto g = std::uint8_t(v);
        return {g, g, g, 0};
    }
    const int inverse = 255 - v;
    // Example v = 128: inverse 127, blue 255 - 128 - 63 = 64, green 16384 / 256 = 64, red 128.
    return {std::uint8_t(255 - v - inverse * inverse / 256), std::uint8_t(v * v / 256), std::uint8_t(v), 0};
}

Palette displayPalette(const Workspace& ws, bool useMap, const ContrastMap& map)
{
    Palette palette{};
    for (int a = 0; a < 256; ++a) {
        const auto i = std::size_t(a);
        // In false colour the contrast map applies only with AutoContrast set, not for display
        // stretch or focus mode alone, even though useMap is true for those.
        if (ws.FalseColour) {
            palette[i] = falseColourEntry(ws.AutoContrast ? map[i] : a);
        } else {
            const auto g = std::uint8_t(useMap ? map[i] : a);
            palette[i] = {g, g, g, 0};
        }
    }
    return palette;
}

void reduceToBytes(Workspace& ws, std::size_t count)
{
    const std::uint16_t* src = ws.CurrentImage.data();
    std::uint8_t* dst = ws.BitmapBuffer.data();
    for (std::size_t i = 0; i < count; ++i)
        dst[i] = std::uint8_t(src[i] >> 8);
}

int smallestLitByte(const std::uint8_t* bytes, std::size_t count)
{
    std::uint8_t m = 255;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t v = bytes[i];
        // A zero counts as 255 so that unlit pixels never win; the result is always 1 to 255.
        m = std::min<std::uint8_t>(m, v == 0 ? 255 : v);
    }
    return m;
}

void applyDisplayStretch(std::uint8_t* bytes, std::size_t count, int m, int black, const StretchCurve& curve)
{
    // One table over all 256 byte values, so the pass is a single lookup per byte.
    std::array<std::uint8_t, 256> lut{};
    for (int v = 0; v < 256; ++v) {
        if (v >= kFirstUnstretchedByte) {
            lut[std::size_t(v)] = std::uint8_t(v);
            continue;
        }
        // Both subtractions floor at 0, so every byte at or below m + black maps to curve[0].
        const int w = std::max(0, std::max(0, v - m) - black);
        lut[std::size_t(v)] = curve[std::size_t(w)];
    }
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = lut[bytes[i]];
}

MonoLayout displayLayout(const Workspace& ws, const DisplayFrameMode& frame)
{
    if (frame.smallFrame)
        return {DisplayFrameMode::kSmallFrameSide, DisplayFrameMode::kSmallFrameSide, DisplayFrameMode::kSmallFrameSide,
                1};
    const int step = ws.BinDisplay ? 2 : 1;
    // Binned, only the first two fields halve. The third keeps the full ImageWidth and the last
    // carries the step.
    return {ws.ImageWidth / step, ws.ImageHeight / step, ws.ImageWidth, step};
}

int bitmapFailureMessage(BitmapResult result)
{
    switch (result) {
    case BitmapResult::CreateFailed: return kMsgTempBitmapFailed;
    case BitmapResult::HeaderFailed: return kMsgTempBitmapHeader;
    case BitmapResult::PixelsFailed: return kMsgTempBitmapFile;
    case BitmapResult::Ok: break;
    }
    // Reached only for Ok, which has no message.
    return 0;
}

} // namespace kor
