/*
 * Binds four menu commands to the camera panel, the sub-frame dialog and the manual dark-frame and
 * flat-field steps. Every handler captures the command context by reference, so that context must
 * outlive the registry's bindings. The camera-interface handler runs the panel inside
 * TakeExposure's callback and notes from the panel whether an exposure follows and whether the
 * autoguider was asked for. Only after TakeExposure returns does it restore the cursor, reset the
 * scroll ranges and run the autoguider command.
 */
#include "camera/CameraPanelDialog.h"
#include "camera/Exposure.h"
#include "measure/Picking.h"
#include "processing/Calibration.h"
#include "program/Program.h"
#include "shell/CommandRegistration.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QFileDialog>

namespace kor {

namespace {

// The frame file of a manual calibration command; empty when none was chosen.
std::filesystem::path chooseFrame(QWidget* parent, const QString& title)
{
    const QString name = QFileDialog::getOpenFileName(
        parent, title, QString(), QStringLiteral("Kestrova (~*.*);;FITS files (*.FIT *.fit);;All Files (*.*)"));
    // A cancelled file dialog gives an empty name and so an empty path, which both calibration
    // handlers test before acting.
    return name.toStdString();
}

} // namespace

void bindCameraCommands(CommandRegistry& commands, CommandContext& c)
{
    commands.bind(CommandId::CameraInterface, [&c] {
        bool autoguiderRequested = false;
        bool exposing = false;
        TakeExposure(c.program, [&](Program& program) {
            TCameraPanelDialog panel(program, &c.frame);
            panel.exec();
            autoguiderRequested = panel.autoguiderRequested();
            exposing = panel.panelResult() != PanelResult::Cancelled;
            // The wait cursor is set here, before TakeExposure goes on to expose, and the same
            // flag guards its restore once TakeExposure has returned, so set and restore stay
            // paired.
            if (exposing)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            return panel.panelResult();
        });
        if (exposing) {
            QApplication::restoreOverrideCursor();
            c.window.resetScrollRanges(false);
        }
        // The autoguider command runs only after the panel and its exposure are finished, and only
        // when something has bound it.
        if (autoguiderRequested && c.commands.isBound(CommandId::AutoGuiderCamera))
            c.commands.run(CommandId::AutoGuiderCamera);
    });
    commands.bind(CommandId::SubFrameSelection, [&c] {
        ExposureState& e = c.program.exposure;
        TSubFrameDialog dialog(c.program, e.SubFrameSize, &c.frame);
        dialog.exec();
        const SubFrameChoice choice = dialog.choice();
        // The choice is stored however the dialog was closed, since the result of exec is not
        // looked at.
        e.SubFrameSize = choice.code;
        e.SubFrameWidth = choice.width;
        e.SubFrameHeight = choice.height;
        // A new size starts from the middle of the sensor again.
        DefaultSubFrameCentreCommand(c.program);
        c.window.viewport()->update();
    });
    commands.bind(CommandId::SubtractDarkFrame, [&c] {
        const std::filesystem::path path = chooseFrame(&c.frame, QStringLiteral("Subtract Image (Dark Frame)"));
        if (!path.empty() && SubtractDarkFrameCommand(c.program, path))
            c.window.resetScrollRanges(false);
    });
    commands.bind(CommandId::ApplyFlatField, [&c] {
        const std::filesystem::path path = chooseFrame(&c.frame, QStringLiteral("Apply Flat Field"));
        if (!path.empty() && ApplyFlatFieldCommand(c.program, path))
            c.window.resetScrollRanges(false);
    });
}

} // namespace kor
