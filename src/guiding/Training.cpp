#include "guiding/Training.h"

#include "camera/FocusMode.h"
#include "guiding/GuiderFrame.h"
#include "measure/Centroid.h"
#include "measure/FocusMeasure.h"
#include "messages/Messages.h"
#include "program/Program.h"
#include "settings/SettingsFile.h"
#include "telescope/AoUnit.h"
#include "telescope/Telescope.h"
#include "workspace/Workspace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Each training moves the drive by known amounts and measures where the star
// went. A stage is: pulse (or AO move), settle, take a frame, show it, and
// relocate the star. Relocating from a guess A runs the centroid around A and
// then again around what it found (A when the first run failed); only the
// second run decides, and its failure ends the training with nothing stored,
// the centroid's own message being the only report.

namespace kor {

namespace {

constexpr const char* kPanelTitle = "Auto Guider Camera Control";
constexpr const char* kTrainingTitle = "Auto Guider Camera Control - Training / ";
constexpr std::uint32_t kSettleMs = 200;      // after a mount pulse, before the frame
constexpr std::uint32_t kAoSettleMs = 250;    // after an AO move
constexpr std::uint32_t kAoLastSettleMs = 50; // after the last AO move
constexpr std::uint32_t kDecPauseMs = 500;    // between the RA and the Dec moves
constexpr int kAoTrainingSteps = 25;
constexpr int kWakeUpPulseMs = 100;

// A star position: whole pixels and tenths, as the centroid gives them.
struct Position {
    int x = 0, y = 0;
    int tenthsX = 0, tenthsY = 0;
    double fx() const { return x + tenthsX / 10.0; }
    double fy() const { return y + tenthsY / 10.0; }
};

Position fromSlot(const StarCentre& s)
{
    return {s.x, s.y, s.tenthsX, s.tenthsY};
}

// The caption and the stage marks while a guider training runs, put back
// however the training ends.
class GuiderTrainingScope {
public:
    explicit GuiderTrainingScope(Program& program) : m_g(program.guider)
    {
        m_g.trainingInProgress = true;
        m_g.trainingStage = 0;
    }
    ~GuiderTrainingScope()
    {
        m_g.trainingInProgress = false;
        m_g.trainingStage = 0;
        if (m_g.setPanelTitle)
            m_g.setPanelTitle(kPanelTitle);
    }
    GuiderTrainingScope(const GuiderTrainingScope&) = delete;
    GuiderTrainingScope& operator=(const GuiderTrainingScope&) = delete;

    // Shows the stage's caption and where the panel marks the star expected.
    void stage(int stage, const char* suffix, int markX, int markY)
    {
        m_g.trainingStage = stage;
        m_g.stageMarkX = markX;
        m_g.stageMarkY = markY;
        caption(suffix);
    }
    void caption(const char* suffix)
    {
        if (m_g.setPanelTitle)
            m_g.setPanelTitle((std::string(kTrainingTitle) + suffix).c_str());
    }

private:
    GuiderState& m_g;
};

void waitMs(Program& program, std::uint32_t ms)
{
    program.clock.sleepMs(ms);
}

void pulse(Program& program, char direction, int ms)
{
    program.telescope.guideDirection = direction;
    program.telescope.guidePulseMs = ms;
    PulseMount(program);
}

// The panel draws the new guider frame (the hook renders the guider picture).
void showGuiderFrame(Program& program)
{
    if (program.guider.guiderFrameShown)
        program.guider.guiderFrameShown();
}

// The two centroid runs of a relocation on the guider image. The first run is
// only a better guess: its failure is not shown, as the second run around the
// same place reports it.
bool relocateOnGuider(Program& program, int x, int y, Position& found)
{
    const int c = program.measure.starBoxHalfSize;
    StarCentre first;
    if (MeasureCentroid(program.workspace.GuiderImage.data(), kGuiderWidth, kGuiderHeight, x, y, c, true, first) == 0) {
        x = first.x;
        y = first.y;
    }
    if (FindGuideStarCentre(program, x, y, nullptr, c) != 0)
        return false;
    found = fromSlot(program.measure.guiderSlot);
    return true;
}

// A guider stage: the pulse or move has been made; settle, take and show the
// frame, relocate from (x, y).
bool guiderLook(Program& program, std::uint32_t settleMs, int x, int y, Position& found)
{
    waitMs(program, settleMs);
    if (!TakeGuiderFrame(program))
        return false;
    showGuiderFrame(program);
    return relocateOnGuider(program, x, y, found);
}

int magnitude(int x, int y)
{
    return int(std::sqrt(double(x) * x + double(y) * y));
}

bool saveSettings(Program& program)
{
    if (SaveSettings(program.settings, program.paths) == SettingsResult::Ok)
        return true;
    ShowMessage(program.messages, kMsgIniSaveFailed);
    return false;
}

} // namespace

TrainingResult TrainGuiderMount(Program& program)
{
    GuiderState& g = program.guider;
    if (!g.guideStarSelected || driveMethod(program) == 'n')
        return TrainingResult::NotStarted;
    ConnectTelescope(program);
    program.measure.starBoxHalfSize = program.settings.guideStarMaskRadius;
    const DirectionLetters d = directionLetters(program.settings);
    const int T = std::max(1, program.guiderTrainSeconds);
    GuiderTrainingScope scope(program);

    Position p[9];
    p[0] = {g.guideStarX, g.guideStarY, 0, 0};

    // Stage 1 is a tenth of the others: about nine times its move, plus a
    // pixel, is where a full move takes the star.
    scope.stage(0, "slewing West", p[0].x, p[0].y);
    pulse(program, d.west, T * 100);
    if (!guiderLook(program, kSettleMs, p[0].x, p[0].y, p[1]))
        return TrainingResult::Failed;
    const int f = 9 * (p[1].x - p[0].x) + 1, gy = 9 * (p[1].y - p[0].y) + 1;

    // Once a full move has been seen (stage 2), it is the better guess for
    // where the next one takes the star: the estimate from the short first
    // move is off by several pixels at most camera angles, enough to miss the
    // star with a small box.
    struct Stage {
        const char* caption;
        char direction;
        int from; // the position the move starts from
        int sign; // +1 ahead along the west move, -1 back
    };
    const Stage raStages[] = {
        {"slewing West again", d.west, 1, +1},
        {"slewing West third time", d.west, 2, +1},
        {"slewing East", d.east, 3, -1},
        {"slewing West to stabilise", d.west, 4, +1},
    };
    int stage = 1;
    for (const Stage& s : raStages) {
        const int mx = stage == 1 ? f : p[2].x - p[1].x, my = stage == 1 ? gy : p[2].y - p[1].y;
        const int gx = p[s.from].x + s.sign * mx, gyy = p[s.from].y + s.sign * my;
        scope.stage(stage, s.caption, gx, gyy);
        pulse(program, s.direction, T * 1000);
        if (!guiderLook(program, kSettleMs, gx, gyy, p[stage + 1]))
            return TrainingResult::Failed;
        ++stage;
    }

    scope.caption("pausing for 1/2 second");
    waitMs(program, kDecPauseMs);

    scope.stage(5, "slewing North", p[5].x, p[5].y);
    pulse(program, d.north, T * 200);
    if (!guiderLook(program, kSettleMs, p[5].x, p[5].y, p[6]))
        return TrainingResult::Failed;
    // Stage 6 is a fifth of a full move.
    const int nx = 5 * (p[6].x - p[5].x) + 1, ny = 5 * (p[6].y - p[5].y) + 1;
    scope.stage(6, "slewing North again", p[6].x + nx, p[6].y + ny);
    pulse(program, d.north, T * 1000);
    if (!guiderLook(program, kSettleMs, p[6].x + nx, p[6].y + ny, p[7]))
        return TrainingResult::Failed;
    // The south move takes the star back to about where the full north move started.
    scope.stage(7, "slewing South", p[6].x, p[6].y);
    pulse(program, d.south, T * 1000);
    if (!guiderLook(program, kSettleMs, p[6].x, p[6].y, p[8]))
        return TrainingResult::Failed;

    // The rates come from the full moves alone: two west moves of T seconds
    // (stages 2 and 3) and one north move of T seconds (stage 7), each after a
    // short move in the same direction has taken up the backlash.
    const int rx = (p[3].x - p[1].x) / (2 * T), ry = (p[3].y - p[1].y) / (2 * T);
    const int dx = (p[7].x - p[6].x) / T, dy = (p[7].y - p[6].y) / T;
    const float rxf = float((p[3].fx() - p[1].fx()) / (2 * T)), ryf = float((p[3].fy() - p[1].fy()) / (2 * T));
    const float dxf = float((p[7].fx() - p[6].fx()) / T), dyf = float((p[7].fy() - p[6].fy()) / T);

    g.trainedRaVectorX = rx;
    g.trainedRaVectorY = ry;
    g.trainedRaVectorXf = rxf;
    g.trainedRaVectorYf = ryf;
    // The angle of the west move on the picture (x right, y down), in
    // radians, whichever quadrant it points into.
    g.trainedAngle = (rxf == 0.0f && ryf == 0.0f) ? 0.0f : float(std::atan2(double(ryf), double(rxf)));
    g.trainedQuadrant = (rx >= 0 && ry >= 0) ? 1 : (rx < 0 && ry < 0) ? 3 : 2;
    g.trainedRaRate = std::max(1, magnitude(rx, ry));
    g.trainedDecVectorX = dx;
    g.trainedDecVectorY = dy;
    g.trainedDecVectorXf = dxf;
    g.trainedDecVectorYf = dyf;
    g.trainedDecRate = std::max(1, magnitude(dx, dy));
    // The play is what the reversed move fell short by, measured against
    // the floating-point rates: the whole-pixel ones would leave up to a
    // pixel a second of their truncation in it, which guiding would then add
    // to every reversal.
    const int raBx = int(std::abs(p[3].fx() - p[4].fx() - rxf * T)),
              raBy = int(std::abs(p[3].fy() - p[4].fy() - ryf * T));
    const int decBx = int(std::abs(p[7].fx() - p[8].fx() - dxf * T)),
              decBy = int(std::abs(p[7].fy() - p[8].fy() - dyf * T));
    g.trainedRaBacklash = magnitude(raBx, raBy);
    g.trainedDecBacklash = magnitude(decBx, decBy);

    char text[256];
    std::snprintf(text, sizeof text,
                  "slew RA = %5d,%5d, %5d\nslew Dec = %5d, %5d, %5d\nbacklash RA = %5d, %5d, %5d\n"
                  "backlash Dec = %5d, %5d, %5d\nTheta = %5d",
                  rx, ry, g.trainedRaRate, dx, dy, g.trainedDecRate, raBx, raBy, g.trainedRaBacklash, decBx, decBy,
                  g.trainedDecBacklash, int(g.trainedAngle));
    ShowMessage(program.messages, kMsgOwnText, text);
    // The moves have left the star some way from where it was picked:
    // guiding starts from where the last stage found it.
    g.guideStarX = p[8].x;
    g.guideStarY = p[8].y;
    g.mountTrained = true;
    g.useTrainedValues = true;
    saveSettings(program);
    return TrainingResult::Trained;
}

TrainingResult TrainGuiderAo(Program& program)
{
    GuiderState& g = program.guider;
    if (!g.guideStarSelected)
        return TrainingResult::NotStarted;
    ConnectTelescope(program);
    program.measure.starBoxHalfSize = program.settings.guideStarMaskRadius;
    const AoLetters letters = aoLetters(program.settings);
    GuiderTrainingScope scope(program);

    Position p[5];
    p[0] = {g.guideStarX, g.guideStarY, 0, 0};
    struct Stage {
        const char* caption;
        char letter;
        std::uint32_t settleMs;
    };
    const Stage stages[] = {
        {"slewing West", letters.west, kAoSettleMs},
        {"slewing East", letters.east, kAoSettleMs},
        {"slewing North", letters.north, kAoSettleMs},
        {"slewing South", letters.south, kAoLastSettleMs},
    };
    for (int i = 0; i < 4; ++i) {
        scope.stage(i, stages[i].caption, p[0].x, p[0].y);
        if (!AoMove(program, stages[i].letter, kAoTrainingSteps))
            return TrainingResult::Failed;
        if (!guiderLook(program, stages[i].settleMs, p[0].x, p[0].y, p[i + 1]))
            return TrainingResult::Failed;
    }

    // Half the way out and back, from the position before and after: the
    // pixels 25 steps move the star.
    const auto scale = [](int ax, int ay) {
        const double length = std::sqrt(double(ax) * ax + double(ay) * ay);
        const int steps = length > 0 ? int(kAoTrainingSteps / length) : 0;
        return std::int16_t(std::max(1, steps));
    };
    program.settings.aoTrainedRaScale = scale((2 * p[1].x - p[0].x - p[2].x) / 2, (2 * p[1].y - p[0].y - p[2].y) / 2);
    program.settings.aoTrainedDecScale = scale((2 * p[3].x - p[2].x - p[4].x) / 2, (2 * p[3].y - p[2].y - p[4].y) / 2);
    g.aoTrained = true;
    g.useAoTrainedValues = true;
    saveSettings(program);
    return TrainingResult::Trained;
}

namespace {

// The two centroid runs of a relocation on the focus frame.
bool relocateOnFocusFrame(Program& program, int x, int y, Position& found)
{
    const int c = program.measure.starBoxHalfSize;
    const std::uint16_t* frame = focusFrame(program);
    StarCentre first;
    if (MeasureCentroid(frame, kFocusSide, kFocusSide, x, y, c, true, first) == 0) {
        x = first.x;
        y = first.y;
    }
    if (FindCentre(program, x, y, frame, c) != 0)
        return false;
    found = fromSlot(program.measure.mainSlot);
    return true;
}

// Clears the main-camera guiding state however the training ends.
struct MainTrainingScope {
    explicit MainTrainingScope(Program& p) : program(p) {}
    ~MainTrainingScope()
    {
        program.measure.mainGuidingActive = false;
        program.measure.focusFrameActive = false;
        program.guider.trainingInProgress = false;
        program.guider.trainingStage = 0;
    }
    Program& program;
};

} // namespace

TrainingResult TrainMainGuiding(Program& program)
{
    if (driveMethod(program) == 'n')
        return TrainingResult::NotStarted;
    ConnectTelescope(program);
    GuiderState& g = program.guider;
    const DirectionLetters d = directionLetters(program.settings);
    if (driveMethod(program) == 'b' && g.wakeUpPending) {
        // The socket's first pulses after a while can go unanswered: one short
        // pulse each way wakes the mount's guide inputs.
        for (char letter : {d.north, d.south, d.east, d.west})
            pulse(program, letter, kWakeUpPulseMs);
    }
    g.wakeUpPending = false;

    MainTrainingScope scope(program);
    PlaceFocusFrame(program);
    program.measure.starBoxHalfSize = program.settings.guideStarMaskRadius;
    program.measure.mainGuidingActive = true;
    g.trainingInProgress = true;

    const int T = std::max(1, program.mainTrainSeconds);
    Position at;
    TakeFocusFrame(program);
    if (!relocateOnFocusFrame(program, program.measure.focusFrameStarX, program.measure.focusFrameStarY, at))
        return TrainingResult::Failed;
    const int y0 = at.y;

    const int decMs = T * 1000 - program.settings.decHysteresis;
    const int raMs = T * 1000 - program.settings.raHysteresis;
    const char directions[8] = {d.north, d.north, d.south, d.south, d.east, d.east, d.west, d.west};
    int recorded[9] = {};
    int x0 = 0;
    for (int stage = 1; stage <= 8; ++stage) {
        g.trainingStage = stage - 1;
        pulse(program, directions[stage - 1], stage <= 4 ? decMs : raMs);
        TakeFocusFrame(program);
        (void)writeFocusPicture(program);
        if (!relocateOnFocusFrame(program, at.x, at.y, at))
            return TrainingResult::Failed;
        recorded[stage] = stage <= 4 ? at.y : at.x;
        if (stage == 4)
            x0 = at.x;
    }
    const int Y1 = recorded[1], Y2 = recorded[2], Y3 = recorded[3], Y4 = recorded[4];
    const int X1 = recorded[5], X2 = recorded[6], X3 = recorded[7], X4 = recorded[8];

    const int raRate = (std::abs(X1 - X2) + std::abs(X3 - X4)) / (2 * T);
    const int decRate = std::max(std::abs(Y1 - Y2), std::abs(Y3 - Y4)) / T;
    const int raBacklash = (std::abs(x0 - X4) + std::abs(X1 - X3)) / (2 * T);
    const int decBacklash = std::max(std::abs(Y1 - Y3), std::abs(y0 - Y4)) / T;
    char text[128];
    std::snprintf(text, sizeof text, "slewx = %5d, slewy = %5d\nbacklashx = %5d, backlashy = %5d", raRate, decRate,
                  raBacklash, decBacklash);
    ShowMessage(program.messages, kMsgOwnText, text);

    Settings& s = program.settings;
    s.raPixelsPerSecond = std::int16_t(std::max(1, raRate));
    s.decPixelsPerSecond = std::int16_t(std::max(1, decRate));
    s.raBacklash = std::int16_t(raBacklash);
    s.decBacklash = std::int16_t(decBacklash);
    saveSettings(program);
    return TrainingResult::Trained;
}

} // namespace kor
