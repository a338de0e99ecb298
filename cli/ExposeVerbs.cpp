/*
 * Turns the words of the expose verb into a checked request when the line is planned, and into a
 * step that later writes that request into the program's exposure state and runs one camera
 * series. planExpose walks the option words and calls parseTime for --time. The returned step
 * holds its own copy of the request and calls runExpose when the pipeline runs. runExpose changes
 * nothing unless PrepareExposure succeeds. After the series it fails the step when a dark or flat
 * that was asked for did not load.
 */
#include "cli/Cli.h"

#include "camera/Exposure.h"

#include <charconv>

namespace kor::cli {

namespace {

// Upper bound for the --time number. It is also the largest std::int16_t, so the cast in parseTime
// keeps the value exactly.
constexpr long kMaxExposureValue = 32767;
constexpr long kMaxExposureCount = 99;

// A series as the expose verb asks for it.
struct ExposeRequest {
    // Checked to 1 to 4 by planExpose and written to the workspace, not to the exposure state.
    long mode = 1;
    long count = 1;
    char unit = 0; // as ExposureState::ExposureUnit; 0 until --time is given
    // Stays 0 until parseTime stores a value it has checked to lie in 1 to 32767.
    std::int16_t value = 0;
    // An empty path means no calibration: runExpose derives AutoDark and AutoFlat from whether
    // these are empty.
    std::string dark, flat;
    // A series of more than one frame is stacked by slew-and-sum.
    bool average = false;         // each frame contributes its values divided by the count
    bool alternativeSlew = false; // align on brightness profiles, not on the picked guide star
};

// "--time" takes a whole number with its unit: 5ms, 2s or 3m.
void parseTime(const std::string& text, ExposeRequest& request)
{
    // The leading digits are the number and the rest is the unit. For example, "2s" gives 1 digit,
    // suffix "s", unit 's' and value 2. "500ms" gives unit 'q' and value 500. "2h" or a bare "ms"
    // is refused.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    const std::string suffix = text.substr(digits);
    const char unit = suffix == "ms" ? 'q' : suffix == "s" ? 's' : suffix == "m" ? 'm' : 0;
    long v = 0;
    // from_chars reads only the digit span, so ec reports a number too long for a long before the
    // range test runs.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + digits, v);
    if (!unit || digits == 0 || ec != std::errc() || end != text.data() + digits || v < 1 || v > kMaxExposureValue)
        throw UsageError{"'" + text + "' is no exposure time: give 1 to 32767 with ms, s or m, as 2s"};
    // The request is written only after every check passes, so a refused time leaves it untouched.
    request.unit = unit;
    request.value = std::int16_t(v);
}

bool runExpose(Context& ctx, const ExposeRequest& request)
{
    Program& program = ctx.program;
    ExposureState& e = program.exposure;
    // Nothing in the program is changed when preparation fails.
    if (!PrepareExposure(program))
        return false;
    program.workspace.ExposureMode = std::int16_t(request.mode);
    e.ExposureUnit = request.unit;
    e.ExposureValue = request.value;
    e.ExposureCount = std::int16_t(request.count);
    // Continuous mode, the pre-exposure delay and auto-save are forced off so the step takes
    // exactly one series, whatever earlier settings were.
    e.ContinuousMode = false;
    e.DelayBeforeExposure = false;
    e.AutoSave = false;
    e.AutoDark = !request.dark.empty();
    e.AutoFlat = !request.flat.empty();
    e.AverageExposures = request.average;
    e.AlternativeSlew = request.alternativeSlew;
    // The stored paths are replaced only when given, so a path kept in the program from before
    // stays there.
    if (e.AutoDark)
        program.files.DarkFramePath = request.dark;
    if (e.AutoFlat)
        program.files.FlatFieldPath = request.flat;
    if (!RunExposureSeries(program))
        return false;
    // A frame that could not be calibrated as asked was reported; the step fails.
    return (!e.AutoDark || e.DarkLoaded) && (!e.AutoFlat || e.FlatLoaded);
}

Step planExpose(const Words& options)
{
    ExposeRequest request;
    // --average and --alternative-slew take no value. Every other option consumes the next word as
    // its value.
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        if (option == "--average" || option == "--alternative-slew") {
            (option == "--average" ? request.average : request.alternativeSlew) = true;
            continue;
        }
        const std::string& value = options[++i];
        if (option == "--mode")
            request.mode = wholeNumber(value, 1, 4);
        else if (option == "--time")
            parseTime(value, request);
        else if (option == "--count")
            request.count = wholeNumber(value, 1, kMaxExposureCount);
        else if (option == "--dark" || option == "--flat")
            (option == "--dark" ? request.dark : request.flat) = value;
        // An empty --dark or --flat value would otherwise quietly switch that calibration off, so
        // any empty value is refused.
        if (value.empty())
            throw UsageError{option + " needs a value"};
    }
    // A unit of 0 means --time was never given, because parseTime sets a nonzero unit or throws.
    if (!request.unit)
        throw UsageError{"needs --time, as --time 2s"};
    // The request is captured by value, so the step does not depend on this stack frame.
    return [request](Context& ctx) { return runExpose(ctx, request); };
}

} // namespace

void addExposeVerbs(VerbTable& verbs)
{
    verbs.push_back(
        {"expose",
         {},
         "take a series with the camera into the current image: --mode 1-4 (default 1), --time 1-32767 "
         "with its unit ms, s or m, as 2s (needed), --count 1-99 frames (default 1); --dark and --flat "
         "name raw frames subtracted from and applied to each frame. The frames of a series are added up "
         "with the drift between them undone, following the star found last by centroid X Y (--alternative-slew: "
         "comparing the brightness of the region of rows 100-199, columns 200-299 instead); --average divides "
         "each frame by the count",
         planExpose,
         {{"--mode", {"N"}},
          {"--time", {"T"}, true},
          {"--count", {"K"}},
          {"--dark", {"FILE"}},
          {"--flat", {"FILE"}},
          {"--average"},
          {"--alternative-slew"}}});
}

} // namespace kor::cli
