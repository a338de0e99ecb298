#include "cli/Cli.h"

#include "display/BackgroundLevel.h"
#include "processing/AutoProcessing.h"
#include "processing/Filters.h"
#include "processing/MonoFromRaw.h"
#include "processing/Stretches.h"

#include <cmath>
#include <cstdlib>

namespace kor::cli {

namespace {

// A verb without parameters that runs one command.
Verb simple(std::string name, std::string help, void (*command)(Program&))
{
    return plainVerb(std::move(name), std::move(help), [command](Context& ctx) {
        command(ctx.program);
        return true;
    });
}

Verb kernelVerb(std::string name, KernelId id)
{
    return plainVerb(std::move(name), "the " + std::string(kernel(id).history) + " kernel", [id](Context& ctx) {
        kernelFilter(ctx.program, id);
        return true;
    });
}

// The power of the power-law stretch: one decimal from 0.1 to 3.0, as the dialog steps it.
double parsePower(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0.1 - 1e-9 && value <= 3.0 + 1e-9))
        throw UsageError{"'" + text + "' is not a power from 0.1 to 3.0"};
    return std::round(value * 10.0) / 10.0;
}

} // namespace

void addProcessingVerbs(VerbTable& verbs)
{
    verbs.push_back({"normal-stretch",
                     {"B", "W"},
                     "linear stretch, black point B 0-255, white point W 1-300 (nothing is done unless B is below W)",
                     [](const Words& p) -> Step {
                         const int black = int(wholeNumber(p[0], 0, 255));
                         const int white = int(wholeNumber(p[1], 1, 300));
                         return [black, white](Context& ctx) {
                             if (!normalStretch(ctx.program, black, white))
                                 std::fprintf(ctx.err, "normal-stretch: black is not below white, nothing done\n");
                             return true;
                         };
                     }});
    verbs.push_back({"power-stretch", {"P"}, "power-law stretch, power P 0.1-3.0 in steps of 0.1", [](const Words& p) {
                         const double power = parsePower(p[0]);
                         return Step([power](Context& ctx) {
                             powerStretch(ctx.program, power);
                             return true;
                         });
                     }});
    verbs.push_back(simple("sine-stretch", "sine-law stretch", sineStretch));
    verbs.push_back(simple("log-stretch", "logarithmic stretch", logStretch));
    verbs.push_back(simple("antilog-stretch", "antilogarithmic stretch", antilogStretch));
    verbs.push_back(simple("invert", "invert the image to a negative", invertImage));
    verbs.push_back(
        plainVerb("remove-background", "remove the background below the sky level of the image", [](Context& ctx) {
            // The window repaints after every change, and the paint measures the
            // level this works from; without a window nothing has painted, so
            // measure it here the way the paint does.
            Workspace& ws = ctx.program.workspace;
            ws.lastPaintBackgroundLevel = BackgroundLevelByInterior(ws);
            if (!removeBackground(ctx.program))
                std::fprintf(ctx.err, "remove-background: background level %d is below 3, nothing done\n",
                             ctx.program.workspace.lastPaintBackgroundLevel);
            return true;
        }));
    verbs.push_back({"non-linear-stretch", {"P"}, "rational stretch for nebulae, power P 1-50", [](const Words& p) {
                         const int power = int(wholeNumber(p[0], 1, 50));
                         return Step([power](Context& ctx) {
                             nonLinearStretch(ctx.program, power);
                             return true;
                         });
                     }});
    verbs.push_back({"unsharp-mask", {"R", "K"}, "unsharp mask, radius R 1-7, power K 1-7", [](const Words& p) -> Step {
                         const int radius = int(wholeNumber(p[0], 1, 7));
                         const int power = int(wholeNumber(p[1], 1, 7));
                         return [radius, power](Context& ctx) {
                             UnsharpMask(ctx.program, radius, power, true);
                             return true;
                         };
                     }});
    verbs.push_back(
        {"median", {"R", "Q"}, "conditional median, radius R 1-3, power Q in tenths 1-10", [](const Words& p) -> Step {
             const int radius = int(wholeNumber(p[0], 1, 3));
             const int power = int(wholeNumber(p[1], 1, 10));
             return [radius, power](Context& ctx) {
                 MedianFilter(ctx.program, radius, power);
                 return true;
             };
         }});
    verbs.push_back(kernelVerb("low-pass", KernelId::LowPass));
    verbs.push_back(kernelVerb("gaussian", KernelId::Gaussian));
    verbs.push_back(kernelVerb("high-pass-low", KernelId::HighPassLowPower));
    verbs.push_back(kernelVerb("high-pass-high", KernelId::HighPassHighPower));
    verbs.push_back(kernelVerb("smoother-sharper", KernelId::SmootherSharper));
    verbs.push_back(kernelVerb("bas-relief", KernelId::BasRelief));
    verbs.push_back(simple("gradient", "remove a linear background gradient", GradientFilter));
    verbs.push_back(simple("mirror", "mirror the image left to right", MirrorImage));
    verbs.push_back(simple("flip", "flip the image top to bottom", FlipImage));
    verbs.push_back({"mono-from-raw",
                     {"N"},
                     "single-filter image from a raw frame, matrix position N 1-4 (R, G, G, B)",
                     [](const Words& p) -> Step {
                         const int position = int(wholeNumber(p[0], kFirstMatrixPosition, kLastMatrixPosition));
                         return [position](Context& ctx) {
                             return createMonoFromRaw(ctx.program, position) == MonoFromRawResult::Built;
                         };
                     }});
    verbs.push_back(simple("auto-process", "run the auto-processing chain chosen in the settings", RunAutoProcessing));
}

} // namespace kor::cli
