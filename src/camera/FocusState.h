#pragma once

namespace kor {

// The focus mode of the camera panel: its choices and the state of the loop.
struct FocusState {
    // The stretch of the focus picture, 1..50.
    static constexpr int kMinStretch = 1;
    static constexpr int kMaxStretch = 50;
    int FocusStretch = 14;
    // "Autochange Exposure": the exposure doubles or halves after each frame
    // to keep the star's peak between 32000 and 64000.
    bool AutoChangeExposure = false;
    // "Bin Focus Frame": the frame is read binned 2 x 1 over twice the area.
    bool BinFocusFrame = false;

    // Asks a running loop to end at its next look ("Stop", a click, "Take
    // Photo", the panel opening or closing).
    bool stopRequested = true;
    // A loop is running (it pumps the window's messages between its steps).
    bool running = false;
    // A loop has run while the panel was open, so the main display is rebuilt
    // when the panel is cancelled.
    bool FocusUsed = false;
};

} // namespace kor
