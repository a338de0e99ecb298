#include "shell/CommandRegistration.h"

namespace kor {

// The commands of merging two images.
void bindMergeCommands(CommandRegistry& commands, CommandContext& context)
{
    (void)commands;
    (void)context;
}

} // namespace kor
