#pragma once

#include "files/BitmapFile.h"

#include <cstdint>

namespace kor {

class Program;
struct ExposureState;

// Focus mode repeats short exposures of a 128 x 128 window of the sensor
// around the focus frame origin and shows each as a picture in the camera
// panel, with its brightest pixel ("Max Value") and the star's width
// ("FWHM"), so that the user can turn the focuser until the peak is highest.
//
// The loop runs nested in the panel's message handling: between frames it
// lets the window's messages through, so the panel's own buttons work while
// it runs; a click or key press ends it. Each frame is read into the first
// 16,384 values of ReadoutImage (rows of 128), so the image in CurrentImage
// is never touched by focusing.

// What the loop needs from the panel it runs in.
class FocusPanel {
public:
    // Refreshes every control ("Max Value", "FWHM", the exposure, and the
    // cooler exchange when the camera has a cooler).
    virtual bool RefreshPanel() = 0;
    // Repaints the panel, so that the new focus picture is drawn.
    virtual void invalidatePanel() = 0;
    virtual void showWaitCursor(bool on) = 0;
    // The loop changed the exposure unit and value ("Autochange Exposure"):
    // the panel shows them in place of what was typed.
    virtual void exposureChanged() = 0;

protected:
    ~FocusPanel() = default;
};

// The exposure of a focus frame in ms: hundredths x 10, tenths x 100,
// thousandths x 1, anything else x 1000.
std::int32_t focusExposureMs(char unit, int value);

// "Start" runs only for exposures under 100 of a unit shorter than minutes.
bool focusCanStart(const ExposureState& exposure);

// "Autochange Exposure" after a frame with this peak: the exposure doubles
// below 32000 and halves (toward zero) from 64001; the unit and value are
// then derived again from the milliseconds. Returns the new milliseconds.
std::int32_t autoChangeFocusExposure(ExposureState& exposure, std::int32_t exposureMs, std::uint16_t peak);

// Sets the unit and value from milliseconds: 120001 on minutes, 1001 on
// seconds, 101 on tenths, 11 on hundredths, else thousandths (each truncated).
void deriveFocusExposure(ExposureState& exposure, std::int32_t exposureMs);

// The frame the loop last read: 128 x 128 values at the start of ReadoutImage.
const std::uint16_t* focusFrame(const Program& program);

// One focus frame: clear, expose (camera-timed up to 1000 ms, else timed here
// while the sensor is kept clear), read the window binned or in two fields,
// arrange it and measure it. A stop request while the first of two fields
// comes in skips the second field and asks the loop to end. Returns the peak.
std::uint16_t TakeFocusFrame(Program& program);

// The 8-bit picture of the focus frame, stretched with the panel's focus
// stretch, written as the small-frame bitmap the panel draws.
BitmapResult writeFocusPicture(Program& program);

// "Start": the loop until "Stop", a click or key press, or the camera going
// away. Does nothing when focusCanStart says no or a loop already runs.
void RunFocusLoop(Program& program, FocusPanel& panel);

// "Stop" (also "Take Photo" and the panel closing): a running loop ends after
// its current step.
void StopFocusLoop(Program& program);

// The window exposure of main-camera guiding: clear, wait out exposures of
// 500 ms or more, then one focus-window read with the ReadField and
// SecondHalf the caller has set (binned over twice the area when asked).
// Rearranging and measuring are the caller's. False when a transfer failed.
bool TakeGuideFrame(Program& program, bool binned = false);

} // namespace kor
