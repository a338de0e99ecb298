/*
 * Tests mapping a window position to a picture pixel and an image pixel through ViewGeometry. One
 * table covers each zoom, scrolling, a halved display and fit-to-window, and a second test
 * round-trips every step of kZoomSteps. Image coordinates are picture coordinates times the
 * display factor.
 */
#include "display/ViewMapping.h"

#include <gtest/gtest.h>

namespace kor {
namespace {

// Shared geometry: a 3900 x 2616 image shown divided by factor in a 1000 x 700 window. Scroll is
// in zoomed pixels: at 2:1, (200 + 1) / 2 = 100.
ViewGeometry view(ZoomStep zoom, int scrollX = 0, int scrollY = 0, int factor = 1)
{
    ViewGeometry g;
    g.pictureWidth = 3900 / factor;
    g.pictureHeight = 2616 / factor;
    g.viewWidth = 1000;
    g.viewHeight = 700;
    g.scrollX = scrollX;
    g.scrollY = scrollY;
    g.zoom = zoom;
    g.displayFactor = factor;
    return g;
}

// The expected ViewPosition holds picture x and y, image x and y, then whether the point is on the
// picture.
struct MappingCase {
    const char* name;
    ViewGeometry geometry;
    int windowX, windowY;
    ViewPosition expected;
};

// Window position to picture and image pixel at every zoom, scrolled, halved
// and fitted, including the pixels just off the picture's edges.
TEST(ViewMapping, WindowPositionsToImagePixels)
{
    // A 1300 x 872 window fits the picture at a third, so window 650 maps to 1950. Halved, 650 x
    // 1.5 = 975 is the picture position and 975 x 2 = 1950 the image position.
    ViewGeometry fitted = view({1, 1});
    fitted.fitToWindow = true;
    fitted.viewWidth = 1300;
    fitted.viewHeight = 872;
    ViewGeometry fittedHalved = fitted;
    fittedHalved.pictureWidth = 1950;
    fittedHalved.pictureHeight = 1308;
    fittedHalved.displayFactor = 2;
    // The edge rows land one past the picture and are flagged off it: (6800 + 1000) / 2 = 3900
    // across, and 327 x 8 = 2616 down.
    const MappingCase cases[] = {
        {"1:1", view({1, 1}), 10, 20, {10, 20, 10, 20, true}},
        {"1:1 scrolled", view({1, 1}, 100, 50), 10, 20, {110, 70, 110, 70, true}},
        {"2:1", view({2, 1}), 21, 41, {10, 20, 10, 20, true}},
        {"2:1 scrolled", view({2, 1}, 200, 100), 1, 1, {100, 50, 100, 50, true}},
        {"4:1 within one pixel", view({4, 1}), 3, 3, {0, 0, 0, 0, true}},
        {"4:1 next pixel", view({4, 1}, 8, 0), 4, 4, {3, 1, 3, 1, true}},
        {"1:2", view({1, 2}), 10, 20, {20, 40, 20, 40, true}},
        {"1:8 scrolled", view({1, 8}, 10, 0), 5, 5, {120, 40, 120, 40, true}},
        {"1:1 halved display", view({1, 1}, 0, 0, 2), 10, 20, {10, 20, 20, 40, true}},
        {"2:1 halved display", view({2, 1}, 100, 0, 2), 21, 41, {60, 20, 120, 40, true}},
        {"1:4 halved display", view({1, 4}, 0, 0, 2), 100, 100, {400, 400, 800, 800, true}},
        {"fitted", fitted, 650, 436, {1950, 1308, 1950, 1308, true}},
        {"fitted, halved display", fittedHalved, 650, 436, {975, 654, 1950, 1308, true}},
        {"left of the picture at 2:1", view({2, 1}), -1, -1, {-1, -1, -1, -1, false}},
        {"right edge, last pixel", view({1, 1}, 2900, 0), 999, 0, {3899, 0, 3899, 0, true}},
        {"right edge, one beyond", view({2, 1}, 6800, 0), 1000, 0, {3900, 0, 3900, 0, false}},
        {"below at 1:8", view({1, 8}), 0, 327, {0, 2616, 0, 2616, false}},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mapWindowToImage(c.geometry, c.windowX, c.windowY), c.expected);
    }
}

// Every zoom step: a mark drawn at a picture pixel's window position is read
// back as that pixel, and zooming around a point keeps it under the pointer.
TEST(ViewMapping, MarksAndZoomAnchorsRoundTrip)
{
    for (std::size_t step = 0; step < kZoomSteps.size(); ++step) {
        SCOPED_TRACE(step);
        const ZoomStep z = kZoomSteps[step];
        const ViewGeometry g = view(z, 40, 30);
        // Both points are multiples of 8, so they land on a drawn pixel at every zoom down to 1:8.
        for (const auto& [px, py] : {std::pair{400, 304}, std::pair{1232, 984}}) { // on every step's grid
            const WindowPoint w = mapPictureToWindow(g, px, py);
            const ViewPosition back = mapWindowToImage(g, int(w.x), int(w.y));
            EXPECT_EQ(back.pictureX, px);
            EXPECT_EQ(back.pictureY, py);
        }
        // The anchor is half a pixel inside 3000, 2000; after scrolling, window point 300, 200
        // must still map to that pixel.
        const WindowPoint scroll = scrollKeeping(z, 3000.5, 2000.5, 300, 200);
        const ViewGeometry anchored = view(z, int(scroll.x), int(scroll.y));
        const ViewPosition under = mapWindowToImage(anchored, 300, 200);
        EXPECT_EQ(under.pictureX, 3000);
        EXPECT_EQ(under.pictureY, 2000);
    }
    // 3900 / 8 = 487.5 truncates to 487, yet 3 at 1:8 gives 1, not 0.
    EXPECT_EQ(zoomedLength(3900, {1, 8}), 487);
    EXPECT_EQ(zoomedLength(3, {1, 8}), 1);
    EXPECT_EQ(zoomedLength(0, {4, 1}), 0);
    EXPECT_EQ(zoomedLength(3900, {4, 1}), 15600);
}

} // namespace
} // namespace kor
