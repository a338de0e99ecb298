/*
 * Turns the file menu's commands into file dialogs and calls into the program's loaders and
 * savers. Each command builds a DialogSpec, and chooseFile runs a QFileDialog from it. The dialog
 * starts in the last directory used, or else the autosave directory, and dialogs that remember
 * also start on the last filter chosen. withChosenFile then runs the read or write under the busy
 * cursor and updates the window caption once the cursor is restored. The FITS commands first run
 * the details dialog on the program's state and ask for a path only if it is accepted.
 */
#include "files/FileCommandsWindow.h"

#include "files/DeleteFileDialog.h"
#include "files/FitsDetailsDialog.h"
#include "files/FitsFile.h"
#include "files/HotPixelMap.h"
#include "files/HotPixelMapDialog.h"
#include "files/RawFile.h"
#include "files/TiffFile.h"
#include "messages/Messages.h"
#include "processing/MergeDialog.h"
#include "program/Program.h"
#include "settings/SettingsFile.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include <ctime>
#include <filesystem>
#include <optional>

namespace kor {

namespace {

// The hour-glass while a file is read or written.
class BusyCursor {
public:
    // Qt stacks override cursors, so each constructor is matched by the restore in the destructor;
    // copying is deleted so that one object never restores twice.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// The order matters because the remembered filter index counts into this list from 1: index 1
// picks the Kestrova filter and index 2 the FITS one.
const QStringList& imageOpenFilters()
{
    static const QStringList filters{QStringLiteral("Kestrova (~*.*)"), QStringLiteral("FITS files (*.FIT *.fit)"),
                                     QStringLiteral("All Files (*)")};
    return filters;
}

// Every file "Open" reads: the raw images (named with '~' by custom, the dark
// and flat frames ".def"), FITS files and hot pixel maps.
const QString& everyOpenableFilter()
{
    static const QString filter =
        QStringLiteral("Images, FITS files and hot pixel maps (~* *.def *.DEF *.FIT *.fit *.FITS *.fits *.HPM *.hpm)");
    return filter;
}

// The helpers below fill the fields in order: title, filters, suffix, save, rememberFilter.
// startOnFirstFilter keeps its default unless it is set afterwards.
struct DialogSpec {
    QString title;
    QStringList filters;
    QString defaultSuffix; // empty: none
    bool save = false;
    bool rememberFilter = true; // the image dialogs share the last filter and directory
    // The dialog starts on its first filter rather than on the one last
    // remembered (which still counts for the dialogs that follow).
    bool startOnFirstFilter = false;
};

// Returns the first selected file, or empty when the dialog is cancelled or selects nothing. When
// rememberFilter is set, the chosen path is handed to rememberChoice.
std::optional<std::filesystem::path> chooseFile(QWidget* parent, Program& program, const DialogSpec& spec)
{
    FileState& files = program.files;
    QFileDialog dialog(parent, spec.title);
    // A save dialog accepts a name not yet on disk; an open dialog accepts only an existing file.
    dialog.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(spec.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(spec.filters);
    if (!spec.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(spec.defaultSuffix);
    // Until a directory has been remembered, the dialog opens in the autosave directory.
    const QString start = files.lastDirectory.empty() ? QString::fromStdString(autosaveDirectory(program).string())
                                                      : QString::fromStdString(files.lastDirectory);
    dialog.setDirectory(start);
    // filterIndex counts from 1 and is checked against this dialog's own list. An index of 3 with
    // a two-filter list is ignored, and the dialog shows its first filter.
    if (spec.rememberFilter && !spec.startOnFirstFilter && files.filterIndex >= 1 &&
        files.filterIndex <= spec.filters.size())
        dialog.selectNameFilter(spec.filters[files.filterIndex - 1]);
    // A cancel and an accept with no selection both end the command here, before anything is
    // remembered.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const std::filesystem::path chosen = dialog.selectedFiles().first().toStdString();
    if (spec.rememberFilter)
        rememberChoice(files, chosen);
    return chosen;
}

DialogSpec imageOpenDialog(const QString& title)
{
    return {title, imageOpenFilters(), {}, false, true};
}

DialogSpec imageSaveDialog(const QString& title)
{
    return {title,
            {QStringLiteral("Kestrova (~*.*)"), QStringLiteral("FITS files (*.FIT *.fit)"),
             QStringLiteral("All Files(*.*) (*)")},
            {},
            true,
            true};
}

void showCaption(QWidget* parent, const Program& program)
{
    if (parent && parent->window())
        parent->window()->setWindowTitle(QString::fromStdString(windowCaption(program.files)));
}

// Runs `work` on the file the user chooses, under the busy cursor, then
// shows the caption of the file now current.
template <typename Work> void withChosenFile(QWidget* parent, Program& program, const DialogSpec& spec, Work work)
{
    const auto path = chooseFile(parent, program, spec);
    if (!path)
        return;
    {
        // The cursor's scope closes before showCaption, so the hour-glass is gone when the caption
        // changes, even though the caption reflects the file the work just made current.
        BusyCursor busy;
        work(*path);
    }
    showCaption(parent, program);
}

} // namespace

void openFileCommand(QWidget* parent, Program& program)
{
    // "Open" reads all three kinds of file, so it starts by showing them all.
    DialogSpec open = imageOpenDialog(QStringLiteral("Open"));
    // Prepending shifts every other filter down one place, so a remembered index would now land
    // one filter too early. startOnFirstFilter keeps it from being applied here.
    open.filters.prepend(everyOpenableFilter());
    open.startOnFirstFilter = true;
    withChosenFile(parent, program, open, [&](const std::filesystem::path& path) {
        // While merging, the file opened is the image to merge with the one shown.
        if (program.measure.mergeMode)
            openMergePartner(program, parent, path);
        else
            LoadRawFile(program, path);
    });
}

void saveFileCommand(QWidget* parent, Program& program)
{
    withChosenFile(parent, program, imageSaveDialog(QStringLiteral("Save")),
                   [&](const std::filesystem::path& path) { SaveRawFile(program, path); });
}

void saveFlatFileCommand(QWidget* parent, Program& program)
{
    withChosenFile(parent, program, imageSaveDialog(QStringLiteral("Save Flat File")),
                   [&](const std::filesystem::path& path) { SaveFlatFile(program, path); });
}

void loadNextAutosavedCommand(QWidget* parent, Program& program)
{
    {
        BusyCursor busy;
        LoadNextAutosavedFile(program);
    }
    showCaption(parent, program);
}

void deleteFileCommand(QWidget* parent, Program& program)
{
    const auto path = chooseFile(parent, program, imageOpenDialog(QStringLiteral("Delete File")));
    if (!path)
        return;
    // Nothing is deleted unless the confirmation dialog is accepted. This dialog also remembers
    // its choice, as the other image dialogs do.
    TDeleteFileDialog confirm(QString::fromStdString(path->string()), parent);
    if (confirm.exec() == QDialog::Accepted)
        DeleteImageFile(program, *path);
}

void selectDarkFrameCommand(QWidget* parent, Program& program)
{
    // The path is stored only when a file was chosen; a cancelled dialog leaves the previous dark
    // frame path in place.
    if (const auto path = chooseFile(parent, program, imageOpenDialog(QStringLiteral("Select Dark Frame"))))
        program.files.DarkFramePath = path->string();
}

void selectFlatFieldCommand(QWidget* parent, Program& program)
{
    if (const auto path = chooseFile(parent, program, imageOpenDialog(QStringLiteral("Select Flatfield File"))))
        program.files.FlatFieldPath = path->string();
}

void saveFitsCommand(QWidget* parent, Program& program)
{
    // prepareFitsSave runs with the current time before the details dialog is built from the
    // program. A rejected details dialog ends the command without asking for a path.
    prepareFitsSave(program, std::time(nullptr));
    TFitsDetailsDialog details(program, parent);
    if (details.exec() != QDialog::Accepted)
        return;
    // rememberFilter is false here, so this dialog neither selects the shared remembered filter
    // nor records its choice. The default suffix FIT is added when the typed name has none.
    const DialogSpec spec{QStringLiteral("Save as FITS file"),
                          {QStringLiteral("FITS file (*.FIT)"), QStringLiteral("All Files(*.*) (*)")},
                          QStringLiteral("FIT"),
                          true,
                          false};
    withChosenFile(parent, program, spec, [&](const std::filesystem::path& path) { SaveFitsFile(program, path); });
}

void saveRgbFitsCommand(QWidget* parent, Program& program)
{
    // A grey image has nothing to compose; say so before any dialog opens.
    if (!program.workspace.ColourImage) {
        ShowMessage(program.messages, kMsgRgbFitsNeedsColour);
        return;
    }
    prepareFitsSave(program, std::time(nullptr));
    TFitsDetailsDialog details(program, parent);
    if (details.exec() != QDialog::Accepted)
        return;
    const DialogSpec spec{QStringLiteral("Save as RGB Fits file"),
                          {QStringLiteral("FITS file (*.FIT)"), QStringLiteral("All Files(*.*) (*)")},
                          QStringLiteral("FIT"),
                          true,
                          false};
    const auto path = chooseFile(parent, program, spec);
    if (!path)
        return;
    // The cursor stays until the function returns, and no caption update follows, unlike the
    // commands run through withChosenFile.
    BusyCursor busy;
    SaveRgbFitsFile(program, *path);
}

void quickSaveFitsCommand(QWidget*, Program& program)
{
    // The command opens no dialog, so the parent is unused and the busy cursor covers the whole
    // save.
    BusyCursor busy;
    QuickSaveCommand(program);
}

void editAutosaveFitsTextCommand(QWidget* parent, Program& program)
{
    // Without a readable settings file the texts held in memory are edited,
    // and "Continue" writes them as a new file.
    if (LoadSettings(program.settings, program.paths, program.messages) != SettingsResult::Ok)
        ShowMessage(program.messages, kMsgIniLoadFailed);
    // eightBit is cleared before the dialog opens, whether or not the settings loaded.
    program.files.fits.eightBit = false;
    TFitsDetailsDialog details(program, parent);
    if (details.exec() != QDialog::Accepted)
        return;
    // Settings are written only when the dialog is accepted. A failure to write is shown as a
    // message and is not passed back to the caller.
    if (SaveSettings(program.settings, program.paths) != SettingsResult::Ok)
        ShowMessage(program.messages, kMsgIniSaveFailed);
}

void editCurrentFitsDetailsCommand(QWidget* parent, Program& program)
{
    // The dialog's result is ignored because nothing else follows here.
    TFitsDetailsDialog details(program, parent);
    details.exec();
}

void saveTiffCommand(QWidget* parent, Program& program)
{
    const DialogSpec spec{QStringLiteral("Save as Tiff file"),
                          {QStringLiteral("Tiff file (*.TIF)"), QStringLiteral("All Files(*.*) (*)")},
                          QStringLiteral("TIF"),
                          true,
                          false};
    const auto path = chooseFile(parent, program, spec);
    if (!path)
        return;
    BusyCursor busy;
    SaveTiffFile(program, *path);
}

void createHotPixelMapCommand(QWidget* parent, Program& program)
{
    THotPixelMapDialog dialog(program, parent);
    dialog.exec();
}

void applyHotPixelMapCommand(QWidget*, Program& program)
{
    // The map is applied under the busy cursor alone, without a dialog or a caption update.
    BusyCursor busy;
    ApplyHotPixelMap(program);
}

} // namespace kor
