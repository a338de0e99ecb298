#pragma once

#include <array>

namespace kor {

// How many screen pixels show how many picture pixels: 1:8 up to 4:1.
struct ZoomStep {
    int screen = 1;  // screen pixels ...
    int picture = 1; // ... per this many picture pixels
    bool operator==(const ZoomStep&) const = default;
};

inline constexpr std::array<ZoomStep, 6> kZoomSteps = {{{1, 8}, {1, 4}, {1, 2}, {1, 1}, {2, 1}, {4, 1}}};
// "Actual Size": one screen pixel per picture pixel.
inline constexpr int kActualSizeStep = 3;

// Where the picture sits in the window. The picture is the display bitmap;
// with the halved display ("Bin High Res Display") each of its pixels stands
// for `displayFactor` image pixels across and down.
struct ViewGeometry {
    int pictureWidth = 0, pictureHeight = 0;
    int viewWidth = 0, viewHeight = 0;
    // The scroll position, in screen pixels of the zoomed picture.
    int scrollX = 0, scrollY = 0;
    ZoomStep zoom{};
    // The whole picture stretched over the whole view (zoom and scroll unused).
    bool fitToWindow = false;
    int displayFactor = 1;
};

// A window position as the picture and the image see it.
struct ViewPosition {
    int pictureX = 0, pictureY = 0; // display bitmap pixel
    int imageX = 0, imageY = 0;     // workspace image pixel
    bool onPicture = false;         // inside the picture
    bool operator==(const ViewPosition&) const = default;
};

// The one conversion from a position in the window (client pixels, the view's
// top-left corner is 0, 0) to the picture and image pixel under it, at every
// zoom, fitted or not, halved display or not. Positions beside the picture map
// beyond its edges (onPicture false), so a caller can still clamp them.
ViewPosition mapWindowToImage(const ViewGeometry& g, int windowX, int windowY);

// The window position of the top-left corner of picture pixel (x, y): where
// the marks drawn over the picture go.
struct WindowPoint {
    double x = 0, y = 0;
};
WindowPoint mapPictureToWindow(const ViewGeometry& g, double pictureX, double pictureY);

// The scroll position that keeps picture point (pictureX, pictureY) under
// window point (windowX, windowY) after zooming to `zoom`, for zooming around
// the pointer. Not limited to the scroll ranges; the caller clamps.
WindowPoint scrollKeeping(ZoomStep zoom, double pictureX, double pictureY, int windowX, int windowY);

// The zoomed picture's size in screen pixels (at least 1 for a picture that has pixels).
int zoomedLength(int pictureLength, ZoomStep zoom);

} // namespace kor
