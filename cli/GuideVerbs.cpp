/*
 * Registers the guide verb. It guides for a number of minutes with the guider camera or the main
 * camera, then prints the RMS, peak and lost-star figures. The planner checks the options into a
 * GuideChoice. runGuide overrides the drive settings for the run and picks a guide star when
 * needed. It times RunMainGuiding or RunGuiderGuiding on program.clock, restores the settings and
 * prints guideFigures. On the simulator, unguidedDrift replays the simulated mount's tracking
 * error over the same span to show how far the star would have moved without corrections.
 */
#include "cli/Cli.h"

#include "camera/CameraLink.h"
#include "guiding/GuideLog.h"
#include "guiding/GuiderFrame.h"
#include "guiding/Guiding.h"
#include "messages/Messages.h"
#include "sim/SimMount.h"
#include "sim/SimRig.h"
#include "telescope/Telescope.h"

#include <cmath>

namespace kor::cli {

namespace {

// 24 * 60 = 1440 minutes, the --minutes limit.
constexpr long kLongestGuideMinutes = 24 * 60;
// Step between samples when unguidedDrift searches for the largest excursion.
constexpr std::uint32_t kDriftSampleMs = 1000;
constexpr long kLongestGuiderSeconds = 10;

struct GuideChoice {
    // 0 means --minutes was not given, which the planner refuses.
    long minutes = 0;
    std::string method; // "lx200", "socket", "ao", or empty: the settings decide
    bool mainCamera = false;
    long exposureSeconds = 0; // 0: the guider exposure as it stands
};

// The largest distance, in pixels, the simulated star moves from where it was
// at `fromMs` until `toMs` when nobody corrects the mount: the simulated
// mount's own tracking errors (periodic error and drift) through the sky's
// scale and the camera's angle.
double unguidedDrift(const Program& program, std::uint32_t fromMs, std::uint32_t toMs)
{
    // Builds the simulated mount and rig from the simulator options. Declination is left at
    // SimMountConfig's own value.
    const SimulatorOptions& o = program.simulator;
    sim::SimMountConfig mount;
    mount.periodicErrorArcsec = o.periodicErrorArcsec;
    mount.periodicPeriodSeconds = o.periodicPeriodSeconds;
    mount.driftRaArcsecPerSecond = o.driftRaArcsecPerSecond;
    mount.driftDecArcsecPerSecond = o.driftDecArcsecPerSecond;
    const sim::SimRigConfig rig{o.imageScaleArcsecPerPixel, o.cameraAngleDegrees};
    // Returns the pixel shift caused by the tracking error at a given time, with milliseconds
    // turned into seconds.
    const auto at = [&](std::uint32_t ms) {
        const sim::SimSkyOffset e = sim::trackingError(mount, ms / 1000.0);
        return sim::SimRig::skyShift(rig, e, mount.decDegrees);
    };
    const sim::SimRig::Shift start = at(fromMs);
    double peak = 0;
    // t runs from 0 to span and is clamped, so the end point is always sampled. For example, a
    // span of 2500 samples at 0, 1000, 2000 and 2500. A span of 0 samples once and gives 0.
    const std::uint32_t span = toMs - fromMs;
    for (std::uint32_t t = 0;; t = std::min(span, t + kDriftSampleMs)) {
        const sim::SimRig::Shift s = at(fromMs + t);
        // The distance is measured from the start position, so the result is the largest
        // excursion, not a path length.
        peak = std::max(peak, std::hypot(s.x - start.x, s.y - start.y));
        if (t == span)
            break;
    }
    return peak;
}

const char* methodName(const Program& program)
{
    // Any guideDrive other than 'T' reports "ao". 'T' reports socket for drive method 'b', else
    // lx200.
    if (program.settings.guideDrive != 'T')
        return "ao";
    return driveMethod(program) == 'b' ? "socket" : "lx200";
}

bool runGuide(Context& ctx, const GuideChoice& choice)
{
    Program& program = ctx.program;
    GuiderState& g = program.guider;
    Settings& s = program.settings;
    // What the run changes for itself, put back afterwards so that a later
    // save of the settings keeps the user's own choices.
    const char keptDrive = s.guideDrive, keptIgnoreAngle = s.ignoreRaAngle;
    const char keptMethodForRun = program.telescope.driveMethodForRun;
    if (choice.method == "lx200" || choice.method == "socket") {
        // lx200 maps to 'l' and socket to 'b'. Both put guiding on the telescope drive with 'T'.
        program.telescope.driveMethodForRun = choice.method == "lx200" ? 'l' : 'b';
        s.guideDrive = 'T';
    } else if (choice.method == "ao") {
        s.guideDrive = 'A';
        // The unit pushes the mount through its own output; guiding still
        // asks for a drive method, LX200 unless one is chosen.
        if (driveMethod(program) != 'l' && driveMethod(program) != 'b')
            program.telescope.driveMethodForRun = 'l';
    }
    // A training of this run is what the user wants guiding to use.
    if (g.mountTrained && g.useTrainedValues)
        s.ignoreRaAngle = 'n';
    const auto restore = [&] {
        s.guideDrive = keptDrive;
        s.ignoreRaAngle = keptIgnoreAngle;
        program.telescope.driveMethodForRun = keptMethodForRun;
    };

    if (!CameraFoundOrSaid(program)) {
        restore();
        return false;
    }
    // A picked star at 0, 0 is treated as no star picked.
    if (choice.mainCamera && program.measure.pickedStarX == 0 && program.measure.pickedStarY == 0) {
        ShowMessage(program.messages, kMsgOwnText,
                    "Please pick a guide star on the image first (guide --camera main guides on the picked star)");
        restore();
        return false;
    }
    // If the guider frame cannot be taken, no star is selected here and guiding goes on to report
    // it.
    if (!choice.mainCamera && !g.guideStarSelected && TakeGuiderFrame(program))
        SelectBrightestGuideStar(program); // none found: GuideSetup says so

    if (choice.exposureSeconds > 0) {
        // This exposure is left on the guider state after the run; restore does not undo it.
        g.guiderExposureUnit = 's';
        g.guiderExposureValue = int(choice.exposureSeconds);
    }
    // 1440 minutes is 86,400,000 ms, well inside std::uint32_t.
    const std::uint32_t ms = std::uint32_t(choice.minutes) * 60000u;
    const std::uint32_t start = program.clock.nowMs();
    if (choice.mainCamera)
        RunMainGuiding(program, ms);
    else
        RunGuiderGuiding(program, ms);
    const std::uint32_t end = program.clock.nowMs();
    // Read before restore so it names the method this run used.
    const char* method = methodName(program);
    restore();

    const GuideFigures f = guideFigures(g);
    // No frames and no losses means guiding never started.
    if (f.frames == 0 && f.lost == 0)
        return false; // guiding did not start; the reason has been shown
    std::fprintf(ctx.out, "guiding %s rms %.3f ra %.3f dec %.3f peak %.3f lost %d unguided ", method, f.total, f.ra,
                 f.dec, f.peak, f.lost);
    if (program.useSimulator)
        std::fprintf(ctx.out, "%.1f\n", unguidedDrift(program, start, end));
    else
        std::fputs("-\n", ctx.out);
    // Any lost star fails the step, even though the figures are printed.
    return f.lost == 0;
}

} // namespace

void addGuideVerbs(VerbTable& verbs)
{
    verbs.push_back(
        {"guide",
         {},
         "guide for MINUTES (1 to 1440) on the guider camera's guide star (without one selected, the brightest "
         "suitable star of a new guider frame) or, with --camera main, on the star picked on the image, then print "
         "'guiding METHOD rms PX ra PX dec PX peak PX lost N unguided PX': the RMS error in pixels in total and "
         "along RA and Dec (the trained axes, else x and y), the largest error, the lost-star events and, on the "
         "simulator, how far the star would have drifted unguided. --method picks LX200 pulses, the autoguider "
         "socket or the AO unit for this run (else the settings decide); a training of the same run (train) is "
         "used whatever 'Ignore RA Angle' says. Each run writes its guide log GUIDE<n>.CSV in the auto-save "
         "directory. --exposure takes guider frames of S seconds (1 to 10; else as they stand, 0.5 s at first). "
         "A lost star ends guiding and the pipeline (status 1) after the line",
         [](const Words& w) -> Step {
             GuideChoice choice;
             for (std::size_t i = 0; i < w.size(); ++i) {
                 if (w[i] == "--minutes")
                     choice.minutes = wholeNumber(w[++i], 1, kLongestGuideMinutes);
                 else if (w[i] == "--method") {
                     choice.method = w[++i];
                     if (choice.method != "lx200" && choice.method != "socket" && choice.method != "ao")
                         throw UsageError{"--method: '" + choice.method + "' is not lx200, socket or ao"};
                 } else if (w[i] == "--exposure") {
                     choice.exposureSeconds = wholeNumber(w[++i], 1, kLongestGuiderSeconds);
                 } else if (w[i] == "--camera") {
                     const std::string& camera = w[++i];
                     if (camera != "guider" && camera != "main")
                         throw UsageError{"--camera: '" + camera + "' is not guider or main"};
                     choice.mainCamera = camera == "main";
                 }
             }
             if (choice.minutes == 0)
                 throw UsageError{"needs --minutes N"};
             // The main camera moves the mount, so the AO unit is refused for it.
             if (choice.mainCamera && choice.method == "ao")
                 throw UsageError{"the main camera guides the mount: --method ao is for the guider camera"};
             return [choice](Context& ctx) { return runGuide(ctx, choice); };
         },
         {{"--minutes", {"N"}, true},
          {"--method", {"lx200|socket|ao"}},
          {"--camera", {"guider|main"}},
          {"--exposure", {"S"}}}});
}

} // namespace kor::cli
