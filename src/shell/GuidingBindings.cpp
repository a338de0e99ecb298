/*
 * Installs the guiding windows on the frame, then binds four guiding commands to the registry. The
 * guider panel command opens a modal dialog and, depending on the choice it closed with, posts the
 * next command through a zero-delay timer. The other three commands run guider guiding,
 * main-camera guiding and main-camera training. Training reloads the settings before it starts.
 */
#include "guiding/GuiderPanelDialog.h"
#include "guiding/Guiding.h"
#include "guiding/GuidingWindow.h"
#include "guiding/Training.h"
#include "messages/Messages.h"
#include "program/Program.h"
#include "settings/SettingsFile.h"
#include "shell/CommandRegistration.h"
#include "shell/MainWindow.h"

#include <QTimer>

#include <memory>

namespace kor {

// The guider panel, guider and main-camera guiding, and the main-camera training.
void bindGuidingCommands(CommandRegistry& commands, CommandContext& context)
{
    installGuidingWindows(context.program, &context.frame);

    // A flag kept across every run of the panel command and handed to guiderPanelMayOpen. The
    // lambda holds its own copy of the shared pointer, so the flag lives on after this function
    // returns.
    auto settingsChecked = std::make_shared<bool>(false);
    commands.bind(CommandId::AutoGuiderCamera, [&context, settingsChecked] {
        Program& program = context.program;
        if (!guiderPanelMayOpen(program, *settingsChecked))
            return;
        GuiderPanelExit exit = GuiderPanelExit::Closed;
        {
            // The inner scope destroys the dialog before the view is repainted and any next
            // command is posted.
            TGQMDialog panel(program, &context.frame);
            panel.exec();
            exit = panel.exitChoice();
        }
        context.window.viewport()->update();
        // The next panel or the guiding is posted, so it starts once this
        // command has returned rather than inside it.
        const CommandId next = exit == GuiderPanelExit::MainCamera     ? CommandId::CameraInterface
                               : exit == GuiderPanelExit::StartGuiding ? CommandId::StartAutoGuidingPosted
                                                                       : CommandId::RedisplayRequest;
        // Closed posts nothing, and an unbound next command is skipped. For example, MainCamera
        // posts CameraInterface, and any exit other than MainCamera or StartGuiding posts
        // RedisplayRequest.
        if (exit != GuiderPanelExit::Closed && context.commands.isBound(next))
            QTimer::singleShot(0, &context.frame, [&context, next] { context.commands.run(next); });
    });
    commands.bind(CommandId::StartAutoGuidingPosted, [&context] {
        RunGuiderGuiding(context.program);
        context.window.viewport()->update();
    });
    commands.bind(CommandId::StartAutoGuiding, [&context] {
        RunMainGuiding(context.program);
        context.window.viewport()->update();
    });
    commands.bind(CommandId::TrainAutoGuiding, [&context] {
        Program& program = context.program;
        // A failed load is reported, but training still runs with the settings already in memory.
        if (LoadSettings(program.settings, program.paths, program.messages) == SettingsResult::LoadFailed)
            ShowMessage(program.messages, kMsgIniLoadFailed);
        TrainMainGuiding(program);
        context.window.viewport()->update();
    });
}

} // namespace kor
