/*
 * Adds redisplay, which writes the display bitmap the way the window would show the image, and
 * ramp, which refills the workspace with its test pattern. redisplay's options become a request at
 * plan time. At run time the request is copied into the workspace's display flags and a new
 * Display runs its pipeline and prints the bitmap's path and size.
 */
#include "cli/Cli.h"

#include "display/Display.h"

namespace kor::cli {

namespace {

// The display flags are set exactly as given (those not given are cleared),
// then the window's pipeline runs.
struct RedisplayRequest {
    bool binDisplay = false, falseColour = false, autoContrast = false, stretch = false;
    DisplayStretchSettings stretchSettings;
};

bool runRedisplay(Context& ctx, const RedisplayRequest& request)
{
    Workspace& ws = ctx.program.workspace;
    // A fresh Display for each step, so stretch settings never carry over from an earlier
    // redisplay.
    Display display;
    display.stretch = request.stretchSettings;
    // The flags are written into the workspace and stay set after the step, even when the
    // redisplay fails.
    ws.BinDisplay = request.binDisplay;
    ws.FalseColour = request.falseColour;
    ws.AutoContrast = request.autoContrast;
    ws.DisplayStretch = request.stretch;
    if (!display.redisplay(ctx.program))
        return false;
    // Prints the bitmap path followed by its width and height, such as "NAME 640 x 480".
    std::fprintf(ctx.out, "%s %d x %d\n", ctx.program.paths.displayBitmap().c_str(), display.picture()->width,
                 display.picture()->height);
    return true;
}

Step planRedisplay(const Words& options)
{
    RedisplayRequest request;
    // The words are only option words followed by their values, and planPipeline guarantees that
    // --display-stretch has both of its values.
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& o = options[i];
        if (o == "--bin-display") {
            request.binDisplay = true;
        } else if (o == "--false-colour") {
            request.falseColour = true;
        } else if (o == "--auto-contrast") {
            request.autoContrast = true;
        } else if (o == "--display-stretch") {
            // The power must be a whole number within its bounds; it is converted to double only
            // for the display.
            request.stretchSettings.power = double(
                wholeNumber(options[i + 1], DisplayStretchSettings::kMinPower, DisplayStretchSettings::kMaxPower));
            request.stretchSettings.black = int(wholeNumber(options[i + 2], 0, DisplayStretchSettings::kMaxBlack));
            request.stretch = true;
            i += 2;
        }
    }
    return [request](Context& ctx) { return runRedisplay(ctx, request); };
}

} // namespace

void addDisplayVerbs(VerbTable& verbs)
{
    verbs.push_back({"redisplay",
                     {},
                     "write the display bitmap " + std::string(Paths::kDisplayBitmapName) +
                         " in the root as the window shows the image, with the display flags given set and the "
                         "others cleared; --display-stretch power P 2-50, black B 0-250",
                     planRedisplay,
                     {{"--bin-display"}, {"--false-colour"}, {"--auto-contrast"}, {"--display-stretch", {"P", "B"}}}});
    verbs.push_back(plainVerb("ramp", "reset the image to the start-up test pattern", [](Context& ctx) {
        ctx.program.workspace.FillTestPatterns();
        return true;
    }));
}

} // namespace kor::cli
