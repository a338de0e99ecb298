#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace kor {

class Program;

// Clicks and pointer moves on the main picture, and the picking commands that
// have no window of their own (guide star, focus frame, sub-frame).
//
// Positions handed in are picture positions: the client position plus the
// scroll offset, in displayed pixels. With the halved display ("Bin Display")
// an image pixel is twice a picture pixel.

enum class PickButton { Left, Right };

// A rectangle in picture pixels, edges inclusive.
struct PickRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PickRect&) const = default;
};

struct PickPoint {
    int x = 0, y = 0;
    bool operator==(const PickPoint&) const = default;
};

// What the view draws over the picture for the picking modes.
struct PickingState {
    std::optional<PickRect> rubberBand;                       // sub-frame pick, red
    std::optional<std::pair<PickRect, PickRect>> focusFrames; // focus-frame pick: inner, outer
    std::optional<PickPoint> guideStarMark;                   // the picked guide star, picture pixels
};

// What the window lends the dispatcher.
struct PickingView {
    // The scroll offset, for the messages that report it.
    PickPoint scroll;
    // Moves the screen pointer by this many picture pixels (snapping).
    std::function<void(int dx, int dy)> movePointer;
    // Repaints the picture with its marks.
    std::function<void()> redraw;
};

inline constexpr int kDefaultFocusOriginX = 1886, kDefaultFocusOriginY = 1244;
inline constexpr int kDefaultSubFrameCentreX = 1950, kDefaultSubFrameCentreY = 1308;

// A button released over the picture: serves the active mode (row profile,
// merge marks, guide-star, focus-frame and sub-frame picks, photometry).
void PickingRelease(Program& program, PickingState& state, int x, int y, PickButton button, const PickingView& view);
// The pointer moved over the picture: the values and photometry read-outs and
// the rectangles of the sub-frame and focus-frame picks.
void PickingMove(Program& program, PickingState& state, int x, int y, const PickingView& view);

// "Pic&k Guide Star": refused with message 33 on the picture fitted to the
// window; otherwise toggles the pick. Switching it on snaps the next click and
// takes the box size from "Radius of Guide Star Mask". True when it was toggled.
bool PickGuideStarCommand(Program& program);
// "Focus Frame Centre": toggles the focus-frame pick.
void FocusFrameCentreCommand(Program& program, PickingState& state);
// "Default Focus Frame Centre": the frame back at 1886, 1244.
void DefaultFocusFrameCentreCommand(Program& program);
// "Pick Sub-Frame".
void PickSubFrameCommand(Program& program);
// "Default Sub-Frame Centre": 1950, 1308.
void DefaultSubFrameCentreCommand(Program& program);

// The focus frame origin (full-resolution pixels) for a frame centred on the
// full-resolution pixel (x, y), kept far enough from the edges that the frame
// stays on the sensor whether it is read binned or not.
PickPoint focusOriginForCentre(int x, int y);
// The inner (frame read at full resolution) and outer (frame read binned)
// rectangles of a focus frame at `origin`, in picture pixels.
std::pair<PickRect, PickRect> focusFrameRects(const Program& program, PickPoint origin);

} // namespace kor
