/*
 * Provides the focus verbs. focus runs the camera's focus loop for a given number of frames and
 * prints the peak and FWHM of each. focus-measure measures a window of the current image without
 * the camera. planFocus checks the options. runFocus prepares the exposure, sets the focus
 * exposure, binning, auto-exposure and frame position, and hands RunFocusLoop a
 * PrintingFocusPanel. The loop calls the panel's showWaitCursor before a frame, which records the
 * exposure, and RefreshPanel after it, which prints a line and stops the loop once enough frames
 * are shown.
 */
#include "cli/Cli.h"

#include "camera/Exposure.h"
#include "camera/FocusMode.h"
#include "measure/FocusMeasure.h"
#include "messages/Messages.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

namespace kor::cli {

namespace {

// Upper bound for --frames.
constexpr long kMaxFrames = 10000;
// Focus mode takes exposures under 100 seconds.
constexpr long kLongestFocusMs = 99999;
// Used when --time is not given.
constexpr std::int32_t kDefaultFocusMs = 100;

struct FocusRequest {
    // 0 means --frames was not given, which planFocus refuses.
    long frames = 0;
    std::int32_t ms = kDefaultFocusMs;
    bool autoExposure = false;
    bool binned = false;
    bool centred = false;
    long centreX = 0, centreY = 0;
};

// "--time" for focusing: 1 to 99999 ms, or 1 to 99 s, as 50ms or 2s.
std::int32_t focusTime(const std::string& text)
{
    // For example, "50ms" gives 50 and "2s" gives 2000. "100s" is refused because the seconds
    // limit is 99999 / 1000 = 99 in integer division, and "100000ms" is refused as over 99999.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    const std::string suffix = text.substr(digits);
    long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + digits, v);
    const bool number = digits > 0 && ec == std::errc() && end == text.data() + digits;
    if (number && suffix == "ms" && v >= 1 && v <= kLongestFocusMs)
        return std::int32_t(v);
    if (number && suffix == "s" && v >= 1 && v <= kLongestFocusMs / 1000)
        return std::int32_t(v * 1000);
    throw UsageError{"'" + text + "' is no focus exposure: give 1 to 99999 ms or 1 to 99 s, as 50ms or 2s"};
}

// The loop's panel on the command line: a line for each frame, and the
// loop stopped after the frames asked for.
struct PrintingFocusPanel final : FocusPanel {
    // A reference, so the panel must not outlive the Context. runFocus keeps it on its own stack.
    Context& ctx;
    long frames;
    long shown = 0;
    std::int32_t frameMs = 0;

    PrintingFocusPanel(Context& c, long n) : ctx(c), frames(n) {}
    bool RefreshPanel() override
    {
        // Each refresh counts as one frame shown, and the count is what runFocus compares with the
        // frames asked for.
        ++shown;
        const MeasureState& m = ctx.program.measure;
        std::fprintf(ctx.out, "frame %ld exposure %dms peak %u fwhm %u\n", shown, int(frameMs),
                     unsigned(m.FocusMaxValue), unsigned(m.FocusFwhm));
        // Asks the loop to stop once the requested number is reached. The refresh itself always
        // reports success.
        if (shown >= frames)
            StopFocusLoop(ctx.program);
        return true;
    }
    void invalidatePanel() override {}
    // Shown just before each frame is taken, with the exposure it is taken with.
    void showWaitCursor(bool on) override
    {
        if (on) {
            const ExposureState& e = ctx.program.exposure;
            // Read before each frame because --auto-exposure can change the exposure between
            // frames, so the printed time is the one the frame used.
            frameMs = focusExposureMs(e.ExposureUnit, e.ExposureValue);
        }
    }
    void exposureChanged() override {}
};

bool runFocus(Context& ctx, const FocusRequest& request)
{
    Program& program = ctx.program;
    ExposureState& e = program.exposure;
    if (!PrepareExposure(program))
        return false;
    // Converts the millisecond request into the exposure state's unit and value.
    deriveFocusExposure(e, request.ms);
    e.focus.AutoChangeExposure = request.autoExposure;
    e.focus.BinFocusFrame = request.binned;
    if (request.centred) {
        // The frame centred there, kept on the sensor.
        e.focusCentreX = std::clamp(int(request.centreX) - kFocusSide / 2, 0, kFullWidth - kFocusSide);
        e.focusCentreY = std::clamp(int(request.centreY) - kFocusSide / 2, 0, kFullHeight - kFocusSide);
    }
    PrintingFocusPanel panel(ctx, request.frames);
    RunFocusLoop(program, panel);
    // A camera that went away ended the loop early (reported).
    return program.camera.CameraPresent && panel.shown == request.frames;
}

Step planFocus(const Words& options)
{
    FocusRequest request;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        // options.at throws std::out_of_range when an option's value word is missing.
        if (option == "--frames")
            request.frames = wholeNumber(options.at(++i), 1, kMaxFrames);
        else if (option == "--time")
            request.ms = focusTime(options.at(++i));
        else if (option == "--auto-exposure")
            request.autoExposure = true;
        else if (option == "--bin")
            request.binned = true;
        else if (option == "--centre") {
            request.centred = true;
            request.centreX = wholeNumber(options.at(++i), 0, kFullWidth - 1);
            request.centreY = wholeNumber(options.at(++i), 0, kFullHeight - 1);
        }
    }
    if (request.frames == 0)
        throw UsageError{"needs --frames, as --frames 5"};
    return [request](Context& ctx) { return runFocus(ctx, request); };
}

Step planFocusMeasure(const Words& options)
{
    long x = 0, y = 0;
    // Defaults to 0 0. With several --at options, the last one wins.
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i] == "--at") {
            x = wholeNumber(options.at(++i), 0, kFullWidth - 1);
            y = wholeNumber(options.at(++i), 0, kFullHeight - 1);
        }
    return [x, y](Context& ctx) {
        Program& program = ctx.program;
        const Workspace& ws = program.workspace;
        // The window is checked against the current image's size, which may be smaller than the
        // full sensor.
        if (x + kFocusSide > ws.ImageWidth || y + kFocusSide > ws.ImageHeight) {
            ShowMessage(program.messages, kMsgOwnText,
                        "The 128 x 128 focus frame at " + std::to_string(x) + ", " + std::to_string(y) +
                            " does not fit in the " + std::to_string(ws.ImageWidth) + " x " +
                            std::to_string(ws.ImageHeight) + " image");
            return false;
        }
        // Image rows are ImageWidth apart, so each of the window's rows is copied into one
        // contiguous buffer for the measurement.
        std::array<std::uint16_t, std::size_t(kFocusSide) * kFocusSide> frame;
        for (int row = 0; row < kFocusSide; ++row)
            std::copy_n(ws.CurrentImage.data() + std::size_t(y + row) * ws.ImageWidth + x, kFocusSide,
                        frame.data() + std::size_t(row) * kFocusSide);
        const FocusFigures f = measureFocusFrame(frame.data());
        MeasureFocusFwhm(program, frame.data());
        // The peak position is relative to the window, so x and y are added to print image
        // coordinates.
        std::fprintf(ctx.out, "peak %u at %ld %ld fwhm %u\n", unsigned(f.peak), x + f.peakX, y + f.peakY,
                     unsigned(f.width));
        return true;
    };
}

} // namespace

void addFocusVerbs(VerbTable& verbs)
{
    verbs.push_back({"focus-measure",
                     {},
                     "the focus figures of the 128 x 128 frame whose top-left corner is at --at X Y (default "
                     "0 0, the start of the image): prints 'peak P at X Y fwhm W', the brightest pixel with a "
                     "bright pixel above it, where it is, and the star's width in pixels at half its height "
                     "in that pixel's row",
                     planFocusMeasure,
                     {{"--at", {"X", "Y"}}}});
    verbs.push_back(
        {"focus",
         {},
         "focus mode on the camera: --frames 1-10000 focus frames of 128 x 128 pixels read around the focus "
         "frame (--centre X Y centres it on that full-resolution position, default origin 1886 1244), each "
         "exposed --time 1-99999 ms or 1-99 s, as 50ms or 2s (default 100ms); prints 'frame N exposure Tms "
         "peak P fwhm W' for each. --auto-exposure doubles the exposure after a frame peaking below 32000 "
         "and halves it from 64001 on; --bin reads the frame binned 2 x 1 over twice the area. Writes the "
         "focus picture korT53kf.bmp in the root directory",
         planFocus,
         {{"--frames", {"N"}, true}, {"--time", {"T"}}, {"--auto-exposure"}, {"--bin"}, {"--centre", {"X", "Y"}}}});
}

} // namespace kor::cli
