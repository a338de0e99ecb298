/*
 * Turns the workspace's 16-bit current image into the temporary display bitmap file, then reads
 * that file back as the picture the window paints. buildDisplayBitmap takes one of three paths.
 * With ScreenStretch set, the bytes come through the fitted screen-stretch table. A colour image
 * outside the small-frame modes goes through a 24-bit row writer. Otherwise the grey path reduces
 * the values to bytes in BitmapBuffer, may stretch them, and writes an 8-bit bitmap with a
 * palette. Display::redisplay runs that build, reads the file back into a DisplayPicture and
 * copies its size into the workspace; paintScrolledView copies the visible part of the picture
 * into a caller's buffer.
 */
#include "display/Display.h"

#include "display/BackgroundLevel.h"
#include "display/ScreenStretch.h"
#include "messages/Messages.h"
#include "program/Program.h"

#include <algorithm>
#include <cstring>

namespace kor {

namespace {

// A small frame always takes this many values from the start of CurrentImage, whatever the image's
// own width.
constexpr std::size_t kSmallFramePixels =
    std::size_t(DisplayFrameMode::kSmallFrameSide) * DisplayFrameMode::kSmallFrameSide; // 16,384
// Camera focus mode looks for the smallest lit byte over 126 rows only.
constexpr std::size_t kFocusMinimumSearch = 16128;

// The bitmap with "Screen Auto-Stretch" on: the bytes come from the 16-bit
// values through the fitted curve, in place of the high byte and of the
// display stretch and contrast map, which would stretch a second time. The
// false-colour palette still applies to a grey picture.
BitmapResult buildScreenStretchedBitmap(Program& program, const DisplayFrameMode& frame, PlaneChoice choice)
{
    Workspace& ws = program.workspace;
    // The curve is fitted only to the values that will be shown.
    const std::size_t shown = frame.smallFrame ? kSmallFramePixels : ws.PixelCount;
    const ScreenStretchTable table = screenStretchForImage(ws.CurrentImage.data(), shown);
    // A colour image in a small-frame mode takes the grey path below, so a small frame is always
    // an 8-bit bitmap.
    if (ws.ColourImage && !frame.smallFrame) {
        // With BinDisplay the bitmap is half size by integer division: 3001 x 2001 gives 1500 x
        // 1000.
        const int step = ws.BinDisplay ? 2 : 1;
        const int setting = program.settings.colourSetting;
        return writeColourBitmap(
            program.paths.displayBitmap(), ws.ImageWidth / step, ws.ImageHeight / step,
            [&](int row, std::uint8_t* bgr) { renderStretchedColourRow(ws, row, choice, setting, table, bgr); },
            program.progress);
    }
    const std::uint16_t* values = ws.CurrentImage.data();
    std::uint8_t* bytes = ws.BitmapBuffer.data();
    // Each value is looked up in the 65,536-entry table directly, so the high-byte reduction and
    // the display stretch never run on this path.
    for (std::size_t i = 0; i < shown; ++i)
        bytes[i] = table[values[i]];
    // The palette is the grey ramp or the false-colour ramp over the stretched byte; no contrast
    // map is applied here.
    Palette palette{};
    for (int a = 0; a < 256; ++a) {
        const auto g = std::uint8_t(a);
        palette[std::size_t(a)] = ws.FalseColour ? falseColourEntry(a) : PaletteEntry{g, g, g, 0};
    }
    const auto path = frame.smallFrame ? program.paths.smallFrameBitmap() : program.paths.displayBitmap();
    return writeMonoBitmap(path, bytes, displayLayout(ws, frame), palette);
}

} // namespace

BitmapResult buildDisplayBitmap(Program& program, const DisplayStretchSettings& stretch, const DisplayFrameMode& frame,
                                const ColourDisplayRenderer& colour, PlaneChoice choice)
{
    Workspace& ws = program.workspace;
    const std::size_t shown = frame.smallFrame ? kSmallFramePixels : ws.PixelCount;

    if (ws.ScreenStretch)
        return buildScreenStretchedBitmap(program, frame, choice);

    // useMap decides whether the grey palette goes through the contrast map. Focus mode turns it
    // on even with both flags clear, and then level stays 0.
    const bool useMap = ws.AutoContrast || ws.DisplayStretch || frame.focusMode;
    // The background level is computed only when AutoContrast or DisplayStretch needs it;
    // otherwise it is 0.
    const int level = (ws.AutoContrast || ws.DisplayStretch) ? BackgroundLevelByBand(ws) : 0;

    if (ws.ColourImage && !frame.smallFrame) {
        const int step = ws.BinDisplay ? 2 : 1;
        // The colour picture follows the automatic contrast only; the display
        // stretch belongs to the grey picture.
        const ContrastMap map = ws.AutoContrast ? autoContrastMap(level) : ContrastMap{};
        // map is a local that the row callback reaches through contrast, so it must stay in scope
        // until writeColourBitmap returns, as it does here.
        const ContrastMap* contrast = ws.AutoContrast ? &map : nullptr;
        const int setting = program.settings.colourSetting;
        return writeColourBitmap(
            program.paths.displayBitmap(), ws.ImageWidth / step, ws.ImageHeight / step,
            [&](int row, std::uint8_t* bgr) {
                // A non-empty colour renderer replaces the built-in rendering for every row, and
                // then the plane choice and contrast map go unused.
                if (colour)
                    colour(ws, row, bgr);
                else
                    renderDisplayRow(ws, row, choice, setting, contrast, bgr);
            },
            program.progress);
    }

    // Only the grey picture is built from the bytes; the colour one renders
    // the luminance itself.
    reduceToBytes(ws, shown);
    std::uint8_t* bytes = ws.BitmapBuffer.data();
    if (ws.DisplayStretch || frame.focusMode) {
        // Focus mode searches only the first 16,128 bytes for the smallest lit one, but every
        // shown byte is stretched.
        const std::size_t searched = frame.focusMode ? kFocusMinimumSearch : shown;
        // m is subtracted so that the faintest lit byte starts the curve. For example, m = 20 and
        // black = 5 turn byte 30 into curve[5].
        const int m = smallestLitByte(bytes, searched);
        const double power = frame.focusMode ? double(frame.focusStretch) : stretch.power;
        // The black offset is dropped in the small-frame modes, so those frames stretch from m
        // alone.
        const int black = frame.smallFrame ? 0 : stretch.black;
        applyDisplayStretch(bytes, shown, m, black, displayStretchCurve(power));
    }
    // The contrast map changes only the palette colours, never the bytes written.
    const ContrastMap map = useMap ? autoContrastMap(level) : ContrastMap{};
    const Palette palette = displayPalette(ws, useMap, map);
    const auto path = frame.smallFrame ? program.paths.smallFrameBitmap() : program.paths.displayBitmap();
    return writeMonoBitmap(path, bytes, displayLayout(ws, frame), palette);
}

bool Display::redisplay(Program& program)
{
    Workspace& ws = program.workspace;
    const BitmapResult result = buildDisplayBitmap(program, stretch, frame, colourRenderer, planeChoice);
    bool shown = false;
    // On failure the previous m_picture stays and false is returned, but the interior level below
    // is still recomputed.
    if (result != BitmapResult::Ok) {
        ShowMessage(program.messages, bitmapFailureMessage(result));
    } else {
        // This picks the file by frame.smallFrame, exactly as buildDisplayBitmap did, so it reads
        // back the bitmap just written.
        const auto path = frame.smallFrame ? program.paths.smallFrameBitmap() : program.paths.displayBitmap();
        if (auto bmp = readBitmapFile(path)) {
            auto picture = std::make_unique<DisplayPicture>();
            picture->width = bmp->width;
            picture->height = bmp->height;
            // The pixel and index vectors are moved out of the read-back bitmap rather than
            // copied.
            picture->rgb32 = std::move(bmp->rgb32);
            picture->indexed = bmp->indexed;
            picture->indices = std::move(bmp->indices);
            picture->palette = bmp->palette;
            // The old picture is replaced only here, after a successful read.
            m_picture = std::move(picture);
            // The display size comes from the bitmap read back: half the image while BinDisplay is
            // set, or 128 x 128 in a small frame.
            ws.DisplayWidth = m_picture->width;
            ws.DisplayHeight = m_picture->height;
            shown = true;
        } else {
            ShowMessage(program.messages, kMsgBitmapOpenFailed);
        }
    }
    // This runs after every attempt, successful or not, so the level always follows the current
    // image.
    m_interiorLevel = BackgroundLevelByInterior(ws);
    ws.lastPaintBackgroundLevel = m_interiorLevel; // what "Remove Background" works from
    return shown;
}

void paintScrolledView(const DisplayPicture* picture, int scrollX, int scrollY, int viewWidth, int viewHeight,
                       std::uint32_t background, std::uint32_t* out, int outStride)
{
    const int pictureWidth = picture ? picture->width : 0;
    const int pictureHeight = picture ? picture->height : 0;
    // Picture columns from width - 2 on are covered by the background.
    const int shownColumns = std::clamp(pictureWidth - 2 - scrollX, 0, viewWidth);
    for (int y = 0; y < viewHeight; ++y) {
        std::uint32_t* dst = out + std::size_t(y) * outStride;
        const int sy = y + scrollY;
        int x = 0;
        // A row is copied only inside the picture and with a non-negative scrollX; otherwise the
        // whole row is background, so nothing is read before a picture row.
        if (shownColumns > 0 && sy >= 0 && sy < pictureHeight && scrollX >= 0) {
            std::memcpy(dst, picture->rgb32.data() + std::size_t(sy) * pictureWidth + scrollX,
                        std::size_t(shownColumns) * sizeof(std::uint32_t));
            x = shownColumns;
        }
        // This fills the rest of the row, or all of it when nothing was copied; pixels between
        // viewWidth and outStride are left untouched.
        std::fill(dst + x, dst + viewWidth, background);
    }
}

} // namespace kor
