#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kor {

class GuideLog;

// What the guider camera, the guide trainings and the guiding loops hold for
// the run. The settings file keeps the saved choices (rates, backlash, swaps,
// drive choice, AO scales); everything here lives for the run only.
struct GuiderState {
    // Guider exposure: 'h' hundredths, 't' tenths, otherwise seconds, and the value (1..500/100/10).
    char guiderExposureUnit = 't';
    int guiderExposureValue = 5;
    int GuiderExposureMs = 500;
    int guiderStretch = 14;           // "Stretch Image", 5..50
    bool guiderStretchOn = true;      // "Apply Stretch to Guider Images"
    bool pauseBetweenFrames = false;  // "1 Sec Pause"
    bool applyGuiderDark = false;     // "Apply DarkFrame"
    bool guiderDarkTaken = false;
    std::string guiderDarkText;       // the dark frame's exposure text, e.g. " 5 tenth "
    bool guiderMedian = false;        // "Apply Median Filter to all Images"
    bool TakingGuiderDark = false;
    // The guider camera has been cleared once, by the guider panel's first opening;
    // until then the camera panel says the guider is not detected.
    bool guiderStarted = false;

    // Histogram figures of the last guider frame, read by the guider picture.
    std::int16_t GuiderModeBin = 0;
    std::int16_t GuiderTopBin = 0;

    // The guide star selected on the guider image (guider pixels).
    bool guideStarSelected = false;
    int guideStarX = 0, guideStarY = 0;

    // Trained values of the guider mount training (pixels per second, signed
    // vectors of a west and a north move), and of the AO training.
    int trainedRaVectorX = 0, trainedRaVectorY = 0;
    int trainedDecVectorX = 0, trainedDecVectorY = 0;
    int trainedRaRate = 1, trainedDecRate = 1;
    int trainedRaBacklash = 0, trainedDecBacklash = 0;
    float trainedAngle = 0.0f; // radians
    // The same two vectors in floating point, from the star positions with
    // their tenths, so that guiding can split an error along the trained axes
    // (the integer vectors above lose up to a pixel a second to the division).
    float trainedRaVectorXf = 0.0f, trainedRaVectorYf = 0.0f;
    float trainedDecVectorXf = 0.0f, trainedDecVectorYf = 0.0f;
    int trainedQuadrant = 1;
    bool mountTrained = false, useTrainedValues = false;
    bool aoTrained = false, useAoTrainedValues = false;
    bool trainingInProgress = false;
    int trainingStage = 0;             // 0..7 while a training runs
    int stageMarkX = 0, stageMarkY = 0; // where the panel draws the current stage's mark

    // Guiding: reference (whole pixels and tenths), last errors in
    // thousandths of a pixel, the last directions, the display values.
    int guideRefX = 0, guideRefY = 0, guideRefTenthsX = 0, guideRefTenthsY = 0;
    std::int16_t guideErrX = 0, guideErrY = 0;
    char lastRaDirection = 'e', lastDecDirection = 'n';
    int slewTimeX = 0, slewTimeY = 0;
    bool guidingActive = false;   // guider-camera guiding runs
    bool guideStarLost = false;
    bool wakeUpPending = true;    // socket wake-up pulses before the first main-camera training/guiding

    // Running figures of the current guiding run (pixels).
    int framesGuided = 0;
    double sumSqErrX = 0.0, sumSqErrY = 0.0;
    double peakErr = 0.0;
    int lostEvents = 0;
    // The last frame's error along the guiding axes (the trained RA and Dec
    // axes, else x and y), pixels; guideFigures() in guiding/GuideLog.h gives
    // the running RMS of RA, Dec and total from the sums above.
    double lastRaErr = 0.0, lastDecErr = 0.0;
    // The guide log of the current run (empty when it could not be written),
    // and the guide star's peak above its background when the run started,
    // guider counts: a star fading far below it is lost behind clouds.
    std::shared_ptr<GuideLog> guideLog;
    int referencePeak = 0;

    // Hooks the windows install: the "AutoGuider Camera Guiding" window (and
    // "Guiding Info" for main-camera guiding) is opened, refreshed after each
    // correction and closed by the loops; the guider panel is repainted after
    // each guider frame and training stage. Unset hooks do nothing (CLI, tests).
    std::function<void()> openGuidingWindow;
    std::function<void(const char* title)> setGuidingTitle;
    std::function<void()> refreshGuidingWindow;
    std::function<void()> closeGuidingWindow;
    std::function<void()> openMainGuidingInfo;
    std::function<void(double x, double y, double dx, double dy)> refreshMainGuidingInfo;
    std::function<void()> closeMainGuidingInfo;
    std::function<void()> guiderFrameShown;
    std::function<void(const char* caption)> setPanelTitle;
};

} // namespace kor
