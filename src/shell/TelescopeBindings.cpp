#include "shell/CommandRegistration.h"

namespace kor {

// The commands of the telescope panels.
void bindTelescopeCommands(CommandRegistry& commands, CommandContext& context)
{
    (void)commands;
    (void)context;
}

} // namespace kor
