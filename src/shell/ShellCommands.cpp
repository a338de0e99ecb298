/*
 * Registers the main window's general commands (about, help, printing, clipboard, undo, history,
 * label, program defaults and exit) and the display commands that toggle workspace flags and
 * redisplay. Most handlers capture the command context by reference and act through its program,
 * window and frame, so the context must outlive the registry. State that must survive between
 * runs, the last label text and the open stretch dialog, is held by shared pointer inside the
 * lambdas. Display toggles bind a second function that returns the current flag, giving the
 * command its checked state.
 */
#include "display/DisplayPipeline.h"
#include "display/ImageLabel.h"
#include "display/StretchDisplayDialog.h"
#include "files/BitmapFile.h"
#include "messages/Messages.h"
#include "platform/Paths.h"
#include "settings/ProgramDefaultsDialog.h"
#include "settings/SettingsFile.h"
#include "shell/CommandRegistration.h"
#include "shell/LabelDialog.h"
#include "shell/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <ctime>
#include <memory>

namespace kor {

namespace {

constexpr const char* kManualFileName = "index.html";

// The bundled manual: installed beside the program, or in the source tree's docs/ next to a build.
QString findManual()
{
    const QString bin = QCoreApplication::applicationDirPath();
    // The candidates are tried in order and the first existing file wins; the canonical path
    // resolves the ".." steps.
    for (const QString& dir :
         {bin + "/../share/doc/kor-t53k", bin + "/../docs", bin + "/../../docs", bin + "/../../../docs"}) {
        const QFileInfo file(dir + "/" + kManualFileName);
        if (file.isFile())
            return file.canonicalFilePath();
    }
    return {};
}

void showAbout(QWidget* parent)
{
    // Modal and on the stack; the labels and the button box are owned by the dialog through their
    // parent.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Help About KOR_T53K_USB"));
    auto* layout = new QVBoxLayout(&dialog);
    for (const char* line : {"KOR_T53K_USB Image processing software for use with Kestrova KOR T53K cameras",
                             "Version  -  3.10a", "Date  -  07/01/2014"})
        layout->addWidget(new QLabel(QString::fromLatin1(line), &dialog));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.exec();
}

// Universal time now: local time plus the "Time Difference to UT" hours.
std::tm universalTimeNow(const Program& program)
{
    // The offset is applied in seconds before the breakdown, so an offset of 5 hours adds 18000
    // seconds.
    const std::time_t now = std::time(nullptr) + std::time_t(program.settings.utOffsetHours) * 3600;
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Writes the shown picture as the print bitmap, for the print and for whoever reads it.
void writePrintBitmap(Program& program, const DisplayPicture& picture)
{
    BitmapResult result;
    // Indexed pictures pass their index bytes and palette straight to the mono writer.
    if (picture.indexed) {
        result = writeMonoBitmap(program.paths.printBitmap(), picture.indices.data(),
                                 {picture.width, picture.height, picture.width, 1}, picture.palette);
    } else {
        result = writeColourBitmap(
            program.paths.printBitmap(), picture.width, picture.height,
            [&](int row, std::uint8_t* bgr) {
                // Each rgb32 pixel holds blue in the low byte, then green, then red, and is
                // written as B, G, R: 0xFF336699 gives 0x99, 0x66, 0x33.
                const std::uint32_t* src = picture.rgb32.data() + std::size_t(row) * picture.width;
                for (int x = 0; x < picture.width; ++x, bgr += 3) {
                    bgr[0] = std::uint8_t(src[x]);
                    bgr[1] = std::uint8_t(src[x] >> 8);
                    bgr[2] = std::uint8_t(src[x] >> 16);
                }
            },
            program.progress);
    }
    // A failed write is reported but does not stop the caller.
    if (result != BitmapResult::Ok)
        ShowMessage(program.messages, bitmapFailureMessage(result));
}

} // namespace

void bindShellCommands(CommandRegistry& commands, CommandContext& c)
{
    commands.bind(CommandId::About, [&c] { showAbout(&c.frame); });
    commands.bind(CommandId::Help, [&c] {
        const QString manual = findManual();
        // An empty path from findManual and a refused open both show the same stop message.
        if (manual.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
            ShowFreeText(c.program.messages, "KOR_T53K", "WinHelp failed!", MessageIcon::Stop);
    });
    commands.bind(CommandId::PrintSetup, [&c] {
        QPageSetupDialog dialog(&c.frame.printer(), &c.frame);
        dialog.exec();
    });
    commands.bind(CommandId::Print, [&c] {
        const DisplayPicture* picture = c.window.display().picture();
        // Without a displayed picture nothing happens, not even the bitmap write.
        if (!picture)
            return;
        // The bitmap is written before the dialog, so it exists even if printing is cancelled.
        writePrintBitmap(c.program, *picture);
        QPrintDialog dialog(&c.frame.printer(), &c.frame);
        if (dialog.exec() != QDialog::Accepted)
            return;
        QPainter painter(&c.frame.printer());
        const QImage image = c.window.pictureImage();
        const QRect page = painter.viewport();
        // Fits the image inside the page and keeps its proportions: 1000x500 on an 800x1000 page
        // becomes 800x400, drawn from the page's top-left corner.
        const QSize size = image.size().scaled(page.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(page.topLeft(), size), image);
    });
    commands.bind(CommandId::Copy, [&c] {
        // The picture as an image; an indexed image carries its palette with it.
        const QImage image = c.window.pictureImage();
        // A null image leaves the clipboard untouched.
        if (!image.isNull())
            QGuiApplication::clipboard()->setImage(image);
    });
    commands.bind(CommandId::UndoLastFilter, [&c] { c.program.undoLastFilter(); });
    commands.bind(CommandId::UndoLastColourFilter, [&c] { c.program.undoLastColourFilter(); });
    commands.bind(CommandId::ProcessingHistory, [&c] {
        ShowFreeText(c.program.messages, "KOR_T53K - PROCESSING HISTORY", processingHistoryText(c.program.workspace));
    });
    // Shared with the label command so the dialog reopens with the last text entered.
    auto labelText = std::make_shared<QString>();
    commands.bind(CommandId::Label, [&c, labelText] {
        TLabelDialog dialog(*labelText, &c.frame);
        if (dialog.exec() != QDialog::Accepted)
            return;
        *labelText = dialog.text();
        StampLabel(c.program.workspace, dialog.autoDate(), labelText->toLatin1().toStdString(),
                   universalTimeNow(c.program));
        c.program.Redisplay();
    });
    commands.bind(CommandId::SetProgramDefaults, [&c] {
        // Reloads the stored settings so the dialog starts from the file; a failed load is
        // reported, but the dialog still opens.
        if (LoadSettings(c.program.settings, c.program.paths, c.program.messages) != SettingsResult::Ok)
            ShowMessage(c.program.messages, kMsgIniLoadFailed);
        TProgramDefaultsDialog dialog(c.program, &c.frame);
        const bool saved = dialog.exec() == QDialog::Accepted;
        // Settings are saved only when the dialog is accepted.
        if (saved && SaveSettings(c.program.settings, c.program.paths) != SettingsResult::Ok)
            ShowMessage(c.program.messages, kMsgIniSaveFailed);
        // The values set stay in effect after "Cancel" too, so the telescope button follows either way.
        c.frame.updateTelescopeButton();
        c.window.viewport()->update();
    });
    commands.bind(CommandId::Exit, [&c] { c.frame.close(); });
}

void bindDisplayCommands(CommandRegistry& commands, CommandContext& c)
{
    Workspace& ws = c.program.workspace;
    const auto redisplay = [&c] {
        c.program.Redisplay();
        c.window.resetScrollRanges(false);
    };
    commands.bind(
        CommandId::FitToWindow,
        [&c, &ws] {
            if (ws.PickingMode)
                return; // photometry picking keeps the scale it started with
            ws.FitToWindow = !ws.FitToWindow;
            // Only the scroll ranges change; the picture itself is not recomputed.
            c.window.resetScrollRanges(true);
        },
        [&ws] { return ws.FitToWindow; });
    commands.bind(
        CommandId::BinHighResDisplay,
        [&ws, redisplay] {
            ws.BinDisplay = !ws.BinDisplay;
            const int step = ws.BinDisplay ? 2 : 1;
            // Integer division rounds odd sizes down, so 1001 by 767 becomes 500 by 383.
            ws.DisplayWidth = ws.ImageWidth / step;
            ws.DisplayHeight = ws.ImageHeight / step;
            redisplay();
        },
        [&ws] { return ws.BinDisplay; });
    // Binds a command that flips the given workspace flag and redisplays; the flag is held by
    // reference, so the workspace must outlive the binding.
    const auto toggle = [&commands, redisplay](CommandId id, bool& flag) {
        commands.bind(
            id,
            [&flag, redisplay] {
                flag = !flag;
                redisplay();
            },
            [&flag] { return flag; });
    };
    toggle(CommandId::FalseColourPalette, ws.FalseColour);
    toggle(CommandId::AutoContrast, ws.AutoContrast);
    toggle(CommandId::ShowImageCentre, ws.ShowCentre);
    toggle(CommandId::UseDisplayStretch, ws.DisplayStretch);
    // These three commands share one flag, so any of them flips it and all three report the same
    // state.
    toggle(CommandId::DontUseDisplayStretch, ws.DisplayStretch);
    toggle(CommandId::MaxStretchToggle, ws.DisplayStretch);
    commands.bind(CommandId::MaxStretchDo, [&c] { c.program.Redisplay(); });
    commands.bind(CommandId::RedisplayRequest, [&c] {
        c.program.Redisplay();
        c.window.resetScrollRanges(false);
    });
    // The QPointer turns null once the dialog deletes itself on close, so the next request builds
    // a new one; the shared pointer keeps it between calls.
    auto dialog = std::make_shared<QPointer<TStretchDisplayDialog>>();
    commands.bind(CommandId::MaxPaletteStretch, [&c, &ws, dialog] {
        // The dialog's callbacks run commands through the frame, so its toggle takes the same path
        // as the menu command.
        if (!*dialog) {
            *dialog = new TStretchDisplayDialog(
                c.window.display().stretch, ws, [&c] { c.frame.runCommand(CommandId::MaxStretchToggle); },
                [&c] { c.frame.runCommand(CommandId::MaxStretchDo); }, &c.frame);
            (*dialog)->setAttribute(Qt::WA_DeleteOnClose);
        }
        (*dialog)->refresh();
        (*dialog)->show();
        (*dialog)->raise();
    });
}

} // namespace kor
