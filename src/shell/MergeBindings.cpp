#include "processing/MergeDialog.h"
#include "shell/CommandRegistration.h"
#include "shell/MainWindow.h"

namespace kor {

// The commands of merging two images.
void bindMergeCommands(CommandRegistry& commands, CommandContext& context)
{
    commands.bind(CommandId::MergeImages, [&context] { mergeImagesCommand(context.program, &context.frame); });
}

} // namespace kor
