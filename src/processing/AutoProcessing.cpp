/*
 * Reads the auto-processing choices, kept as 'y'/'n' flags, and runs them in a fixed order:
 * background removal with the non-linear stretch, then the high-pass filter, then the unsharp
 * mask. When auto colour is on and a mosaic has no colour image yet, RunAutoProcessing hands the
 * same chain to the colour synthesis instead. RunProcessingChain takes the background measure as a
 * function, so callers can pick how the level is found.
 */
#include "processing/AutoProcessing.h"

#include "display/BackgroundLevel.h"
#include "processing/ColourSynthesis.h"
#include "processing/Filters.h"
#include "processing/Stretches.h"
#include "program/Program.h"

namespace kor {

namespace {
constexpr int kWeakPower = 2;
constexpr int kStrongPower = 18;
} // namespace

AutoStretchMode autoStretchMode(const AutoProcessingChoices& choices)
{
    // Flags are checked Weak, Strong, then User, so when several are set the first one wins.
    if (isSet(choices.weakStretch))
        return AutoStretchMode::Weak;
    if (isSet(choices.strongStretch))
        return AutoStretchMode::Strong;
    if (isSet(choices.userStretch))
        return AutoStretchMode::User;
    return AutoStretchMode::None;
}

void setAutoStretchMode(AutoProcessingChoices& choices, AutoStretchMode mode)
{
    // At most one flag ends up 'y', so the order of checks in autoStretchMode cannot matter
    // afterwards.
    choices.weakStretch = mode == AutoStretchMode::Weak ? 'y' : 'n';
    choices.strongStretch = mode == AutoStretchMode::Strong ? 'y' : 'n';
    choices.userStretch = mode == AutoStretchMode::User ? 'y' : 'n';
}

int autoStretchPower(const AutoProcessingChoices& choices)
{
    switch (autoStretchMode(choices)) {
    case AutoStretchMode::Weak: return kWeakPower;
    case AutoStretchMode::Strong: return kStrongPower;
    // The stored power is returned as is; a stored 0 or less makes RunProcessingChain skip the
    // stretch.
    case AutoStretchMode::User: return choices.userStretchPower;
    case AutoStretchMode::None: break;
    }
    return 0;
}

bool validAutoProcessingNumbers(int userPower, int diameter, int power)
{
    return userPower >= kMinUserStretchPower && userPower <= kMaxUserStretchPower && diameter >= kMinUnsharpDiameter &&
           diameter <= kMaxUnsharpDiameter && power >= kMinUnsharpPower && power <= kMaxUnsharpPower;
}

void RunAutoProcessing(Program& program)
{
    Workspace& ws = program.workspace;
    const AutoProcessingChoices& choices = program.settings.autoProcessing;
    // Otherwise the chain runs on the current image, which is then redisplayed.
    if (program.autoColour && ws.Mosaic.present && !ws.ColourImage) {
        // The synthesis runs the same chain on the new luminance and redisplays.
        ColourSynthesisChoices colour = storedColourSynthesisChoices(program);
        colour.chain = choices;
        synthesizeColour(program, colour);
        return;
    }
    RunProcessingChain(program, choices, BackgroundLevelByBand);
    program.Redisplay();
}

void RunProcessingChain(Program& program, const AutoProcessingChoices& choices, int (*backgroundLevel)(Workspace&))
{
    Workspace& ws = program.workspace;
    // Power 0 (mode None) skips both background removal and the stretch; Weak gives power 2,
    // Strong 18.
    if (const int power = autoStretchPower(choices); power > 0) {
        // Measured once, before any table is applied.
        const int level = backgroundLevel(ws);
        // The removal table is applied only when it was built; the stretch follows either way.
        if (isSet(choices.removeBackground) && BuildRemoveBackgroundTable(ws, level))
            ApplyStretchTable(program, false);
        BuildNonLinearTable(ws, power);
        ApplyStretchTable(program, false);
    }
    if (isSet(choices.highPassLowPower)) {
        ApplyKernel(program, KernelId::HighPassLowPower, false);
        // Records the kernel's history text after it has been applied.
        ws.AppendHistory(kernel(KernelId::HighPassLowPower).history);
    }
    // Uses the stored diameter and power, after any stretch and high-pass step.
    if (isSet(choices.unsharpMask))
        UnsharpMask(program, choices.unsharpDiameter, choices.unsharpPower, false);
}

} // namespace kor
