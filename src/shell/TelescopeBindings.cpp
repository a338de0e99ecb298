/*
 * Binds the telescope control command to open its panel, keeping between calls the
 * settings-checked flag and a guarded pointer to the open panel.
 */
#include "shell/CommandRegistration.h"
#include "shell/MainWindow.h"
#include "telescope/TelescopePanelDialog.h"

#include <QPointer>

#include <memory>

namespace kor {

// The commands of the telescope panels.
void bindTelescopeCommands(CommandRegistry& commands, CommandContext& context)
{
    struct PanelState {
        bool settingsChecked = false;
        QPointer<QDialog> open;
    };
    auto state = std::make_shared<PanelState>();
    commands.bind(CommandId::TelescopeControl, [&context, state] {
        // The guarded pointer is null once the panel is deleted, so no stale dialog is passed on.
        state->open = openTelescopePanel(context.program, &context.frame, state->settingsChecked, state->open.data());
    });
}

} // namespace kor
