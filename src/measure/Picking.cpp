/*
 * Turns mouse releases and moves over the picture into picking actions chosen by the mode flags in
 * program.measure: photometry and merge clicks, the row profile, and the guide-star, focus-frame
 * and sub-frame picks. Coordinates arrive in picture pixels; times the display factor they are
 * image pixels, and image pixels times the bin factor are full-resolution sensor pixels. The
 * commands switch the modes; PickingState holds the overlays the view draws, and PickingView
 * supplies the redraw and pointer-move callbacks.
 */
#include "measure/Picking.h"

#include "measure/Centroid.h"
#include "messages/Messages.h"
#include "program/Program.h"

#include <algorithm>
#include <cstdio>

namespace kor {

namespace {

constexpr int kFocusFrameSide = 128; // full-resolution pixels
// A binned focus frame covers 256 x 256 sensor pixels from 64 before the origin.
constexpr int kBinnedFocusLead = 64;
constexpr int kBinnedFocusSide = 256;

// Converts picture pixels to image pixels: 2 when the display bins, else 1.
int displayFactor(const Workspace& ws)
{
    return ws.BinDisplay ? 2 : 1;
}

// Converts image pixels to full-resolution pixels: 2 in binned mode, else 1.
int binFactor(const Workspace& ws)
{
    return ws.BinnedMode ? 2 : 1;
}

void showPosition(Program& program, int x, int y)
{
    char text[64];
    std::snprintf(text, sizeof text, "x position = %5d\ny position = %5d", x, y);
    ShowMessage(program.messages, kMsgOwnText, text);
}

// Sub-frame pick: the rubber band's half sizes and the clamps are the sub-frame
// size over `divisor`, and a picture pixel is `scale` full-resolution pixels.
struct SubFrameGeometry {
    int divisor, scale;
};

// With binned mode and a binned display, scale is 4 and divisor is 8, so an 800-pixel-wide
// sub-frame has a half width of 100 picture pixels.
SubFrameGeometry subFrameGeometry(const Workspace& ws)
{
    const int scale = binFactor(ws) * displayFactor(ws);
    return {2 * scale, scale};
}

// Rounded to the nearest picture pixel, halves upward.
int toPicture(int fullResolution, int d)
{
    return (fullResolution + d / 2) / d;
}

void pickFocusFrame(Program& program, PickingState& state, int imageX, int imageY, const PickingView& view)
{
    Workspace& ws = program.workspace;
    program.measure.focusFramePickMode = false;
    // The frame is centred on the accepted click, in sensor pixels.
    const int a = binFactor(ws);
    // Converts image pixels to sensor pixels; the origin lies half a frame before the click,
    // clamped to the sensor.
    const PickPoint origin = focusOriginForCentre(imageX * a, imageY * a);
    program.exposure.focusCentreX = program.exposure.focusHomeX = origin.x;
    program.exposure.focusCentreY = program.exposure.focusHomeY = origin.y;
    state.focusFrames.reset();
    if (view.redraw)
        view.redraw();
    char text[128];
    // Reports the frame's centre, which is the origin plus 64, together with the view's scroll
    // position.
    std::snprintf(text, sizeof text, "x position = %5d\ny position = %5d\nleft = %5d\ntop = %5d",
                  origin.x + kFocusFrameSide / 2, origin.y + kFocusFrameSide / 2, view.scroll.x, view.scroll.y);
    ShowMessage(program.messages, kMsgOwnText, text);
}

void pickSubFrame(Program& program, PickingState& state, int x, int y, const PickingView& view)
{
    const Workspace& ws = program.workspace;
    const ExposureState& e = program.exposure;
    const int f = displayFactor(ws);
    const int W = ws.ImageWidth, H = ws.ImageHeight;
    const auto& band = state.rubberBand;
    // Without a rubber band, or with a band whose left or top is below 2 or whose right or bottom
    // passes the picture's last pixel, the click is ignored and the pick stays on.
    if (!band || band->left < 2 || band->right > W / f - 1 || band->top < 2 || band->bottom > H / f - 1)
        return;
    const SubFrameGeometry g = subFrameGeometry(ws);
    // The upper bounds first, so that on a picture too small for the frame
    // the lower bound wins and the centre stays positive.
    x = std::min(x, W / f - (e.SubFrameWidth + 2) / g.divisor);
    // Unbinned, with no display binning and a 400-wide sub-frame, x ends between 202 and
    // ImageWidth - 201.
    x = std::max(x, (e.SubFrameWidth + 4) / g.divisor);
    y = std::min(y, H / f - (e.SubFrameHeight + 2) / g.divisor);
    y = std::max(y, (e.SubFrameHeight + 2) / g.divisor);
    MeasureState& m = program.measure;
    m.subFramePickMode = false;
    // Picture pixels times scale give the centre in full-resolution pixels.
    m.subFrameCentreX = x * g.scale;
    m.subFrameCentreY = y * g.scale;
    state.rubberBand.reset();
    if (view.redraw)
        view.redraw();
    showPosition(program, m.subFrameCentreX, m.subFrameCentreY);
}

} // namespace

PickPoint focusOriginForCentre(int x, int y)
{
    // The lower bound 64 and the upper bound side - 192 keep the 256-pixel binned square, which
    // starts 64 before the origin, on the sensor. A centre at 100 gives 36, which is raised to 64.
    auto origin = [](int centre, int sensorSide) {
        return std::clamp(centre - kFocusFrameSide / 2, kBinnedFocusLead,
                          sensorSide - kBinnedFocusSide + kBinnedFocusLead);
    };
    return {origin(x, kFullWidth), origin(y, kFullHeight)};
}

std::pair<PickRect, PickRect> focusFrameRects(const Program& program, PickPoint origin)
{
    const Workspace& ws = program.workspace;
    const int d = binFactor(ws) * displayFactor(ws);
    // Each corner rounds to the nearest picture pixel: origin (1000, 800) with d = 2 gives (500,
    // 400, 564, 464) for the frame and (468, 368, 596, 496) for the binned square.
    auto rect = [d](int left, int top, int side) {
        return PickRect{toPicture(left, d), toPicture(top, d), toPicture(left + side, d), toPicture(top + side, d)};
    };
    return {rect(origin.x, origin.y, kFocusFrameSide),
            rect(origin.x - kBinnedFocusLead, origin.y - kBinnedFocusLead, kBinnedFocusSide)};
}

void PickingRelease(Program& program, PickingState& state, int x, int y, PickButton button, const PickingView& view)
{
    MeasureState& m = program.measure;
    // The right button only arms the snap, then goes on as an ordinary click.
    if (button == PickButton::Right) {
        // The right button snaps a photometry target onto its star; nothing else uses it.
        if (!m.photometryMode)
            return;
        m.snapPending = true;
    }
    // With none of these modes on, the release does nothing.
    if (!m.photometryMode && !m.rowPlotMode && !m.mergeMode && !m.pickGuideStarMode && !m.focusFramePickMode &&
        !m.subFramePickMode)
        return;

    const int f = displayFactor(program.workspace);
    int imageX = x * f, imageY = y * f;
    if (!AcceptClick(program, imageX, imageY))
        return;

    // The row profile takes precedence and receives picture pixels, not image pixels.
    if (m.rowPlotMode) {
        if (m.rowPlotClick)
            m.rowPlotClick(x, y);
        return;
    }
    // Only merging is left; it gets image pixels and the snap flag, which stays set afterwards.
    if (!m.photometryMode && !m.pickGuideStarMode && !m.focusFramePickMode && !m.subFramePickMode) {
        if (m.mergeClick)
            m.mergeClick(imageX, imageY, m.snapPending);
        return;
    }

    if (m.snapPending) {
        // The pointer follows the click onto the star, in picture pixels.
        int pointerX = x, pointerY = y;
        // Each call moves the pointer by the difference from where the last call put it, in
        // picture pixels, so several calls add up to the final position.
        SnapToStar(program, imageX, imageY, [&](int nx, int ny) {
            if (view.movePointer)
                view.movePointer(nx / f - pointerX, ny / f - pointerY);
            pointerX = nx / f;
            pointerY = ny / f;
        });
    }

    // The focus-frame pick comes before the guide-star and photometry handling and leaves
    // snapPending as it was.
    if (m.focusFramePickMode) {
        pickFocusFrame(program, state, imageX, imageY, view);
        return;
    }
    if (!m.subFramePickMode) {
        m.snapPending = false;
        if (m.pickGuideStarMode) {
            // The star is the centroid slot: a click without a snap (the pick
            // stays on after its first click) reports the star picked before.
            m.pickedStarX = m.mainSlot.x;
            m.pickedStarY = m.mainSlot.y;
            state.guideStarMark = PickPoint{m.pickedStarX / f, m.pickedStarY / f};
            if (view.redraw)
                view.redraw();
            showPosition(program, m.pickedStarX, m.pickedStarY);
        } else if (m.photometryMode && m.photometryClick) {
            m.photometryClick(imageX, imageY, false);
        }
        return;
    }
    // Only the sub-frame pick is left, and it works in picture pixels.
    pickSubFrame(program, state, x, y, view);
}

void PickingMove(Program& program, PickingState& state, int x, int y, const PickingView& view)
{
    const MeasureState& m = program.measure;
    const Workspace& ws = program.workspace;
    const int f = displayFactor(ws);
    // Every installed hook sees each move: the values window in picture pixels, photometry in
    // image pixels.
    if (m.valuesOpen && m.valuesMove)
        m.valuesMove(x, y);
    if (m.photometryMode && m.photometryMove)
        m.photometryMove(x * f, y * f);
    if (m.subFramePickMode) {
        const SubFrameGeometry g = subFrameGeometry(ws);
        const int halfW = program.exposure.SubFrameWidth / g.divisor;
        const int halfH = program.exposure.SubFrameHeight / g.divisor;
        // The band is centred on the pointer, with its half sizes taken from subFrameGeometry.
        state.rubberBand = PickRect{x - halfW, y - halfH, x + halfW, y + halfH};
        if (view.redraw)
            view.redraw();
    }
    if (m.focusFramePickMode) {
        const int a = binFactor(ws);
        // The pointer is taken as the frame centre in sensor pixels, the same way a release there
        // would place it.
        state.focusFrames = focusFrameRects(program, focusOriginForCentre(x * f * a, y * f * a));
        if (view.redraw)
            view.redraw();
    }
}

bool PickGuideStarCommand(Program& program)
{
    // Refused while the picture is fitted to the window; the mode then stays as it was.
    if (program.workspace.FitToWindow) {
        ShowMessage(program.messages, kMsgCannotPickStar);
        return false;
    }
    MeasureState& m = program.measure;
    // Each call flips the mode. Switching it on arms a snap and sets the centroid box to the
    // guide-star mask radius; switching it off leaves the box size as it is.
    m.pickGuideStarMode = !m.pickGuideStarMode;
    if (m.pickGuideStarMode) {
        m.snapPending = true;
        m.starBoxHalfSize = program.settings.guideStarMaskRadius;
    }
    return true;
}

void FocusFrameCentreCommand(Program& program, PickingState& state)
{
    MeasureState& m = program.measure;
    m.focusFramePickMode = !m.focusFramePickMode;
    // A focus-frame pick places the frame without snapping to a star.
    m.snapPending = false;
    // Until the pointer moves the rectangles show where the frame is now.
    if (m.focusFramePickMode)
        state.focusFrames = focusFrameRects(program, {program.exposure.focusCentreX, program.exposure.focusCentreY});
    else
        state.focusFrames.reset();
}

void DefaultFocusFrameCentreCommand(Program& program)
{
    program.exposure.focusCentreX = program.exposure.focusHomeX = kDefaultFocusOriginX;
    program.exposure.focusCentreY = program.exposure.focusHomeY = kDefaultFocusOriginY;
}

void PickSubFrameCommand(Program& program)
{
    // Unlike the toggling pick commands, this one only switches the mode on.
    program.measure.subFramePickMode = true;
    program.measure.snapPending = false;
}

void DefaultSubFrameCentreCommand(Program& program)
{
    program.measure.subFrameCentreX = kDefaultSubFrameCentreX;
    program.measure.subFrameCentreY = kDefaultSubFrameCentreY;
}

} // namespace kor
