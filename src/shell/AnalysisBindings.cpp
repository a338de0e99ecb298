#include "measure/AnalysisDialog.h"
#include "messages/Messages.h"
#include "shell/CommandRegistration.h"
#include "shell/MainWindow.h"

#include <QPointer>

namespace kor {

// The commands of the histogram, 3-D plot, row profile and pixel values windows.
// The picture fitted to the window is the program's full-screen display: the
// row profile and the pixel values need the picture at its own scale.
void bindAnalysisCommands(CommandRegistry& commands, CommandContext& c)
{
    MeasureState& m = c.program.measure;
    commands.bind(CommandId::Histogram, [&c, &m] {
        if (m.histogramOpen) {
            refuseSecondHistogram(c.program);
            return;
        }
        (new THistDialog(c.program, &c.frame))->show();
    });
    commands.bind(CommandId::IntensityPlot3D, [&c, &m] {
        if (m.plot3dOpen || m.rowPlotMode)
            return;
        auto* dialog = new T3DDialog(c.program, &c.frame);
        dialog->show();
        dialog->build();
    });
    commands.bind(CommandId::RowIntensityPlot, [&c, &m] {
        if (m.photometryMode || m.mergeMode) {
            ShowMessage(c.program.messages, kMsgAnalysisConflict);
            return;
        }
        if (c.program.workspace.FitToWindow) {
            ShowMessage(c.program.messages, kMsgRowPlotGeometry);
            return;
        }
        if (m.plot3dOpen || m.rowPlotMode)
            return;
        // The window may close as the frame goes, after the picture is gone.
        QPointer<QWidget> picture = c.window.viewport();
        const auto restoreCursor = [picture] {
            if (picture)
                picture->setCursor(Qt::ArrowCursor);
        };
        (new TRowDialog(c.program, restoreCursor, &c.frame))->show();
    });
    commands.bind(CommandId::ShowValues, [&c, &m] {
        if (c.program.workspace.FitToWindow) {
            ShowMessage(c.program.messages, kMsgNotInFullScreen);
            return;
        }
        if (m.valuesOpen)
            return;
        auto choosePlane = [&c](PlaneChoice choice) {
            c.window.display().planeChoice = choice;
            c.program.Redisplay();
        };
        (new TValuesDialog(
             c.program, [&c] { return c.window.scrollOffset(); }, choosePlane, &c.frame))
            ->show();
    });
}

} // namespace kor
