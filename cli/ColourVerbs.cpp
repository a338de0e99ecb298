/*
 * Adds the colour-adjust verbs. Each one calls an adjustment on the program's image and fails only
 * when the adjustment reports that the image is not colour converted. colour-balance and
 * chromatism check their numbers when the line is planned and capture them in the step.
 * undo-colour works out its result from the workspace's colour flag.
 */
#include "cli/Cli.h"

#include "processing/ColourAdjust.h"

#include <array>
#include <optional>

namespace kor::cli {

namespace {

// A step that runs one colour adjustment; it fails on an image that is not
// colour converted (after message 69).
Verb colourVerb(std::string name, std::string help, ColourResult (*command)(Program&))
{
    // Only NotColour fails the step; NoChange and Done both let the pipeline go on.
    return plainVerb(std::move(name), std::move(help),
                     [command](Context& ctx) { return command(ctx.program) != ColourResult::NotColour; });
}

std::array<int, 3> threeNumbers(const Words& words, std::size_t at, long min, long max)
{
    // The caller guarantees three words after `at`, because planPipeline copies each option
    // together with all of its values.
    return {int(wholeNumber(words[at], min, max)), int(wholeNumber(words[at + 1], min, max)),
            int(wholeNumber(words[at + 2], min, max))};
}

// colour-balance: the values not given keep their defaults (the dialog resets
// them every time it opens); the saturation not given keeps its stored value.
Step planColourBalance(const Words& words)
{
    ColourBalance balance;
    std::optional<int> saturation;
    // colour-balance has no parameters, so the words are only options followed by their values.
    // Each branch steps i past its values. When an option is given twice, the later one wins.
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& option = words[i];
        if (option == "--start")
            balance.start = threeNumbers(words, i + 1, kBalanceStartMin, kBalanceStartMax), i += 3;
        else if (option == "--min")
            balance.min = threeNumbers(words, i + 1, 0, kBalanceLimitMax), i += 3;
        else if (option == "--max")
            balance.max = threeNumbers(words, i + 1, 0, kBalanceLimitMax), i += 3;
        else if (option == "--saturation")
            saturation = int(wholeNumber(words[++i], kSaturationMin, kSaturationMax));
    }
    return [balance, saturation](Context& ctx) {
        // The saturation is read from the settings when the step runs, not when it is planned, so
        // a settings change earlier in the pipeline is seen.
        const int s = saturation.value_or(ctx.program.settings.colourSetting);
        switch (ColourBalanceApply(ctx.program, balance, s)) {
        case ColourResult::NotColour: return false;
        // Nothing changed, but the step still succeeds; the note goes to the error stream so
        // standard output stays clean.
        case ColourResult::NoChange:
            std::fprintf(ctx.err, "colour-balance: the values are at their defaults, nothing done\n");
            return true;
        case ColourResult::Done: return true;
        }
        // Reached only for a result outside the three cases; it is treated as success.
        return true;
    };
}

} // namespace

void addColourAdjustVerbs(VerbTable& verbs)
{
    verbs.push_back({"colour-balance",
                     {},
                     "colour balance of a colour image, per colour red, green, blue: --start R G B (-10 to 100: "
                     "each colour lowered by START x 256, raised when negative), otherwise a linear stretch from "
                     "--min R G B to --max R G B (0-255, in units of 256 levels; defaults 0 and 255); --saturation "
                     "S (1-9) is kept in the settings file",
                     planColourBalance,
                     {{"--start", {"R", "G", "B"}},
                      {"--min", {"R", "G", "B"}},
                      {"--max", {"R", "G", "B"}},
                      {"--saturation", {"S"}}}});
    verbs.push_back(colourVerb("balance-colour-histogram",
                               "raise the colour whose histogram starts lowest toward the others",
                               BalanceColourHistogram));
    verbs.push_back({"chromatism",
                     {"RH", "RV", "BH", "BV"},
                     "shift the red and blue planes against green, each offset -3 to 3 pixels (horizontal: from the "
                     "right when positive; vertical: from below when positive)",
                     [](const Words& p) -> Step {
                         ChromatismOffsets o;
                         // Each offset is checked at plan time, so the first bad one ends the run
                         // with status 2.
                         o.redHorizontal = int(wholeNumber(p[0], -kChromatismLimit, kChromatismLimit));
                         o.redVertical = int(wholeNumber(p[1], -kChromatismLimit, kChromatismLimit));
                         o.blueHorizontal = int(wholeNumber(p[2], -kChromatismLimit, kChromatismLimit));
                         o.blueVertical = int(wholeNumber(p[3], -kChromatismLimit, kChromatismLimit));
                         return [o](Context& ctx) { return AdjustChromatism(ctx.program, o) != ColourResult::NotColour; };
                     }});
    verbs.push_back(colourVerb("colour-overload-smoothing", "take the false colour out of saturated star cores",
                               ColourOverloadSmoothing));
    verbs.push_back(colourVerb("low-pass-colour", "smooth the colour planes with a 3 x 3 low pass filter",
                               LowPassColourFilter));
    verbs.push_back(plainVerb("anti-alias", "remove colour fringes with the anti-alias filter", [](Context& ctx) {
        return AntiAliasFilter(ctx.program) != ColourResult::NotColour;
    }));
    verbs.push_back(plainVerb("undo-colour", "restore the colour planes before the last colour filter", [](Context& ctx) {
        // Message 69 on an image that is not colour converted, and the pipeline stops.
        const bool colour = ctx.program.workspace.ColourImage;
        ctx.program.undoLastColourFilter();
        return colour;
    }));
}

} // namespace kor::cli
