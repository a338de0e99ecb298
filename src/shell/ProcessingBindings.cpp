/*
 * Binds each processing and colour command to its handler through one table, so every handler is
 * called the same way with the program and the main frame.
 */
#include "processing/ColourAdjustCommandsWindow.h"
#include "processing/ColourSynthesisDialog.h"
#include "processing/ProcessingCommandsWindow.h"
#include "shell/CommandRegistration.h"
#include "shell/MainWindow.h"

namespace kor {

void bindProcessingCommands(CommandRegistry& commands, CommandContext& context)
{
    using Command = void (*)(Program&, QWidget*);
    // Pairs each command with its handler; the loop below binds all 28 entries once each.
    const std::pair<CommandId, Command> table[] = {
        {CommandId::NormalStretch, normalStretchCommand},
        {CommandId::PowerLawStretch, powerLawStretchCommand},
        {CommandId::SineLawStretch, sineStretchCommand},
        {CommandId::LogarithmicStretch, logStretchCommand},
        {CommandId::AntilogarithmicStretch, antilogStretchCommand},
        {CommandId::InvertImage, invertImageCommand},
        {CommandId::RemoveBackground, removeBackgroundCommand},
        {CommandId::NonLinearStretch, nonLinearStretchCommand},
        {CommandId::UnsharpMask, unsharpMaskCommand},
        {CommandId::MedianFilter, medianFilterCommand},
        {CommandId::WeightedMeanSmoother, lowPassCommand},
        {CommandId::GaussianSmoother, gaussianCommand},
        {CommandId::HighPassLowPower, highPassLowPowerCommand},
        {CommandId::HighPassHighPower, highPassHighPowerCommand},
        {CommandId::SmootherSharperFilter, smootherSharperCommand},
        {CommandId::BasRelief, basReliefCommand},
        {CommandId::GradientFilter, gradientFilterCommand},
        {CommandId::MirrorImage, mirrorImageCommand},
        {CommandId::FlipImage, flipImageCommand},
        {CommandId::MonoFromRaw, monoFromRawCommand},
        {CommandId::SetAutoProcessing, autoProcessingChoicesCommand},
        {CommandId::SynthesizeColour, synthesizeColourCommand},
        {CommandId::SetColourBalance, colourBalanceCommand},
        {CommandId::BalanceColourHistogram, balanceColourHistogramCommand},
        {CommandId::AdjustChromatism, adjustChromatismCommand},
        {CommandId::ColourOverloadSmoothing, colourOverloadCommand},
        {CommandId::LowPassColourFilter, lowPassColourCommand},
        {CommandId::AntiAliasFilter, antiAliasCommand},
    };
    for (const auto& [id, command] : table)
        commands.bind(id, [&context, command = command] { command(context.program, &context.frame); });
}

} // namespace kor
