/*
 * Registers the image-processing verbs: stretches, filters, kernels, mirror and flip,
 * mono-from-raw, colour synthesis and auto-processing. Numeric parameters are range-checked by
 * wholeNumber when the command line is parsed, and the step then runs one Program routine. The
 * simple and kernelVerb helpers wrap routines that take no parameters, and their steps always
 * succeed. normal-stretch and remove-background write a note to the error stream when nothing was
 * done but still succeed. mono-from-raw and synthesize-colour fail on any result other than
 * success. synthesize-colour and auto-process apply their options for one run over the stored
 * choices and leave those choices unchanged.
 */
#include "cli/Cli.h"

#include "display/BackgroundLevel.h"
#include "processing/AutoProcessing.h"
#include "processing/ColourSynthesis.h"
#include "processing/Filters.h"
#include "processing/MonoFromRaw.h"
#include "processing/Stretches.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace kor::cli {

namespace {

// A verb without parameters that runs one command.
Verb simple(std::string name, std::string help, void (*command)(Program&))
{
    // The command returns nothing, so the step reports success unconditionally.
    return plainVerb(std::move(name), std::move(help), [command](Context& ctx) {
        command(ctx.program);
        return true;
    });
}

Verb kernelVerb(std::string name, KernelId id)
{
    // The help text is the kernel's history name, such as "the <history> kernel".
    return plainVerb(std::move(name), "the " + std::string(kernel(id).history) + " kernel", [id](Context& ctx) {
        kernelFilter(ctx.program, id);
        return true;
    });
}

// The power of the power-law stretch: one decimal from 0.1 to 3.0, as the dialog steps it.
double parsePower(const std::string& text)
{
    // strtod leaves end at the first unread character. The empty check is needed because an empty
    // string ends at its terminator and would otherwise pass.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The 1e-9 margin admits values such as 0.1 and 3.0 that parse a hair outside the exact
    // bounds.
    if (text.empty() || *end != '\0' || !(value >= 0.1 - 1e-9 && value <= 3.0 + 1e-9))
        throw UsageError{"'" + text + "' is not a power from 0.1 to 3.0"};
    // Rounds to one decimal, half away from zero: 1.25 becomes 12.5, then 13, then 1.3; 0.14
    // becomes 0.1.
    return std::round(value * 10.0) / 10.0;
}

// synthesize-colour: the options given override the stored dialog choices for
// this run only; the stored choices are left as they are.
struct SynthesisOverrides {
    // An unset field keeps the stored choice. removeBackground and highPass are only ever set to
    // true, so the options can switch those steps on but never off.
    std::optional<bool> daylight, infrared, antiAlias, removeBackground, highPass;
    std::optional<int> lineOffset, pixelOffset;
    std::optional<AutoStretchMode> stretch;
    // Only used when stretch is User.
    int userPower = 0;
    std::optional<std::pair<int, int>> unsharp;

    // Takes the stored choices by value and returns the changed copy, so the stored choices are
    // not touched.
    ColourSynthesisChoices applied(ColourSynthesisChoices c) const
    {
        c.daylight = daylight.value_or(c.daylight);
        c.infrared = infrared.value_or(c.infrared);
        c.antiAlias = antiAlias.value_or(c.antiAlias);
        c.offsets.line = lineOffset.value_or(c.offsets.line);
        c.offsets.pixel = pixelOffset.value_or(c.offsets.pixel);
        if (stretch) {
            // Sets the stretch mode through setAutoStretchMode; the user power is written only for
            // the User mode.
            setAutoStretchMode(c.chain, *stretch);
            if (*stretch == AutoStretchMode::User)
                c.chain.userStretchPower = std::int16_t(userPower);
        }
        if (removeBackground)
            c.chain.removeBackground = 'y';
        if (highPass)
            c.chain.highPassLowPower = 'y';
        if (unsharp) {
            c.chain.unsharpMask = 'y';
            c.chain.unsharpDiameter = std::int16_t(unsharp->first);
            c.chain.unsharpPower = std::int16_t(unsharp->second);
        }
        return c;
    }
};

Step planSynthesizeColour(const Words& words)
{
    SynthesisOverrides o;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& option = words[i];
        if (option == "--daylight")
            o.daylight = true;
        else if (option == "--ir")
            o.infrared = true;
        else if (option == "--anti-alias" || option == "--no-anti-alias")
            o.antiAlias = option == "--anti-alias";
        else if (option == "--remove-background")
            o.removeBackground = true;
        else if (option == "--high-pass")
            o.highPass = true;
        else if (option == "--line-offset")
            o.lineOffset = int(wholeNumber(words[++i], 0, 1));
        else if (option == "--pixel-offset")
            o.pixelOffset = int(wholeNumber(words[++i], 0, 1));
        else if (option == "--stretch") {
            const std::string& v = words[++i];
            if (v == "none")
                o.stretch = AutoStretchMode::None;
            else if (v == "weak")
                o.stretch = AutoStretchMode::Weak;
            else if (v == "strong")
                o.stretch = AutoStretchMode::Strong;
            else {
                // A word that is not all digits, such as "medium" or "-3", gets the full list of
                // accepted forms. A digit word is then range-checked by wholeNumber.
                if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos)
                    throw UsageError{"--stretch takes none, weak, strong or a power from " +
                                     std::to_string(kMinUserStretchPower) + " to " +
                                     std::to_string(kMaxUserStretchPower) + ", not '" + v + "'"};
                o.stretch = AutoStretchMode::User;
                o.userPower = int(wholeNumber(v, kMinUserStretchPower, kMaxUserStretchPower));
            }
        } else if (option == "--unsharp") {
            // --unsharp consumes two words, the diameter and then the power, each with its own
            // range.
            const int d = int(wholeNumber(words[i + 1], kMinUnsharpDiameter, kMaxUnsharpDiameter));
            const int p = int(wholeNumber(words[i + 2], kMinUnsharpPower, kMaxUnsharpPower));
            o.unsharp = std::pair{d, p};
            i += 2;
        }
    }
    return [o](Context& ctx) {
        // The stored choices are read when the step runs, so changes made by earlier steps are
        // seen.
        const ColourSynthesisChoices choices = o.applied(storedColourSynthesisChoices(ctx.program));
        return synthesizeColour(ctx.program, choices) == ColourSynthesisResult::Synthesized;
    };
}

} // namespace

void addProcessingVerbs(VerbTable& verbs)
{
    verbs.push_back({"normal-stretch",
                     {"B", "W"},
                     "linear stretch, black point B 0-255, white point W 1-300 (nothing is done unless B is below W)",
                     [](const Words& p) -> Step {
                         // The white point may go up to 300, above the 255 black-point limit. The
                         // step succeeds even when normalStretch refuses, after writing a note.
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
            // A refused removal still counts as success, after the level is reported on the error
            // stream.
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
             // The power is in tenths: 1 to 10 means 0.1 to 1.0.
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
                         // The range comes from the matrix-position constants. The help lists the
                         // positions 1 to 4 as R, G, G, B.
                         const int position = int(wholeNumber(p[0], kFirstMatrixPosition, kLastMatrixPosition));
                         return [position](Context& ctx) {
                             return createMonoFromRaw(ctx.program, position) == MonoFromRawResult::Built;
                         };
                     }});
    verbs.push_back({"synthesize-colour",
                     {},
                     "turn the colour mosaic into a colour image. Options not given take the choices of the "
                     "window's dialog (the line offset preset to 1 full frame, 0 binned), which are not changed: "
                     "--daylight, --ir (red balance), --line-offset 0|1, --pixel-offset 0|1, --anti-alias or "
                     "--no-anti-alias, --stretch none|weak|strong|N (N 2-29), --remove-background (before the "
                     "stretch), --high-pass, --unsharp D P (diameter 2-6, power 1-6)",
                     planSynthesizeColour,
                     {{"--daylight"},
                      {"--ir"},
                      {"--line-offset", {"0|1"}},
                      {"--pixel-offset", {"0|1"}},
                      {"--anti-alias"},
                      {"--no-anti-alias"},
                      {"--stretch", {"none|weak|strong|N"}},
                      {"--remove-background"},
                      {"--high-pass"},
                      {"--unsharp", {"D", "P"}}}});
    verbs.push_back({"auto-process",
                     {},
                     "run the auto-processing chain chosen in the settings; with --colour an image that is still "
                     "the colour mosaic of a colour exposure is first colour converted with the synthesize-colour "
                     "choices",
                     [](const Words& words) -> Step {
                         // Any option word turns colour on; --colour is the only option declared.
                         const bool colour = !words.empty();
                         return [colour](Context& ctx) {
                             // autoColour is raised only for this run and then set back, so a
                             // stored choice of on stays on and one of off returns to off.
                             const bool chosen = ctx.program.autoColour;
                             ctx.program.autoColour = chosen || colour;
                             RunAutoProcessing(ctx.program);
                             ctx.program.autoColour = chosen;
                             return true;
                         };
                     },
                     {{"--colour"}}});
}

} // namespace kor::cli
