#pragma once

#include "camera/CameraLink.h"
#include "camera/Exposure.h"
#include "camera/FilterWheel.h"
#include "files/FileState.h"
#include "guiding/GuiderState.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Paths.h"
#include "platform/ProgressReporter.h"
#include "measure/MeasureState.h"
#include "messages/MessageSink.h"
#include "processing/MergeState.h"
#include "program/SimulatorOptions.h"
#include "settings/Settings.h"
#include "telescope/AoState.h"
#include "telescope/Telescope.h"
#include "workspace/Workspace.h"

#include <functional>
#include <memory>
#include <string>

namespace kor {

// The seams a Program talks to the outside world through. The GUI passes the
// Qt versions, the CLI and the tests their own.
struct ProgramServices {
    MessageSink& messages;
    Clock& clock;
    EventPump& events;
    ProgressReporter& progress;
};

// Everything the program holds for its whole run: the image workspace, the
// settings, where its files live and the seams it reports through. Subsystems
// take the parts they use by reference; two Programs never share state.
class Program {
public:
    Program(Paths paths, ProgramServices services);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Start-up: load the settings file (writing the defaults when the root
    // directory is new) and fill the workspace with its test patterns. The
    // result is ignored by the window, as at every start.
    int startUp();

    // The one call every image-changing operation makes at its end. The display
    // pipeline installs itself here; until then nothing is shown.
    void Redisplay();
    void setRedisplay(std::function<void()> redisplay) { m_redisplay = std::move(redisplay); }

    // "Undo Last Filter": restores the undo snapshot and redisplays.
    void undoLastFilter();
    // "Undo Last Colour Filter": message 69 on an image that is not colour converted.
    void undoLastColourFilter();

    Paths paths;
    MessageSink& messages;
    Clock& clock;
    EventPump& events;
    ProgressReporter& progress;

    Settings settings;
    // The workspace is large (all planes at full-frame capacity), so it lives on the heap.
    std::unique_ptr<Workspace> workspacePtr = std::make_unique<Workspace>();
    Workspace& workspace = *workspacePtr;

    // The camera: its USB link, command block, readout areas and command values.
    CameraLink camera;
    // The exposure choices of the camera panel and the state of a running series.
    ExposureState exposure;
    // The filter wheel on USB, or on the camera's serial port.
    WheelState wheel;
    // What the file commands remember for the run (calibration frames, replay
    // counter, FITS values, hot pixel map).
    FileState files;
    // The mount's serial link: its route, the PC port once opened, the guide
    // pulse in progress and the mount's last information texts.
    TelescopeLink telescope;
    // Measuring and picking: the click modes, the centroid's result slots and
    // the analysis windows that are open.
    MeasureState measure;
    // The adaptive-optics unit: tip-tilt position and the last mount bump.
    AoState ao;
    // "Merge two Images together": its marks, choices and the first image's geometry.
    MergeState merge;
    // The guider camera's choices, the trained values and the state of guiding.
    GuiderState guider;

    // Run-time options chosen when the program starts.
    bool useSimulator = false;
    // The simulated camera's cover is on: it sees no sky, only bias, dark
    // current and hot pixels, so dark frames can be taken without hardware.
    bool simCovered = false;
    // The simulated mount, sky scale and focuser of --simulator.
    SimulatorOptions simulator;

    // Values "Set Program Defaults" sets for this run only; they are not in the settings file.
    int mainTrainSeconds = 2;     // guide training time with the main camera: 1, 2, 4 or 8 s
    int guiderTrainSeconds = 2;   // the same with the guider camera
    int slewTimeFactor = 1;       // 2 with "Double Motor Slew times"
    bool bypassCameraInterface = false;

    // The colour-matrix position (1-4) last chosen for "Create Mono Image from
    // Raw"; kept for the run only.
    int monoFromRawPosition = 1;
    // "Daylight Image?" and "Light Pollution Correction" of "Synthesize Colour
    // Image"; kept for the run only.
    bool colourDaylight = false;
    bool colourLightPollution = false;
    // "Synthesize Colour Image" of the auto-processing choices: a new frame
    // that is still the sensor's colour mosaic is colour converted, with the
    // synthesis dialog's stored choices, before the chain. Kept for the run
    // only: the settings file has no field for it.
    bool autoColour = false;

private:
    std::function<void()> m_redisplay;
};

} // namespace kor
