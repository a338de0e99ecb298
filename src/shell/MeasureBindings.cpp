#include "shell/CommandRegistration.h"

namespace kor {

// The commands of star picking and photometry.
void bindMeasureCommands(CommandRegistry& commands, CommandContext& context)
{
    (void)commands;
    (void)context;
}

} // namespace kor
