/*
 * Converts between window positions and display-bitmap or image pixels, for both the fitted view
 * and the zoomed, scrolled one. Window to picture uses integer floor division, so positions left
 * of or above the picture come out negative. Picture to window, and the scroll that keeps a point
 * under the pointer, go the other way in doubles.
 */
#include "display/ViewMapping.h"

#include <cstdint>

namespace kor {

namespace {

// Division rounding toward minus infinity, so that the pixel left of the
// picture's edge is -1 and not 0.
int floorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    // Example: -3 / 2 truncates to -1 with remainder -1; the signs differ, so the result is -2.
    return int((a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q);
}

} // namespace

ViewPosition mapWindowToImage(const ViewGeometry& g, int windowX, int windowY)
{
    ViewPosition p;
    if (g.fitToWindow) {
        p.pictureX = g.viewWidth > 0 ? floorDiv(std::int64_t(windowX) * g.pictureWidth, g.viewWidth) : 0;
        p.pictureY = g.viewHeight > 0 ? floorDiv(std::int64_t(windowY) * g.pictureHeight, g.viewHeight) : 0;
    } else {
        // Example at 2:1 (screen 2, picture 1) with scrollX 10: window x 5 gives (5 + 10) / 2 = 7.
        p.pictureX = floorDiv((std::int64_t(windowX) + g.scrollX) * g.zoom.picture, g.zoom.screen);
        p.pictureY = floorDiv((std::int64_t(windowY) + g.scrollY) * g.zoom.picture, g.zoom.screen);
    }
    // Image coordinates are those of the first image pixel of the block one picture pixel stands
    // for.
    p.imageX = p.pictureX * g.displayFactor;
    p.imageY = p.pictureY * g.displayFactor;
    p.onPicture = p.pictureX >= 0 && p.pictureY >= 0 && p.pictureX < g.pictureWidth && p.pictureY < g.pictureHeight;
    return p;
}

WindowPoint mapPictureToWindow(const ViewGeometry& g, double pictureX, double pictureY)
{
    if (g.fitToWindow) {
        return {g.pictureWidth > 0 ? pictureX * g.viewWidth / g.pictureWidth : 0.0,
                g.pictureHeight > 0 ? pictureY * g.viewHeight / g.pictureHeight : 0.0};
    }
    const double scale = double(g.zoom.screen) / g.zoom.picture;
    return {pictureX * scale - g.scrollX, pictureY * scale - g.scrollY};
}

WindowPoint scrollKeeping(ZoomStep zoom, double pictureX, double pictureY, int windowX, int windowY)
{
    const double scale = double(zoom.screen) / zoom.picture;
    return {pictureX * scale - windowX, pictureY * scale - windowY};
}

int zoomedLength(int pictureLength, ZoomStep zoom)
{
    if (pictureLength <= 0)
        return 0;
    const std::int64_t length = std::int64_t(pictureLength) * zoom.screen / zoom.picture;
    // At 1:8 a picture 5 pixels long gives 0 by integer division, raised to 1.
    return length < 1 ? 1 : int(length);
}

} // namespace kor
