/*
 * Runs the camera's focus mode and the guide-frame read. TakeFocusFrame clears the sensor and
 * times a long exposure itself, clearing repeatedly. It then reads the focus window, binned in one
 * read or unbinned as two fields, arranges the result into ReadoutImage and returns its measure.
 * RunFocusLoop repeats this until StopFocusLoop, an event or an unplugged camera sets
 * stopRequested. After each frame it can double or halve the exposure, which deriveFocusExposure
 * writes back as unit and value. writeFocusPicture then draws the frame as the small bitmap.
 */
#include "camera/FocusMode.h"

#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "camera/Exposure.h"
#include "camera/Rearrange.h"
#include "display/BackgroundLevel.h"
#include "display/DisplayPipeline.h"
#include "display/ScreenStretch.h"
#include "measure/FocusMeasure.h"
#include "messages/Messages.h"
#include "program/Program.h"

#include <algorithm>
#include <array>

namespace kor {

namespace {

constexpr std::size_t kFramePixels = std::size_t(kFocusSide) * kFocusSide; // 16,384
constexpr std::size_t kFocusFieldPixels = kFramePixels / 2;                // one field of the unbinned window
// The smallest lit byte of the picture is looked for in its first 126 rows.
constexpr std::size_t kPictureMinimumSearch = 16128;
// The pause before each frame when the one-second focus delay setting is on.
constexpr std::uint32_t kFocusDelayMs = 1000;
// Exposures from this long on are waited out before a guide frame's read.
constexpr std::int32_t kGuideFrameHostWaitMs = 500;
// Between two clears of a long focus exposure.
constexpr std::uint32_t kClearIntervalMs = 1;
// A peak below 32000 doubles the exposure, 64001 or more halves it, and anything in between keeps
// it.
constexpr std::uint16_t kPeakTooFaint = 32000;
constexpr std::uint16_t kPeakTooBright = 64001;

// Sleeps the remaining time until the clock shows `ms` passed, so a sleep that ends early is
// topped up.
void waitMs(Clock& clock, std::uint32_t ms)
{
    const std::uint32_t start = clock.nowMs();
    for (std::uint32_t elapsed = 0; elapsed < ms; elapsed = elapsedMs(start, clock.nowMs()))
        clock.sleepMs(ms - elapsed);
}

} // namespace

// Example: 't' 5 is 500 ms; 's' and any unit not listed here count whole seconds.
std::int32_t focusExposureMs(char unit, int value)
{
    switch (unit) {
    case 'h': return value * 10;
    case 't': return value * 100;
    case 'q': return value;
    default: return value * 1000;
    }
}

// Minutes, and values of 100 or more, are refused before the loop starts.
bool focusCanStart(const ExposureState& exposure)
{
    return exposure.ExposureUnit != 'm' && exposure.ExposureValue < 100;
}

// Example: 40 ms with a peak of 20000 doubles to 80 ms, stored as 'h' 8. The returned ms is exact,
// while the unit and value are rounded down.
std::int32_t autoChangeFocusExposure(ExposureState& exposure, std::int32_t exposureMs, std::uint16_t peak)
{
    std::int32_t ms = exposureMs;
    if (peak < kPeakTooFaint)
        ms *= 2;
    else if (peak >= kPeakTooBright)
        ms /= 2;
    // Halving 1 ms would leave an exposure of nothing that no later frame
    // could double again.
    ms = std::max(ms, 1);
    deriveFocusExposure(exposure, ms);
    return ms;
}

// Each unit is chosen only above ten of the next smaller one, so a switch keeps two digits: 1000
// ms is 't' 10, 1001 is 's' 1, 150 is 't' 1, 10 is 'q' 10, 120001 is 'm' 2.
void deriveFocusExposure(ExposureState& exposure, std::int32_t ms)
{
    if (ms >= 120001) {
        exposure.ExposureUnit = 'm';
        exposure.ExposureValue = std::int16_t(ms / 60000);
    } else if (ms >= 1001) {
        exposure.ExposureUnit = 's';
        exposure.ExposureValue = std::int16_t(ms / 1000);
    } else if (ms >= 101) {
        exposure.ExposureUnit = 't';
        exposure.ExposureValue = std::int16_t(ms / 100);
    } else if (ms >= 11) {
        exposure.ExposureUnit = 'h';
        exposure.ExposureValue = std::int16_t(ms / 10);
    } else {
        exposure.ExposureUnit = 'q';
        exposure.ExposureValue = std::int16_t(ms);
    }
}

// The latest focus frame, as TakeFocusFrame left it in ReadoutImage.
const std::uint16_t* focusFrame(const Program& program)
{
    return program.workspace.ReadoutImage.data();
}

// Exposes, reads and arranges one focus frame into ReadoutImage, then returns MeasureFocusFwhm's
// value, which RunFocusLoop uses as the peak.
std::uint16_t TakeFocusFrame(Program& program)
{
    CameraLink& camera = program.camera;
    ExposureState& e = program.exposure;
    FocusState& f = e.focus;
    const std::int32_t ms = focusExposureMs(e.ExposureUnit, e.ExposureValue);
    camera.ExposureMs = ms;
    ClearSensor(program);
    // Exposures longer than the camera can time itself.
    if (ms > kLongestCameraTimedExposureMs) {
        // Timed here, with the sensor's readout register kept clear meanwhile;
        // a clear that fails is reported once and not sent again.
        const std::uint32_t start = program.clock.nowMs();
        // No clears are sent without a camera, and the first failed clear ends them for this
        // frame.
        bool clearing = camera.CameraPresent;
        while (elapsedMs(start, program.clock.nowMs()) < std::uint32_t(ms)) {
            if (clearing)
                clearing = SendFirstClearForm(program);
            program.clock.sleepMs(kClearIntervalMs);
        }
    }

    const bool binned = f.BinFocusFrame;
    // Binned takes one read of the window; unbinned takes two field reads, with events let through
    // between them.
    if (binned) {
        ReadFocusWindow(program, e.focusCentreX, e.focusCentreY, true);
    } else {
        camera.ReadField = 1;
        camera.SecondHalf = false;
        ReadFocusWindow(program, e.focusCentreX, e.focusCentreY, false);
        if (program.events.drain()) {
            // Stopped during the first field: the frame shows that field
            // (the other rows keep the previous frame's) and the loop ends.
            f.stopRequested = true;
            // Only the first field's 8,192 pixels are converted.
            ConvertReadout(camera.ReadoutBytes.data(), camera.ReadoutWords.data(), kFocusFieldPixels);
        } else if (camera.CameraPresent) {
            camera.ReadField = 2;
            camera.SecondHalf = true;
            ReadFocusWindow(program, e.focusCentreX, e.focusCentreY, false);
        }
        // The field settings go back to the first field so the next read starts there.
        camera.ReadField = 1;
        camera.SecondHalf = false;
    }
    std::uint16_t* frame = program.workspace.ReadoutImage.data();
    ArrangeFocusFrame(camera.ReadoutWords.data(), camera.ReadoutScratch.data(), frame, binned);
    return MeasureFocusFwhm(program, frame);
}

BitmapResult writeFocusPicture(Program& program)
{
    Workspace& ws = program.workspace;
    // Out-of-range stretch values are clamped rather than refused.
    const int stretch =
        std::clamp(program.exposure.focus.FocusStretch, FocusState::kMinStretch, FocusState::kMaxStretch);
    std::array<std::uint8_t, kFramePixels> bytes;
    const std::uint16_t* frame = focusFrame(program);
    const DisplayFrameMode mode{true, true, stretch};
    if (ws.ScreenStretch) {
        // The screen stretch takes the place of the focus stretch, in plain grey.
        screenStretchToBytes(frame, kFramePixels, bytes.data());
        Palette grey{};
        for (int a = 0; a < 256; ++a)
            grey[std::size_t(a)] = {std::uint8_t(a), std::uint8_t(a), std::uint8_t(a), 0};
        return writeMonoBitmap(program.paths.smallFrameBitmap(), bytes.data(), displayLayout(ws, mode), grey);
    }
    // Keeps the top byte of each 16-bit pixel: 0x1234 becomes 0x12.
    for (std::size_t i = 0; i < kFramePixels; ++i)
        bytes[i] = std::uint8_t(frame[i] >> 8);
    const int lowest = smallestLitByte(bytes.data(), kPictureMinimumSearch);
    applyDisplayStretch(bytes.data(), kFramePixels, lowest, 0, displayStretchCurve(double(stretch)));
    // The background level is measured only with auto contrast or the display stretch on;
    // otherwise it is 0.
    const int level = (ws.AutoContrast || ws.DisplayStretch) ? BackgroundLevelByBand(ws) : 0;
    const Palette palette = displayPalette(ws, true, autoContrastMap(level));
    return writeMonoBitmap(program.paths.smallFrameBitmap(), bytes.data(), displayLayout(ws, mode), palette);
}

void RunFocusLoop(Program& program, FocusPanel& panel)
{
    ExposureState& e = program.exposure;
    FocusState& f = e.focus;
    // A call while the loop already runs, for example from an event handled in drain, returns at
    // once.
    if (f.running || !focusCanStart(e))
        return;
    f.running = true;
    // Events already pending are let through before stopRequested is cleared, so a stop among them
    // does not end the new loop.
    program.events.drain();
    f.FocusUsed = true;
    f.stopRequested = false;
    const bool delay = isSet(program.settings.focusDelayOneSecond);
    while (!f.stopRequested) {
        // "Stop" and "Take Photo" are acted on while the messages go through.
        if (program.events.drain() || f.stopRequested) {
            f.stopRequested = true;
            break;
        }
        program.messages.beep();
        // Stop is checked both before and after this delay, so a click during it skips the frame.
        if (delay)
            waitMs(program.clock, kFocusDelayMs);
        if (program.events.drain() || f.stopRequested) {
            f.stopRequested = true;
            break;
        }
        panel.showWaitCursor(true);
        const std::uint16_t peak = TakeFocusFrame(program);
        panel.showWaitCursor(false);
        // The link clears CameraPresent when the camera is gone.
        if (!program.camera.CameraPresent) {
            // Unplugged: every further frame would only fail again.
            f.stopRequested = true;
            break;
        }
        // The new exposure takes effect on the next frame, and the panel is told so it shows the
        // new unit and value.
        if (f.AutoChangeExposure) {
            const std::int32_t ms = focusExposureMs(e.ExposureUnit, e.ExposureValue);
            program.camera.ExposureMs = autoChangeFocusExposure(e, ms, peak);
            panel.exposureChanged();
        }
        panel.RefreshPanel();
        const BitmapResult written = writeFocusPicture(program);
        // A failed bitmap is reported, and the loop still goes on.
        if (written != BitmapResult::Ok)
            ShowMessage(program.messages, bitmapFailureMessage(written));
        panel.invalidatePanel();
    }
    // Events that came during the last frame go through while `running` still blocks a new loop.
    program.events.drain();
    f.running = false;
}

// Only sets the flag; the loop sees it before the next beep or after the current frame.
void StopFocusLoop(Program& program)
{
    program.exposure.focus.stopRequested = true;
}

// A guide frame reads the focus window at the focus centre and returns ReadFocusWindow's result.
bool TakeGuideFrame(Program& program, bool binned)
{
    const ExposureState& e = program.exposure;
    const std::int32_t ms = focusExposureMs(e.ExposureUnit, e.ExposureValue);
    program.camera.ExposureMs = ms;
    ClearSensor(program);
    // Shorter exposures are read at once, with no wait here.
    if (ms >= kGuideFrameHostWaitMs)
        waitMs(program.clock, std::uint32_t(ms));
    return ReadFocusWindow(program, e.focusCentreX, e.focusCentreY, binned);
}

} // namespace kor
