/*
 * Binds the file commands through one table, where each command is a free function taking the
 * frame (as dialog parent) and the program, so every handler has the same shape.
 */
#include "files/FileCommandsWindow.h"
#include "shell/CommandRegistration.h"
#include "shell/MainWindow.h"

namespace kor {

void bindFileCommands(CommandRegistry& commands, CommandContext& context)
{
    using Command = void (*)(QWidget*, Program&);
    // FileOpen and LoadHotPixelMap both run openFileCommand.
    const std::pair<CommandId, Command> table[] = {
        {CommandId::FileOpen, openFileCommand},
        {CommandId::LoadHotPixelMap, openFileCommand},
        {CommandId::FileSave, saveFileCommand},
        {CommandId::FileSaveFlat, saveFlatFileCommand},
        {CommandId::FileLoadNextAutosaved, loadNextAutosavedCommand},
        {CommandId::FileDelete, deleteFileCommand},
        {CommandId::FileSelectDarkFrame, selectDarkFrameCommand},
        {CommandId::FileSelectFlatField, selectFlatFieldCommand},
        {CommandId::FileSaveFits, saveFitsCommand},
        {CommandId::FileSaveRgbFits, saveRgbFitsCommand},
        {CommandId::FileQuickSaveFits, quickSaveFitsCommand},
        {CommandId::FileEditAutosaveFitsText, editAutosaveFitsTextCommand},
        {CommandId::ShowFitsDetails, editCurrentFitsDetailsCommand},
        {CommandId::FileSaveTiff, saveTiffCommand},
        {CommandId::CreateHotPixelMap, createHotPixelMapCommand},
        {CommandId::ApplyHotPixelMap, applyHotPixelMapCommand},
    };
    // The init-capture copies the function pointer into each lambda, while context is held by
    // reference, so the context must outlive every handler stored in the registry.
    for (const auto& [id, command] : table)
        commands.bind(id, [&context, command = command] { command(&context.frame, context.program); });
}

} // namespace kor
