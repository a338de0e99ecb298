#include "shell/CommandRegistration.h"

namespace kor {

// The commands of the histogram, 3-D plot, row profile and pixel values windows.
void bindAnalysisCommands(CommandRegistry& commands, CommandContext& context)
{
    (void)commands;
    (void)context;
}

} // namespace kor
