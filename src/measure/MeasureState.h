#pragma once

#include <cstdint>
#include <functional>

namespace kor {

// A star position found by the centroid routine: whole pixels and tenths.
struct StarCentre {
    int x = 0, y = 0;
    int tenthsX = 0, tenthsY = 0;
};

// What the measuring, picking and analysis features hold for the run: the
// modes that decide what a click on the picture means, the centroid's result
// slots, the picked positions and which analysis windows are open.
struct MeasureState {
    // Centroid results: the main slot (picking, photometry, merging, focus
    // frame, main-camera guiding) and the guider slot (guider camera).
    StarCentre mainSlot, guiderSlot;
    // The box half-size every centroid request uses ("Radius of Guide Star
    // Mask" for guiding and picking, the aperture for photometry).
    int starBoxHalfSize = 7;
    // Geometry switches the centroid routine looks at, in this order.
    bool mainGuidingActive = false; // main-camera guiding or its training: 128 x 128
    bool focusFrameActive = false;  // a focus frame is being measured: 128 x 128
    bool guiderStarMode = false;    // the star is on the guider image: 500 x 290

    // Picking modes.
    bool pickGuideStarMode = false;
    bool focusFramePickMode = false;
    bool subFramePickMode = false;
    bool snapPending = false;
    int pickedStarX = 0, pickedStarY = 0;
    // Sub-frame centre in full-resolution pixels.
    int subFrameCentreX = 1950, subFrameCentreY = 1308;

    // Windows that take clicks or pointer moves on the picture.
    bool photometryMode = false;
    bool mergeMode = false;
    bool rowPlotMode = false;
    bool valuesOpen = false;
    bool histogramOpen = false;
    bool plot3dOpen = false;

    // Placing the focus frame around a picked star keeps the main slot as it
    // was (guiding puts it back when it ends) and the star's position inside
    // the frame, the reference the guiding measures against.
    StarCentre mainSlotBeforeFocusFrame;
    int focusFrameStarX = 0, focusFrameStarY = 0;

    // The focus figures of the last focus frame.
    std::uint16_t FocusFwhm = 0;
    std::uint16_t FocusMaxValue = 0;

    // Hooks the modeless windows install while they are open, so the click
    // dispatcher can hand them their clicks and pointer moves (image pixels
    // after the display factor, as each window's own rule says).
    std::function<void(int x, int y)> rowPlotClick;
    std::function<void(int x, int y, bool snap)> mergeClick;
    std::function<void(int x, int y, bool snap)> photometryClick;
    std::function<void(int x, int y)> valuesMove;
    std::function<void(int x, int y)> photometryMove;
};

} // namespace kor
