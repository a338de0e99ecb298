#include "camera/Exposure.h"

#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "camera/FilterWheel.h"
#include "camera/Rearrange.h"
#include "files/FitsFile.h"
#include "guiding/Guiding.h"
#include "messages/Messages.h"
#include "processing/Calibration.h"
#include "program/Program.h"
#include "settings/SettingsFile.h"

#include <algorithm>
#include <optional>
#include <string>

namespace kor {

namespace {

// How often the waits let events through.
constexpr std::uint32_t kPollIntervalMs = 10;
constexpr std::uint32_t kKeepAliveLeadMs = 4000;
constexpr std::uint32_t kKeepAliveIntervalMs = 500;
constexpr int kDelaySeconds = 10;
constexpr int kPauseSteps = 16;
constexpr double kPixelSizeMm = 0.0078;
constexpr const char* kCameraLostText =
    "The camera was disconnected during the exposure: the exposure has ended and no picture was read. "
    "Connect the camera again and take the picture anew";

std::time_t calendarNow(Program& program)
{
    const ExposureState& e = program.exposure;
    return e.calendarNow ? e.calendarNow() : std::time(nullptr);
}

std::string leftCaption(const char* what, int count)
{
    return std::string(what) + " (Left - " + std::to_string(count) + ")";
}

// Waits `ms` while letting events through; true when a stop was requested.
bool waitWithEvents(Program& program, std::uint32_t ms)
{
    const std::uint32_t start = program.clock.nowMs();
    while (elapsedMs(start, program.clock.nowMs()) < ms) {
        if (program.events.drain()) {
            program.messages.beep();
            return true;
        }
        program.clock.sleepMs(std::min(kPollIntervalMs, ms - elapsedMs(start, program.clock.nowMs())));
    }
    return false;
}

// Waits without letting events through, as a short unit's exposure does.
void waitTight(Clock& clock, std::uint32_t ms)
{
    const std::uint32_t start = clock.nowMs();
    while (elapsedMs(start, clock.nowMs()) < ms)
        clock.sleepMs(std::min(kPollIntervalMs, ms - elapsedMs(start, clock.nowMs())));
}

// Whether the camera vanished (unplugged) during the frame. The link has
// reported the transfer that found it gone and closed it; the engine sends it
// nothing more: the frame is not read, the series ends, and the user is told
// once in plain words.
bool cameraLost(Program& program)
{
    if (program.camera.CameraPresent)
        return false;
    ExposureState& e = program.exposure;
    if (!e.AbortFrame) {
        e.AbortFrame = true;
        e.ExposureCount = 1;
        e.ContinuousRun = false;
        ShowMessage(program.messages, kMsgOwnText, kCameraLostText);
    }
    return true;
}

// The host-timed exposure: progress steps, the stop request and, in the last
// four seconds of a long one, the keep-alive clears.
void timeExposure(Program& program, std::uint32_t ms, int steps, int& position)
{
    ExposureState& e = program.exposure;
    Clock& clock = program.clock;
    const std::uint32_t start = clock.nowMs();
    const std::uint32_t stepMs = ms / std::uint32_t(steps);
    std::uint32_t nextStep = stepMs;
    std::uint32_t keepAlive = ms > 5000 ? ms - kKeepAliveLeadMs : ms;
    program.progress.offerStop();
    for (std::uint32_t elapsed = 0; elapsed < ms; elapsed = elapsedMs(start, clock.nowMs())) {
        program.progress.setTime(elapsed, ms);
        // An autoguided exposure, or guider guiding already running, guides in
        // this wait; a lost star ends the exposure early and the frame is read.
        if ((e.autoguided || program.guider.guidingActive) && e.guidingStep && e.guidingStep(program))
            break;
        if (elapsed >= nextStep) {
            position += ProgressReporter::kProgressRange / steps;
            program.progress.setPosition(position);
            nextStep += stepMs;
        }
        if (PollCancel(program, CancelPhase::DuringExposure))
            break;
        if (elapsed >= keepAlive) {
            SendFirstClearForm(program);
            if (cameraLost(program))
                break;
            keepAlive += kKeepAliveIntervalMs;
        }
        clock.sleepMs(std::min(kPollIntervalMs, ms - elapsed));
    }
}

// The reads of one frame in `mode` and its rearrangement into CurrentImage.
// False when a transfer failed (the link has reported it).
bool readOut(Program& program, int mode)
{
    CameraLink& camera = program.camera;
    auto twoFields = [&](bool (*read)(Program&)) {
        camera.ReadField = 1;
        camera.SecondHalf = false;
        const bool first = read(program);
        if (!camera.CameraPresent)
            return false; // unplugged during the first field: nothing to ask the second of
        program.progress.setPosition(128);
        camera.ReadField = 2;
        camera.SecondHalf = true;
        const bool second = read(program);
        camera.SecondHalf = false;
        camera.ReadField = 1;
        return first && second;
    };
    bool whole = false;
    switch (mode) {
    case 1: whole = twoFields(ReadFullField); break;
    case 2: whole = twoFields(ReadColourBinnedField); break;
    case 3: whole = ReadMonoBinned2(program); break;
    default: whole = ReadMonoBinned4(program); break;
    }
    // Whatever the buffers hold is arranged, so the picture shows what arrived.
    ArrangeReadout(program, mode);
    // The few edge pixels no readout reaches would show as black lines (and
    // turn bright under a flat that has them black too).
    FillUndeliveredPixels(program.workspace.CurrentImage.data(), mode);
    return whole;
}

// The automatic steps that were applied to a frame just read.
struct Calibrated {
    bool dark = false, flat = false;
};

// A new frame's history: the automatic steps it went through, and only those.
void writeCalibrationHistory(Program& program, Calibrated applied)
{
    Workspace& ws = program.workspace;
    ws.ClearHistory();
    if (applied.dark)
        ws.AppendHistory("Dark Frame Subtracted");
    if (applied.flat)
        ws.AppendHistory("Flatfield Applied");
}

// The image on screen becomes the new frame of `mode`: its geometry, mode
// and name. Done when the frame is read, so that a frame stopped before its
// readout leaves the picture on screen as it was.
void adoptNewFrame(Program& program, int mode)
{
    Workspace& ws = program.workspace;
    ws.BinnedMode = mode != 1;
    ws.ModeDigit = char('0' + mode);
    ws.ColourImage = false;
    ws.SetGeometry();
    program.files.currentFileName = kCameraImageName;
}

void finishFrame(Program& program)
{
    ExposureState& e = program.exposure;
    const std::time_t saveTime = calendarNow(program);
    // A later save of this image (auto or quick) is stamped with its exposure.
    FileState& files = program.files;
    files.exposureStart = e.SeriesStartTime;
    files.exposureEnd = saveTime;
    files.fits.exposureSeconds = e.TotalExposureSec;
    program.Redisplay();
    if (e.AutoSave && e.FrameIncomplete)
        ShowMessage(program.messages, kMsgOwnText,
                    "The last frame was not read completely from the camera: it is shown but was not saved, "
                    "and the series has ended");
    else if (e.AutoSave)
        AutoSaveFrame(program, saveTime);
}

// The automatic calibration of a frame just read.
Calibrated calibrate(Program& program)
{
    ExposureState& e = program.exposure;
    Calibrated applied;
    if (e.AutoDark) {
        // The kept dark frame is gone once an undo snapshot has overwritten
        // UndoImage (auto-processing, or a command run during the exposure).
        if (e.DarkLoaded && e.DarkSnapshot != program.workspace.undoSnapshots())
            e.DarkLoaded = false;
        const int result = AutoSubtractDark(program, e.DarkLoaded);
        if (result == kCalibrationOpenFailed)
            ShowMessage(program.messages, kMsgDarkOpenFailed);
        else if (result == kCalibrationWrongKind)
            ShowMessage(program.messages, kMsgDarkNotKor);
        else {
            e.DarkLoaded = true;
            e.DarkSnapshot = program.workspace.undoSnapshots();
            applied.dark = true;
        }
    }
    if (e.AutoFlat) {
        // The flat is read once and kept, but only for the file and geometry it came from.
        if (e.FlatLoaded &&
            (e.FlatLoadedPath != program.files.FlatFieldPath || e.FlatLoadedBinned != program.workspace.BinnedMode))
            e.FlatLoaded = false;
        const int result = AutoApplyFlat(program, e.FlatLoaded);
        if (result == kCalibrationOpenFailed)
            ShowMessage(program.messages, kMsgFlatOpenFailed);
        else if (result == kCalibrationWrongKind)
            ShowMessage(program.messages, kMsgFlatNotKor);
        else if (result == kCalibrationNotFlat)
            // A frame without a flat trailer is not used, now or for later frames.
            ShowMessage(program.messages, kMsgOwnText,
                        "Sorry, chosen Flatfield is not a Flat File: the image is left without flat field");
        else {
            e.FlatLoaded = true;
            e.FlatLoadedPath = program.files.FlatFieldPath;
            e.FlatLoadedBinned = program.workspace.BinnedMode;
            applied.flat = true;
        }
    }
    return applied;
}

// The pause of a continuous run between its frames, in 16 steps.
void pauseBetween(Program& program)
{
    ExposureState& e = program.exposure;
    const std::uint32_t total = std::uint32_t(e.PauseBetween) * (e.PauseInMinutes ? 60000u : 1000u);
    program.progress.begin("Pause between exposures");
    program.progress.offerStop();
    const std::uint32_t start = program.clock.nowMs();
    for (int step = 1; step <= kPauseSteps; ++step) {
        const std::uint32_t until = total / kPauseSteps * std::uint32_t(step);
        bool stopped = false;
        while (!stopped && elapsedMs(start, program.clock.nowMs()) < until) {
            stopped = PollCancel(program, CancelPhase::AfterReadout);
            program.clock.sleepMs(kPollIntervalMs);
        }
        program.progress.setPosition(std::min(step * kPauseSteps, ProgressReporter::kProgressRange));
        if (stopped)
            break;
    }
    program.progress.end();
}

// The seconds of exposure in the image once a frame of `frameSeconds` has
// been read and gone through slew-and-sum with `sumResult` (none: not summed).
// A frame added to the sum adds its time; a frame that replaces the image, or
// a sum that stays as it was, leaves the time of what is shown.
double exposureOfImage(double summedBefore, double frameSeconds, std::optional<int> sumResult)
{
    if (!sumResult || *sumResult == 2)
        return frameSeconds; // the frame as read is the image
    if (*sumResult == 1)
        return summedBefore; // the sum so far became the image again
    return summedBefore + frameSeconds;
}

void exposeFrame(Program& program, int mode, int steps)
{
    ExposureState& e = program.exposure;
    CameraLink& camera = program.camera;
    const std::int32_t ms = camera.ExposureMs;
    const char unit = e.ExposureUnit;

    program.progress.begin(e.ExposureCount > 1 ? leftCaption("EXPOSURE UNDERWAY", e.ExposureCount)
                                               : std::string("EXPOSURE UNDERWAY"));
    int position = 0;
    ClearSensor(program);

    // An autoguided exposure starts its guiding here; when guiding cannot
    // start (reported), the frame is not taken and the run does not go on.
    bool guided = e.autoguided && !program.guider.guidingActive && !cameraLost(program);
    if (guided && !StartGuidedExposure(program)) {
        guided = false;
        e.ContinuousMode = false;
        e.ContinuousRun = false;
        e.AbortFrame = true;
    }
    if (cameraLost(program) || e.AbortFrame) {
        // Nothing to time: the camera went before the exposure began.
    } else if (isShortUnit(unit) || ms == 1000) {
        // Up to 1000 ms the camera times the exposure within its read.
        if (ms > kLongestCameraTimedExposureMs)
            waitTight(program.clock, std::uint32_t(ms));
    } else {
        timeExposure(program, std::uint32_t(ms), steps, position);
    }

    if (guided) {
        EndGuidedExposure(program);
        // A lost star ends the series after this frame, which is kept.
        if (program.guider.guideStarLost) {
            e.ExposureCount = 1;
            e.ContinuousRun = false;
        }
    }

    // A frame stopped before its readout (a click, or the camera gone)
    // changes nothing: the picture on screen, its history and its exposure
    // time stay as they were.
    const bool frameRead = !e.AbortFrame;
    if (frameRead) {
        program.progress.begin(e.ExposureCount < 2 ? std::string("READING Varn CAMERA") + readoutNote(mode)
                                                   : leftCaption("READING Varn CAMERA", e.ExposureCount));
        program.progress.setPosition(position);
        program.progress.setPosition(20);
        adoptNewFrame(program, mode);
        e.FrameIncomplete = !readOut(program, mode);
        if (e.FrameIncomplete) {
            // A camera that has gone or stopped answering would fail every
            // later frame too: end the series after this one.
            e.ExposureCount = 1;
            e.ContinuousRun = false;
        }
        PollCancel(program, CancelPhase::AfterReadout);
        const Calibrated applied = calibrate(program);
        writeCalibrationHistory(program, applied);
        std::optional<int> sumResult;
        if (e.SeriesLength > 1 && !e.ContinuousRun && e.slewAndSum) {
            sumResult = e.slewAndSum(program, e.AlternativeSlew);
            if (*sumResult == 1 || *sumResult == 2) {
                e.ExposureCount = 1;
                ShowMessage(program.messages, *sumResult == 1 ? kMsgGuideStarLost : kMsgNoSuitableGuideStar);
            }
        }
        // Frames are summed only by slew-and-sum: without it each frame
        // replaces the last, and the image holds one frame's time.
        e.TotalExposureSec = exposureOfImage(e.TotalExposureSec, ms * 0.001, sumResult);
    }
    program.progress.end();

    --e.ExposureCount;
    // Multiple exposures bound a continuous run.
    if (e.SeriesLength > 1 && e.ContinuousRun && e.ExposureCount <= 0)
        e.ContinuousRun = false;

    if (!frameRead)
        return;
    if (e.AutoProcess && e.autoProcess)
        e.autoProcess(program);
    if (e.ContinuousRun) {
        finishFrame(program);
        e.SeriesFinished = true;
        if (WaitSeconds(program, 2)) {
            e.ExposureCount = 0;
            e.ContinuousRun = false;
        }
        if (e.PauseBetween > 0)
            pauseBetween(program);
    }
    program.Redisplay();
}

} // namespace

std::int32_t exposureMsFor(char unit, int value)
{
    switch (unit) {
    case 'q': return value;
    case 'h': return value * 10;
    case 't': return value * 100;
    case 's': return value * 1000;
    case 'm': return value * 60000;
    default: return 0;
    }
}

int progressStepsFor(char unit, int value)
{
    if ((unit == 's' && value >= 13) || unit == 'm')
        return 20;
    if (unit == 's' && value >= 5)
        return 6;
    return 2;
}

bool modeCanBeExposed(int mode)
{
    return mode >= 1 && mode <= 4;
}

const char* readoutNote(int mode)
{
    switch (mode) {
    case 1:
    case 6:
    case 7: return " - takes 10-12 seconds";
    case 3:
    case 4: return " - takes 3-4 seconds";
    default: return " - takes 8-10 seconds";
    }
}

bool WaitSeconds(Program& program, int seconds)
{
    return waitWithEvents(program, std::uint32_t(std::max(seconds, 0)) * 1000u);
}

bool WaitTenMs(Program& program, int tens)
{
    return waitWithEvents(program, std::uint32_t(std::max(tens, 0)) * 10u);
}

bool PollCancel(Program& program, CancelPhase phase)
{
    if (!program.events.drain())
        return false;
    ExposureState& e = program.exposure;
    if (phase == CancelPhase::DuringExposure) {
        e.AbortFrame = true;
        e.ExposureCount = 1;
    } else {
        e.ExposureCount = 0;
    }
    e.ContinuousRun = false;
    // Main-camera guiding, once it exists, is stopped here as well.
    program.messages.beep();
    ResetFocusCentre(program);
    return true;
}

void ResetFocusCentre(Program& program)
{
    program.exposure.focusCentreX = program.exposure.focusHomeX;
    program.exposure.focusCentreY = program.exposure.focusHomeY;
}

bool AutoSaveFrame(Program& program, std::time_t saveTime)
{
    FileState& files = program.files;
    files.exposureStart = program.exposure.SeriesStartTime;
    files.exposureEnd = saveTime;
    if (QuickSaveFits(program) != FitsWriteResult::Ok) {
        ShowMessage(program.messages, kMsgCreateFileFailed);
        return false;
    }
    return true;
}

bool PrepareExposure(Program& program)
{
    ExposureState& e = program.exposure;
    CameraLink& camera = program.camera;
    e.AbortFrame = false;
    camera.SecondHalf = false;
    if (program.files.DarkFramePath.empty())
        program.files.DarkFramePath = program.paths.defaultDarkFrame().string();
    if (program.files.FlatFieldPath.empty())
        program.files.FlatFieldPath = program.paths.defaultFlatField().string();
    program.files.fits.pixelWidth = kPixelSizeMm;
    program.files.fits.pixelHeight = kPixelSizeMm;
    e.DarkLoaded = false;
    if (!camera.CameraPresent) {
        if (LoadSettings(program.settings, program.paths, program.messages) == SettingsResult::LoadFailed)
            ShowMessage(program.messages, kMsgNoIniFile);
        FindCamera(program);
        // Looking for the USB wheel is harmless, so it is done whenever none is open.
        if (!program.wheel.WheelPresent)
            FindWheel(program);
        if (!camera.CameraPresent) {
            ShowMessage(program.messages, kMsgOwnText, "Sorry, No camera found on USB");
            return false;
        }
    }
    ReadFirmwareVersion(program);
    e.slewAndSumState = {};
    e.ExposureCount = 1;
    return true;
}

bool RunExposureSeries(Program& program)
{
    ExposureState& e = program.exposure;
    Workspace& ws = program.workspace;
    const int mode = ws.ExposureMode;
    if (!modeCanBeExposed(mode)) {
        // Modes 5 to 7 come only from loaded images and belong to other sensors.
        ShowMessage(program.messages, kMsgOwnText,
                    "This camera cannot take images in the mode of the loaded image: choose a camera mode "
                    "in the camera control panel first");
        return false;
    }
    program.camera.ExposureMs = exposureMsFor(e.ExposureUnit, e.ExposureValue);
    e.TotalExposureSec = 0;

    if (e.DelayBeforeExposure) {
        for (int n = kDelaySeconds; n >= 1; --n) {
            program.progress.begin(leftCaption("EXPOSURE DELAY", n));
            program.progress.setPosition((kDelaySeconds - n) * 25);
            WaitSeconds(program, 1); // an interrupted second only shortens that second
            program.messages.beep();
        }
        program.progress.end();
    }
    WaitTenMs(program, 1);

    e.SeriesLength = e.ExposureCount;
    e.ContinuousRun = e.ContinuousMode;
    const int steps = progressStepsFor(e.ExposureUnit, e.ExposureValue);

    do {
        e.SeriesStartTime = calendarNow(program);
        if (e.ExposureCount < 1)
            e.ExposureCount = 1; // the next series of a continuous run of single frames
        while (e.ExposureCount > 0) {
            e.SeriesFinished = false;
            exposeFrame(program, mode, steps);
        }
        if (!e.AbortFrame && !e.SeriesFinished)
            finishFrame(program);
        // Main-camera guiding takes CurrentImage for its correction here once it exists.
    } while (e.ContinuousRun);

    ResetFocusCentre(program);
    // The next series stacks from its own first frame.
    e.slewAndSumState = {};
    return true;
}

void TakeExposure(Program& program, const std::function<PanelResult(Program&)>& showPanel)
{
    Workspace& ws = program.workspace;
    const bool picking = ws.PickingMode;
    ws.PickingMode = false;
    // A pick in progress waits for the series, and its clicks are stop requests meanwhile.
    MeasureState& m = program.measure;
    const bool pickGuideStar = m.pickGuideStarMode, pickFocusFrame = m.focusFramePickMode,
               pickSubFrame = m.subFramePickMode;
    m.pickGuideStarMode = m.focusFramePickMode = m.subFramePickMode = false;
    if (PrepareExposure(program)) {
        program.exposure.focus.FocusUsed = false;
        const PanelResult result = showPanel ? showPanel(program) : PanelResult::TakePhoto;
        if (result != PanelResult::Cancelled) {
            program.exposure.autoguided = result == PanelResult::AutoguidePhoto;
            RunExposureSeries(program);
            program.exposure.autoguided = false;
        } else if (program.exposure.focus.FocusUsed) {
            // Focusing drew its pictures while the panel was open: the main
            // display is built anew from the image.
            program.Redisplay();
        }
    }
    ws.PickingMode = picking;
    m.pickGuideStarMode = pickGuideStar;
    m.focusFramePickMode = pickFocusFrame;
    m.subFramePickMode = pickSubFrame;
}

} // namespace kor
