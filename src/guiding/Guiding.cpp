#include "guiding/Guiding.h"

#include "camera/CameraCommands.h"
#include "camera/CameraLink.h"
#include "camera/Exposure.h"
#include "camera/FocusMode.h"
#include "camera/Rearrange.h"
#include "files/RawFile.h"
#include "guiding/GuideCorrection.h"
#include "guiding/GuideLog.h"
#include "guiding/GuiderFrame.h"
#include "measure/Centroid.h"
#include "measure/FocusMeasure.h"
#include "messages/Messages.h"
#include "program/Program.h"
#include "settings/SettingsFile.h"
#include "telescope/AoUnit.h"
#include "telescope/Telescope.h"

#include <algorithm>
#include <array>
#include <cmath>

// Guiding keeps a star at its reference position. Each frame the star is
// measured around the reference, the error (milli-pixels) is turned into
// what the drives should do by the pure functions of GuideCorrection.h, and
// the pulses or AO moves are sent here, each between two beeps. Guider
// guiding starts with GuideSetup (the checks, the reference and three
// stabilising corrections), then repeats GuideCycle until "Stop Guiding",
// a stop request or a lost star; the exposure engine runs the same cycle in
// the waits of an autoguided exposure. Every run writes a guide log and keeps
// running RMS figures in GuiderState.

namespace kor {

namespace {

constexpr std::uint32_t kAxisGapMs = 70;
// A guide star whose peak above the background falls below this share of
// its peak when guiding started has gone behind clouds.
constexpr int kFadedShare = 4; // a quarter
constexpr double kMilliPerPixel = 1000.0;
// "Guiding Info" shows the main-camera error divided by this.
constexpr double kMainInfoDivisor = 19.0;

void call(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

void setTitle(Program& program, const char* title)
{
    if (program.guider.setGuidingTitle)
        program.guider.setGuidingTitle(title);
}

// The peak of the box around (x, y) above the box's median, guider counts.
int starRise(const std::uint16_t* image, int width, int height, int x, int y, int c)
{
    std::array<std::uint16_t, 64 * 64> box;
    std::size_t n = 0;
    int peak = 0;
    for (int row = std::max(0, y - c); row <= std::min(height - 1, y + c); ++row)
        for (int col = std::max(0, x - c); col <= std::min(width - 1, x + c) && n < box.size(); ++col) {
            const std::uint16_t v = image[std::size_t(row) * std::size_t(width) + std::size_t(col)];
            box[n++] = v;
            peak = std::max<int>(peak, v);
        }
    if (n == 0)
        return 0;
    std::nth_element(box.begin(), box.begin() + long(n / 2), box.begin() + long(n));
    return peak - box[n / 2];
}

int guiderStarRise(Program& program, int x, int y)
{
    return starRise(program.workspace.GuiderImage.data(), kGuiderWidth, kGuiderHeight, x, y,
                    program.measure.starBoxHalfSize);
}

// Measures the guide star around the reference into the guider slot and
// gives the errors. False when it is lost: the box left the image (the
// centroid has said so), or the star faded behind clouds (message 4).
bool measureGuideStar(Program& program, int& errX, int& errY)
{
    GuiderState& g = program.guider;
    MeasureState& m = program.measure;
    if (FindGuideStarCentre(program, g.guideRefX, g.guideRefY, nullptr, m.starBoxHalfSize) != 0)
        return false;
    const StarCentre& s = m.guiderSlot;
    if (g.referencePeak > 0 && guiderStarRise(program, s.x, s.y) * kFadedShare < g.referencePeak) {
        ShowMessage(program.messages, kMsgGuideStarLost);
        return false;
    }
    errX = guideError(g.guideRefX, g.guideRefTenthsX, s.x, s.tenthsX);
    errY = guideError(g.guideRefY, g.guideRefTenthsY, s.y, s.tenthsY);
    g.guideErrX = std::int16_t(errX);
    g.guideErrY = std::int16_t(errY);
    return true;
}

// A guide log that could not be created is said once; guiding goes on without it.
void reportLogFailure(Program& program)
{
    GuiderState& g = program.guider;
    if (!g.guideLog)
        return;
    const std::string error = g.guideLog->takeError();
    if (!error.empty()) {
        g.guideLog.reset();
        ShowMessage(program.messages, kMsgOwnText, "The guide log could not be written: " + error);
    }
}

CorrectionResult lost(Program& program)
{
    GuiderState& g = program.guider;
    g.guideStarLost = true;
    if (g.guideLog) {
        g.guideLog->lost(program.clock.nowMs());
        reportLogFailure(program);
    }
    return CorrectionResult::Lost;
}

void pulse(Program& program, const AxisPulse& p)
{
    if (!p.sent())
        return;
    program.messages.beep();
    program.telescope.guideDirection = p.direction;
    program.telescope.guidePulseMs = p.ms;
    PulseMount(program); // the autoguider socket when that is the drive method
    program.messages.beep();
}

void aoMove(Program& program, const AoAxisMove& move)
{
    if (!move.sent())
        return;
    program.messages.beep();
    AoMove(program, move.letter, move.steps);
    program.messages.beep();
}

// The frame's error along the guiding axes: the trained ones when a
// training gave axes that split it, else x and y.
void keepAxisErrors(Program& program, int errX, int errY)
{
    GuiderState& g = program.guider;
    const TrainedAxes axes = trainedAxes(g);
    double u = 0, v = 0;
    if (g.mountTrained && axes.split(errX, errY, u, v)) {
        g.lastRaErr = u * axes.raRate() / kMilliPerPixel;
        g.lastDecErr = v * axes.decRate() / kMilliPerPixel;
    } else {
        g.lastRaErr = errX / kMilliPerPixel;
        g.lastDecErr = errY / kMilliPerPixel;
    }
}

// One line of the guide log: the star as the centroid found it, its errors, and what was sent.
void logFrame(Program& program, GuideLogFrame f, const StarCentre& s, int errX, int errY)
{
    GuiderState& g = program.guider;
    if (!g.guideLog)
        return;
    f.x = s.x + s.tenthsX / 10.0;
    f.y = s.y + s.tenthsY / 10.0;
    f.errX = errX;
    f.errY = errY;
    f.ra = g.lastRaErr;
    f.dec = g.lastDecErr;
    g.guideLog->frame(program.clock.nowMs(), f);
    reportLogFailure(program);
}

// A new run: its figures cleared and its guide log, created with its first line.
void startRun(Program& program)
{
    GuiderState& g = program.guider;
    resetGuideFigures(g);
    g.guideStarLost = false;
    g.lastRaErr = g.lastDecErr = 0;
    g.guideLog = std::make_shared<GuideLog>();
    g.guideLog->openOnFirstLine(autosaveDirectory(program), program.clock.nowMs());
}

void endRun(Program& program)
{
    program.guider.guideLog.reset();
}

bool takeAndShow(Program& program)
{
    if (!TakeGuiderFrame(program))
        return false;
    call(program.guider.guiderFrameShown);
    return true;
}

} // namespace

void CorrectMainCamera(Program& program)
{
    GuiderState& g = program.guider;
    MeasureState& m = program.measure;
    if (FindCentre(program, g.guideRefX, g.guideRefY, focusFrame(program), m.starBoxHalfSize) != 0) {
        lost(program);
        return;
    }
    const StarCentre& s = m.mainSlot;
    const int errX = guideError(g.guideRefX, g.guideRefTenthsX, s.x, s.tenthsX);
    const int errY = guideError(g.guideRefY, g.guideRefTenthsY, s.y, s.tenthsY);
    g.guideErrX = std::int16_t(errX);
    g.guideErrY = std::int16_t(errY);
    g.lastRaErr = errX / kMilliPerPixel;
    g.lastDecErr = errY / kMilliPerPixel;
    const MountCorrection c =
        mainCameraCorrection(errX, errY, program.settings, program.slewTimeFactor, directionLetters(program.settings),
                             g.lastRaDirection, g.lastDecDirection);
    pulse(program, c.ra);
    pulse(program, c.dec);
    GuideLogFrame f;
    f.skipped = c.skipped;
    f.xDrive = c.ra.sent() ? c.ra.direction : 0;
    f.xAmount = c.ra.ms;
    f.yDrive = c.dec.sent() ? c.dec.direction : 0;
    f.yAmount = c.dec.ms;
    logFrame(program, f, s, errX, errY);
}

CorrectionResult CorrectGuiderToMount(Program& program)
{
    GuiderState& g = program.guider;
    int errX = 0, errY = 0;
    if (!measureGuideStar(program, errX, errY))
        return lost(program);
    keepAxisErrors(program, errX, errY);

    const Settings& s = program.settings;
    const DirectionLetters letters = directionLetters(s);
    MountCorrection c;
    bool trained = g.useTrainedValues && !isSet(s.ignoreRaAngle);
    if (trained)
        c = guiderTrainedCorrection(errX, errY, g, s, letters, g.lastRaDirection, g.lastDecDirection, trained);
    if (!trained)
        c = guiderDefaultCorrection(errX, errY, s, letters, g.lastRaDirection, g.lastDecDirection);

    GuideLogFrame f;
    f.skipped = c.skipped;
    if (!c.skipped) {
        g.slewTimeX = c.ra.ms;
        pulse(program, c.ra);
        program.clock.sleepMs(kAxisGapMs);
        g.slewTimeY = c.dec.ms;
        pulse(program, c.dec);
        f.xDrive = c.ra.sent() ? c.ra.direction : 0;
        f.xAmount = c.ra.ms;
        f.yDrive = c.dec.sent() ? c.dec.direction : 0;
        f.yAmount = c.dec.ms;
    }
    logFrame(program, f, program.measure.guiderSlot, errX, errY);
    return CorrectionResult::Corrected;
}

CorrectionResult CorrectGuiderToAo(Program& program)
{
    GuiderState& g = program.guider;
    int errX = 0, errY = 0;
    if (!measureGuideStar(program, errX, errY))
        return lost(program);
    keepAxisErrors(program, errX, errY);

    const Settings& s = program.settings;
    const bool trainedScales = g.aoTrained && g.useAoTrainedValues;
    const AoCorrection c = aoCorrection(errX, errY, trainedScales ? s.aoTrainedRaScale : s.aoRaScale,
                                        trainedScales ? s.aoTrainedDecScale : s.aoDecScale, aoLetters(s));
    GuideLogFrame f;
    f.aoSteps = true;
    f.skipped = c.skipped;
    if (!c.skipped) {
        if (c.x.letter)
            g.slewTimeX = c.x.steps;
        aoMove(program, c.x);
        if (c.y.letter)
            g.slewTimeY = c.y.steps;
        aoMove(program, c.y);
        f.xDrive = c.x.sent() ? c.x.letter : 0;
        f.xAmount = c.x.steps;
        f.yDrive = c.y.sent() ? c.y.letter : 0;
        f.yAmount = c.y.steps;
    }
    logFrame(program, f, program.measure.guiderSlot, errX, errY);
    return CorrectionResult::Corrected;
}

CorrectionResult CorrectGuider(Program& program)
{
    return program.settings.guideDrive == 'T' ? CorrectGuiderToMount(program) : CorrectGuiderToAo(program);
}

bool GuideSetup(Program& program)
{
    GuiderState& g = program.guider;
    MeasureState& m = program.measure;
    const char method = driveMethod(program);
    if (!program.camera.CameraPresent)
        FindCamera(program);
    if ((method != 'l' && method != 'b') || !program.camera.CameraPresent) {
        ShowMessage(program.messages, kMsgNoTelescopeConfigured);
        return false;
    }
    if (!g.guideStarSelected) {
        ShowMessage(program.messages, kMsgGuiderNotReady);
        return false;
    }
    if (!program.telescope.connected)
        ConnectTelescope(program);

    setTitle(program, "Guiding Info - Creating Guiding Frame");
    m.starBoxHalfSize = program.settings.guideStarMaskRadius;
    for (int i = 0; i < 2; ++i)
        if (!takeAndShow(program))
            return false;

    g.referencePeak = 0;
    if (FindGuideStarCentre(program, g.guideStarX, g.guideStarY, nullptr, m.starBoxHalfSize) != 0) {
        lost(program);
        return false;
    }
    const StarCentre& s = m.guiderSlot;
    g.guideRefX = s.x;
    g.guideRefY = s.y;
    g.guideRefTenthsX = s.tenthsX;
    g.guideRefTenthsY = s.tenthsY;
    g.referencePeak = guiderStarRise(program, s.x, s.y);

    setTitle(program, "Guiding Info - stabilising");
    call(g.refreshGuidingWindow);
    if (CorrectGuider(program) == CorrectionResult::Lost)
        return false;
    for (int i = 0; i < 2; ++i) {
        program.events.drain();
        if (!takeAndShow(program) || CorrectGuider(program) == CorrectionResult::Lost)
            return false;
        call(g.refreshGuidingWindow);
    }
    setTitle(program, "Guiding Info");
    program.events.drain();
    return takeAndShow(program);
}

bool GuideCycle(Program& program)
{
    GuiderState& g = program.guider;
    if (!takeAndShow(program)) {
        // The camera failed (and said so): guiding cannot go on.
        g.guideStarLost = true;
        return false;
    }
    if (CorrectGuider(program) == CorrectionResult::Lost) {
        ++g.lostEvents;
        return false;
    }
    addGuideFigures(g, g.lastRaErr, g.lastDecErr);
    call(g.refreshGuidingWindow);
    return true;
}

namespace {

void runGuider(Program& program, std::uint32_t limitMs)
{
    GuiderState& g = program.guider;
    if (g.guidingActive)
        return;
    startRun(program);
    call(g.openGuidingWindow);
    g.guidingActive = true;
    if (GuideSetup(program)) {
        const std::uint32_t start = program.clock.nowMs();
        while (g.guidingActive) {
            if (!GuideCycle(program))
                break;
            if (program.events.drain()) {
                program.messages.beep();
                break;
            }
            if (limitMs && elapsedMs(start, program.clock.nowMs()) >= limitMs)
                break;
        }
    }
    g.guidingActive = false;
    call(g.closeGuidingWindow);
    endRun(program);
    program.Redisplay();
}

// One main-camera frame: the focus window around the star, arranged into
// the focus frame. False when the camera failed.
bool takeMainFrame(Program& program)
{
    CameraLink& camera = program.camera;
    camera.ReadField = 1;
    camera.SecondHalf = false;
    const bool read = TakeGuideFrame(program, false);
    if (!read || !camera.CameraPresent)
        return false;
    camera.ReadField = 2;
    camera.SecondHalf = true;
    const bool second = ReadFocusWindow(program, program.exposure.focusCentreX, program.exposure.focusCentreY, false);
    camera.ReadField = 1;
    camera.SecondHalf = false;
    if (!second)
        return false;
    ArrangeFocusFrame(camera.ReadoutWords.data(), camera.ReadoutScratch.data(), program.workspace.ReadoutImage.data(),
                      false);
    return true;
}

void runMain(Program& program, std::uint32_t limitMs)
{
    GuiderState& g = program.guider;
    MeasureState& m = program.measure;
    const char method = driveMethod(program);
    if (method != 'l' && method != 'b')
        return;
    // The settings are checked on first use, before the camera is looked for.
    if (!program.camera.CameraPresent &&
        LoadSettings(program.settings, program.paths, program.messages) == SettingsResult::LoadFailed)
        ShowMessage(program.messages, kMsgIniLoadFailedGuiding);
    if (!CameraFoundOrSaid(program))
        return;
    if (!program.telescope.connected)
        ConnectTelescope(program);

    startRun(program);
    m.mainGuidingActive = true;
    m.starBoxHalfSize = program.settings.guideStarMaskRadius;
    PlaceFocusFrame(program);
    bool first = true;
    const std::uint32_t start = program.clock.nowMs();
    while (m.mainGuidingActive) {
        if (program.events.drain()) {
            m.mainGuidingActive = false;
            m.focusFrameActive = false;
            program.messages.beep();
            break;
        }
        if (!takeMainFrame(program))
            break;
        if (first) {
            // Twice around the star: the second box is centred on the first result.
            const std::uint16_t* frame = focusFrame(program);
            if (FindCentre(program, m.focusFrameStarX, m.focusFrameStarY, frame, m.starBoxHalfSize) != 0 ||
                FindCentre(program, m.mainSlot.x, m.mainSlot.y, frame, m.starBoxHalfSize) != 0)
                break;
            g.guideRefX = m.mainSlot.x;
            g.guideRefY = m.mainSlot.y;
            g.guideRefTenthsX = m.mainSlot.tenthsX;
            g.guideRefTenthsY = m.mainSlot.tenthsY;
            call(g.openMainGuidingInfo);
            first = false;
            g.wakeUpPending = false;
        }
        CorrectMainCamera(program);
        if (g.guideStarLost) {
            ++g.lostEvents;
            break;
        }
        addGuideFigures(g, g.lastRaErr, g.lastDecErr);
        const StarCentre& s = m.mainSlot;
        if (g.refreshMainGuidingInfo)
            g.refreshMainGuidingInfo(s.x + s.tenthsX / 10.0, s.y + s.tenthsY / 10.0, g.guideErrX / kMainInfoDivisor,
                                     g.guideErrY / kMainInfoDivisor);
        if (limitMs && elapsedMs(start, program.clock.nowMs()) >= limitMs)
            break;
    }
    ShowMessage(program.messages, kMsgGuidingTerminated);
    call(g.closeMainGuidingInfo);
    m.mainGuidingActive = false;
    m.focusFrameActive = false;
    ResetFocusCentre(program);
    m.mainSlot = m.mainSlotBeforeFocusFrame;
    endRun(program);
}

} // namespace

void RunGuiderGuiding(Program& program)
{
    runGuider(program, 0);
}

void RunGuiderGuiding(Program& program, std::uint32_t forMs)
{
    runGuider(program, std::max<std::uint32_t>(forMs, 1));
}

void RunMainGuiding(Program& program)
{
    runMain(program, 0);
}

void RunMainGuiding(Program& program, std::uint32_t forMs)
{
    runMain(program, std::max<std::uint32_t>(forMs, 1));
}

bool StartGuidedExposure(Program& program)
{
    GuiderState& g = program.guider;
    startRun(program);
    call(g.openGuidingWindow);
    if (!GuideSetup(program)) {
        call(g.closeGuidingWindow);
        endRun(program);
        return false;
    }
    return true;
}

bool GuidedExposureStep(Program& program)
{
    return !GuideCycle(program) || program.guider.guideStarLost;
}

void EndGuidedExposure(Program& program)
{
    if (program.settings.guideDrive != 'T')
        CentreAoAfterExposure(program);
    call(program.guider.closeGuidingWindow);
    endRun(program);
}

} // namespace kor
