/*
 * Registers the guider camera verbs: guider-frame, select-guide-star and train. Each plan function
 * parses its option words when the command line is read, throwing UsageError on bad input. It
 * returns a Step lambda that captures the parsed values and runs later against the Context's
 * Program. The steps share the Program's GuiderState. The exposure, median and bin choices of
 * guider-frame stay in force for later frames. select-guide-star sets the star that train uses,
 * and train selects the brightest star itself when none is selected.
 */
#include "cli/Cli.h"

#include "camera/CameraLink.h"
#include "display/DisplayPipeline.h"
#include "guiding/GuiderFrame.h"
#include "guiding/Training.h"
#include "messages/Messages.h"
#include "telescope/Telescope.h"
#include "workspace/Workspace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>

namespace kor::cli {

namespace {

// Shown when a mount or main training is asked for while driveMethod is 'n'; AO training skips
// this check.
constexpr const char* kNoDriveMethod = "Please select a telescope drive method before using autoguider";

// The guider exposure from "--time": 10 to 5000 ms in hundredths, up to
// 10000 ms in tenths, or 1 to 10 s, as 50ms, 300ms or 2s; the finest unit that
// holds it exactly, as the panel would set it.
struct GuiderExposure {
    // 'h' for hundredths of a second or 't' for tenths. guiderTime returns only these two, while
    // the dark text in planGuiderFrame writes any other unit as seconds.
    char unit;
    int value;
};
// Converts to milliseconds, then picks the finest unit. "2s" gives 2000 ms, which is a multiple of
// 10 and at most 5000, so {'h', 200}. "7000ms" is over 5000 but a multiple of 100, so {'t', 70}.
// "7050ms" and "15ms" fit neither and throw.
GuiderExposure guiderTime(const std::string& text)
{
    // A trailing 's' not preceded by 'm' means seconds; "s" alone is too short for either form and
    // is rejected.
    const bool seconds = text.size() > 1 && text.back() == 's' && text[text.size() - 2] != 'm';
    const bool millis = text.size() > 2 && text.compare(text.size() - 2, 2, "ms") == 0;
    const UsageError bad{"'" + text +
                         "' is not a guider exposure: 10ms to 5000ms in steps of 10, whole tenths "
                         "up to 10000ms, or 1s to 10s"};
    if (!seconds && !millis)
        throw bad;
    long ms = 0;
    try {
        ms = seconds ? wholeNumber(text.substr(0, text.size() - 1), 1, 10) * 1000
                     : wholeNumber(text.substr(0, text.size() - 2), 10, 10000);
    } catch (const UsageError&) {
        // Out-of-range or non-numeric counts get this one exposure message instead of
        // wholeNumber's own.
        throw bad;
    }
    if (ms % 10 == 0 && ms <= 5000)
        return {'h', int(ms / 10)};
    if (ms % 100 == 0)
        return {'t', int(ms / 100)};
    throw bad;
}

struct FrameRequest {
    bool dark = false, median = false, bin = false;
    std::optional<GuiderExposure> exposure;
};

// Unknown words are passed over here; --time consumes the word after it, and a later --time
// replaces an earlier one.
Step planGuiderFrame(const Words& options)
{
    FrameRequest r;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == "--dark")
            r.dark = true;
        else if (options[i] == "--median")
            r.median = true;
        else if (options[i] == "--bin")
            r.bin = true;
        else if (options[i] == "--time")
            r.exposure = guiderTime(options.at(++i));
    }
    return [r](Context& ctx) {
        Program& program = ctx.program;
        GuiderState& g = program.guider;
        // Nothing changes in the state unless the camera check passes.
        if (!CameraFoundOrSaid(program))
            return false;
        // The choices hold for the rest of the run, as the panel's do.
        if (r.exposure) {
            g.guiderExposureUnit = r.exposure->unit;
            g.guiderExposureValue = r.exposure->value;
        }
        // --median and --bin can only switch these on; a later guider-frame without them leaves
        // them on.
        if (r.median)
            g.guiderMedian = true;
        if (r.bin)
            program.settings.guiderBin2x2 = 'y';
        // The dark flag is raised only around this one frame and lowered whether or not the frame
        // was taken, so later frames are ordinary ones.
        g.TakingGuiderDark = r.dark;
        const bool taken = TakeGuiderFrame(program);
        g.TakingGuiderDark = false;
        if (!taken)
            return false;
        if (r.dark) {
            // "Take DarkFrame": the frame becomes the dark, applied to every later frame.
            std::copy_n(program.workspace.GuiderImage.data(), std::size_t(kGuiderWidth) * kGuiderHeight,
                        program.workspace.GuiderImage3.data());
            g.guiderDarkTaken = true;
            g.applyGuiderDark = true;
            char text[32];
            // The width of 2 pads single digits: 5 tenths gives " 5 tenth ", 50 hundredths gives
            // "50 hundredth ".
            std::snprintf(text, sizeof text, "%2d%s", g.guiderExposureValue,
                          g.guiderExposureUnit == 'h'   ? " hundredth "
                          : g.guiderExposureUnit == 't' ? " tenth "
                                                        : " second ");
            g.guiderDarkText = text;
        }
        // Written after every frame, dark or not. A write failure fails the step even though the
        // frame, and any dark, are already kept.
        const BitmapResult written = writeGuiderPicture(program);
        if (written != BitmapResult::Ok) {
            ShowMessage(program.messages, bitmapFailureMessage(written));
            return false;
        }
        // Prints the exposure and the two histogram bins as GuiderState holds them after the
        // frame.
        std::fprintf(ctx.out, "guider %s%dms mode %d top %d\n", r.dark ? "dark " : "", g.GuiderExposureMs,
                     g.GuiderModeBin, g.GuiderTopBin);
        return true;
    };
}

void printGuideStar(Context& ctx)
{
    std::fprintf(ctx.out, "guide star %d %d\n", ctx.program.guider.guideStarX, ctx.program.guider.guideStarY);
}

// A fresh guider frame, then the star at (x, y) or the brightest suitable one.
bool selectGuideStar(Context& ctx, std::optional<std::pair<int, int>> at)
{
    Program& program = ctx.program;
    if (!CameraFoundOrSaid(program) || !TakeGuiderFrame(program))
        return false;
    // Cleared before choosing, so a failed selection leaves no star selected and a later train
    // selects one afresh.
    program.guider.guideStarSelected = false;
    const bool selected = at ? SelectGuideStarAt(program, at->first, at->second) : SelectBrightestGuideStar(program);
    if (!selected)
        return false;
    printGuideStar(ctx);
    return true;
}

Step planSelectGuideStar(const Words& options)
{
    std::optional<std::pair<int, int>> at;
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i] == "--at") {
            // --at takes two guider pixel coordinates. A later --at replaces an earlier one.
            const int x = int(wholeNumber(options.at(i + 1), 0, kGuiderWidth - 1));
            const int y = int(wholeNumber(options.at(i + 2), 0, kGuiderHeight - 1));
            at = std::pair{x, y};
            i += 2;
        }
    return [at](Context& ctx) { return selectGuideStar(ctx, at); };
}

enum class TrainKind { Mount, Ao, Main };

Step planTrain(const Words& options)
{
    TrainKind kind = TrainKind::Mount;
    std::optional<std::pair<int, int>> star;
    bool ao = false, main = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == "--ao")
            ao = true;
        else if (options[i] == "--main")
            main = true;
        else if (options[i] == "--star") {
            // --star is in full-resolution main-image pixels, not guider pixels.
            star = std::pair{int(wholeNumber(options.at(i + 1), 0, kFullWidth - 1)),
                             int(wholeNumber(options.at(i + 2), 0, kFullHeight - 1))};
            i += 2;
        }
    }
    // Allowed combinations: none (mount), --ao alone, or --main with --star. Any other mix is
    // rejected before anything runs.
    if (ao && main)
        throw UsageError{"--ao and --main train different things: give one of them"};
    if (main && !star)
        throw UsageError{"--main needs --star X Y, the guide star on the main image"};
    if (star && !main)
        throw UsageError{"--star is for --main"};
    kind = ao ? TrainKind::Ao : main ? TrainKind::Main : TrainKind::Mount;

    return [kind, star](Context& ctx) {
        Program& program = ctx.program;
        if (!CameraFoundOrSaid(program))
            return false;
        // Mount and main training move the telescope, so they need a drive method; AO training
        // does not.
        if (kind != TrainKind::Ao && driveMethod(program) == 'n') {
            ShowMessage(program.messages, kMsgOwnText, kNoDriveMethod);
            return false;
        }
        GuiderState& g = program.guider;
        // star is always set here, because the parse rejects --main without --star.
        if (kind == TrainKind::Main) {
            program.measure.pickedStarX = star->first;
            program.measure.pickedStarY = star->second;
            if (TrainMainGuiding(program) != TrainingResult::Trained)
                return false;
            const Settings& s = program.settings;
            std::fprintf(ctx.out, "trained main ra-rate %d dec-rate %d ra-backlash %d dec-backlash %d\n",
                         s.raPixelsPerSecond, s.decPixelsPerSecond, s.raBacklash, s.decBacklash);
            return true;
        }
        // Mount and AO training use the guider guide star, taking a fresh frame and the brightest
        // star when none is selected yet. Main training uses the picked main-image star instead.
        if (!g.guideStarSelected && !selectGuideStar(ctx, std::nullopt))
            return false;
        if (kind == TrainKind::Ao) {
            if (TrainGuiderAo(program) != TrainingResult::Trained)
                return false;
            std::fprintf(ctx.out, "trained ao ra-scale %d dec-scale %d\n", program.settings.aoTrainedRaScale,
                         program.settings.aoTrainedDecScale);
            return true;
        }
        if (TrainGuiderMount(program) != TrainingResult::Trained)
            return false;
        // trainedAngle is in radians and is printed in degrees: an angle of pi/2 prints as 90.0.
        std::fprintf(ctx.out,
                     "trained mount ra %.2f %.2f rate %d dec %.2f %.2f rate %d backlash ra %d dec %d "
                     "angle %.1f quadrant %d\n",
                     double(g.trainedRaVectorXf), double(g.trainedRaVectorYf), g.trainedRaRate,
                     double(g.trainedDecVectorXf), double(g.trainedDecVectorYf), g.trainedDecRate, g.trainedRaBacklash,
                     g.trainedDecBacklash, double(g.trainedAngle) * 180 / std::numbers::pi, g.trainedQuadrant);
        return true;
    };
}

} // namespace

// Verbs for the guider camera: its frames, the guide star and the trainings.
void addGuiderVerbs(VerbTable& verbs)
{
    // Each entry gives the verb name, its positional parameters, the help text, the plan function
    // and the option names with their argument names.
    verbs.push_back({"guider-frame",
                     {},
                     "one frame of the guider camera (500 x 290) into the guider image, exposed --time T (10ms "
                     "to 5000ms in steps of 10, whole tenths up to 10000ms, or 1s to 10s; default 500ms); prints "
                     "'guider Tms mode M top B' ('guider dark ...' for a dark frame), the most populated and the "
                     "highest lit histogram bins (of 256 "
                     "counts). --median removes hot pixels with the 3 x 3 median test, --bin reads it binned "
                     "2 x 2, --dark takes it as the guider dark frame (with --sim-covered on the simulator), "
                     "taken off every later frame of the run. The choices hold for the rest of the run. Writes "
                     "the guider picture korT53kg.bmp in the root directory",
                     planGuiderFrame,
                     {{"--time", {"T"}}, {"--dark"}, {"--median"}, {"--bin"}}});
    verbs.push_back({"select-guide-star",
                     {},
                     "takes a guider frame and selects the guide star: the star at guider pixel --at X Y (at "
                     "least the \"Radius of Guide Star Mask\" from each edge), else the brightest star that is "
                     "not saturated and lies 25 pixels and the mask radius away from the edges; prints "
                     "'guide star X Y'",
                     planSelectGuideStar,
                     {{"--at", {"X", "Y"}}}});
    verbs.push_back(
        {"train",
         {},
         "guide training on the camera, with the guide star selected (else the brightest suitable one, as "
         "select-guide-star): the mount through the drive method (--drive or the settings), printing 'trained "
         "mount ra X Y rate R dec X Y rate R backlash ra B dec B angle DEG quadrant Q' (pixels a second, "
         "pixels, and the direction of a west move on the guider picture, clockwise from +x); --ao the "
         "adaptive-optics unit, printing 'trained ao ra-scale S dec-scale S' (steps a pixel, saved in the "
         "settings); --main the main camera on a focus frame around --star X Y (full-resolution pixels), "
         "printing 'trained main ra-rate R dec-rate D ra-backlash B dec-backlash B' (saved in the settings). "
         "The training time is the program default, 2 s",
         planTrain,
         {{"--ao"}, {"--main"}, {"--star", {"X", "Y"}}}});
}

} // namespace kor::cli
