/*
 * Binds each subsystem's commands once, in this order, on one shared registry and context. Because
 * bind replaces an earlier handler, a later subsystem binding the same id overrides an earlier
 * one.
 */
#include "shell/CommandRegistration.h"

namespace kor {

void registerCommands(CommandRegistry& commands, CommandContext& context)
{
    bindShellCommands(commands, context);
    bindDisplayCommands(commands, context);
    bindProcessingCommands(commands, context);
    bindFileCommands(commands, context);
    bindCameraCommands(commands, context);
    bindMeasureCommands(commands, context);
    bindAnalysisCommands(commands, context);
    bindMergeCommands(commands, context);
    bindTelescopeCommands(commands, context);
    bindGuidingCommands(commands, context);
}

} // namespace kor
