/*
 * Tests the file dialogs offscreen: FITS details, hot pixel map and delete file, plus two commands
 * that open the FITS details dialog. Dialogs are built on a test::TestProgram and driven through
 * their accessors and through buttons found by text. A command under test is answered by a
 * zero-delay timer queued before the call, which fires inside the dialog's modal loop. Most checks
 * compare the program's settings and FITS fields before and after Continue or Abort, along with
 * the recorded messages.
 */
#include "files/DeleteFileDialog.h"
#include "files/FileCommandsWindow.h"
#include "files/FitsDetailsDialog.h"
#include "files/HotPixelMap.h"
#include "files/HotPixelMapDialog.h"
#include "messages/Messages.h"
#include "support/TestProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace kor {
namespace {

// Returns the first push button whose visible text matches, or nullptr.
QPushButton* button(QWidget& dialog, const QString& text)
{
    for (auto* b : dialog.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(FilesFitsDetailsDialog, ShowsTheFieldsAndStoresThemOnContinue)
{
    test::TestProgram t;
    Program& p = t.program;
    p.settings.fitsObject = "M42";
    p.settings.utOffsetHours = 40; // out of range: shown as 0
    p.files.fits.exposureSeconds = 2.5;
    TFitsDetailsDialog dialog(p);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("FITS DETAILS"));
    EXPECT_EQ(dialog.objectField()->text(), QStringLiteral("M42"));
    // 2.5 is shown with six decimals.
    EXPECT_EQ(dialog.exposureField()->text(), QStringLiteral("2.500000"));
    EXPECT_EQ(dialog.utOffsetBar()->value(), 0);

    dialog.objectField()->setText(QStringLiteral("M31"));
    dialog.exposureField()->setText(QStringLiteral("30"));
    // 300 characters are typed, and 254 are stored on Continue.
    dialog.historyField()->setPlainText(QString(300, QLatin1Char('h')));
    dialog.utOffsetBar()->setValue(-5);
    EXPECT_EQ(dialog.utOffsetValue()->text(), QStringLiteral("-5"));
    // The eight-bit box writes to the FITS state as it is clicked, while the object text still
    // waits for Continue, as the next two checks show.
    dialog.eightBitBox()->setChecked(true);
    EXPECT_TRUE(p.files.fits.eightBit); // at once
    EXPECT_EQ(p.settings.fitsObject, "M42");

    // Continue stores every field together: object, exposure, history cut to 254 and UT offset.
    button(dialog, QStringLiteral("Continue"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(p.settings.fitsObject, "M31");
    EXPECT_EQ(p.files.fits.exposureSeconds, 30);
    EXPECT_EQ(p.settings.fitsHistory.size(), 254u);
    EXPECT_EQ(p.settings.utOffsetHours, -5);
}

// A header card holds plain ASCII: line breaks become blanks; any other
// character, a date that is none and a number that is not finite are refused
// with a message, the dialog stays open and nothing is stored.
TEST(FilesFitsDetailsDialog, RefusesWhatAFitsHeaderCannotHold)
{
    test::TestProgram t;
    Program& p = t.program;
    p.settings.fitsObject = "M42";
    TFitsDetailsDialog dialog(p);
    QPushButton* continueButton = button(dialog, QStringLiteral("Continue"));

    struct Refusal {
        QLineEdit* field;
        QString text;
        const char* message;
    };
    // Each case sets one field, clicks Continue, and expects one message holding the given
    // fragment, no acceptance and the object still M42.
    for (const Refusal& r : {
             Refusal{dialog.objectField(), QStringLiteral("Caf\u00e9"), "\"\u00e9\" in \"Object:\""},
             Refusal{dialog.objectField(), QStringLiteral("M\U0001F30C"), "in \"Object:\""},
             Refusal{dialog.objectField(), QStringLiteral("bell\a"), "U+0007 in \"Object:\""},
             Refusal{dialog.objectField(), QString(65, QLatin1Char('x')) + QStringLiteral("''"),
                     "\"Object:\" is too long for a FITS header: it holds 68 characters"},
             Refusal{dialog.dateField(), QStringLiteral("2014-13-45"), "\"Date:\" must be a date"},
             Refusal{dialog.dateField(), QStringLiteral("tomorrow"), "\"Date:\" must be a date"},
             Refusal{dialog.exposureField(), QStringLiteral("nan"), "\"Exposure (secs):\" must be a finite"},
             Refusal{dialog.focalLengthField(), QStringLiteral("-inf"), "\"Focal Len (ins):\" must be a finite"},
             Refusal{dialog.focalLengthField(), QStringLiteral("1e999"), "\"Focal Len (ins):\" must be a finite"},
         }) {
        SCOPED_TRACE(r.text.toStdString());
        // The field is put back after each case, so the next click sees only one bad entry.
        const QString kept = r.field->text();
        r.field->setText(r.text);
        // Cleared so that the count covers only this click's message.
        t.messages.messages.clear();
        continueButton->click();
        ASSERT_EQ(t.messages.messages.size(), 1u);
        EXPECT_NE(t.messages.messages[0].text.find(r.message), std::string::npos) << t.messages.messages[0].text;
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(p.settings.fitsObject, "M42");
        r.field->setText(kept);
    }

    // The newline and the tab each become one space, and the apostrophe is accepted.
    dialog.historyField()->setPlainText(QStringLiteral("first line\nsecond\tline"));
    dialog.commentsField()->setPlainText(QStringLiteral("It's\na test"));
    // A leap day, accepted as a date.
    dialog.dateField()->setText(QStringLiteral("2016-02-29"));
    t.messages.messages.clear();
    continueButton->click();
    EXPECT_TRUE(t.messages.messages.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(p.settings.fitsHistory, "first line second line");
    EXPECT_EQ(p.settings.fitsComment, "It's a test");
    EXPECT_EQ(p.files.fits.date, "2016-02-29");
}

// Without a readable settings file the editor goes on with the texts held.
TEST(FilesFitsDetailsDialog, AutosaveTextEditorGoesOnWhenTheSettingsCannotBeRead)
{
    test::TestProgram t;
    Program& p = t.program;
    // A directory at the settings file's path makes the file fail both to load and to save.
    std::filesystem::create_directories(p.paths.settingsFile()); // can be neither read nor written
    p.settings.fitsObject = "M42";
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* details = qobject_cast<TFitsDetailsDialog*>(QApplication::activeModalWidget());
        // The ASSERT returns only from the lambda; shown then stays false, and the check after the
        // command fails.
        ASSERT_NE(details, nullptr);
        shown = true;
        details->objectField()->setText(QStringLiteral("M31"));
        button(*details, QStringLiteral("Continue"))->click();
    });
    editAutosaveFitsTextCommand(nullptr, p);
    EXPECT_TRUE(shown);
    // Both failures are reported in order, load then save, and neither stops the edit from being
    // stored.
    EXPECT_EQ(t.messages.codes(), (std::vector<int>{kMsgIniLoadFailed, kMsgIniSaveFailed}));
    EXPECT_EQ(p.settings.fitsObject, "M31");
}

// "Save as RGB Fits file" refuses a grey image before any dialog opens, and
// on a colour image goes through "FITS DETAILS" first.
TEST(FilesRgbFitsCommand, GreyImageGetsMessage72ColourImageTheDetailsDialog)
{
    test::TestProgram t;
    Program& p = t.program;
    p.workspace.ColourImage = false;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        // Closes whatever modal widget is up, so a wrongly opened dialog cannot block the test.
        if (auto* dialog = QApplication::activeModalWidget()) {
            opened = true;
            dialog->close();
        }
    });
    saveRgbFitsCommand(nullptr, p);
    // Lets the timer fire here when no dialog ran it, so it cannot answer the next command's
    // dialog.
    QApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgRgbFitsNeedsColour});

    p.workspace.ColourImage = true;
    QTimer::singleShot(0, [&] {
        auto* details = qobject_cast<TFitsDetailsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(details, nullptr);
        opened = true;
        button(*details, QStringLiteral("Abort"))->click();
    });
    saveRgbFitsCommand(nullptr, p);
    EXPECT_TRUE(opened);
    // Still the single earlier code, so Abort on the details dialog adds no message.
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgRgbFitsNeedsColour});
}

TEST(FilesFitsDetailsDialog, AbortStoresNothing)
{
    test::TestProgram t;
    TFitsDetailsDialog dialog(t.program);
    dialog.objectField()->setText(QStringLiteral("M31"));
    button(dialog, QStringLiteral("Abort"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The typed object is not stored, and the setting keeps its starting value.
    EXPECT_EQ(t.program.settings.fitsObject, "");
}

TEST(FilesHotPixelMapDialog, SearchesOnEveryChangeAndSavesTheMap)
{
    test::TestProgram t;
    Program& p = t.program;
    // The root must exist for the map file to be written there.
    std::filesystem::create_directories(p.paths.root());
    Workspace& ws = p.workspace;
    ws.BinnedMode = true;
    ws.SetGeometry();
    // Two bright pixels indexed at 1950 a row: 30000 at (100, 100) and 20000 at (100, 200).
    ws.CurrentImage[100 * 1950 + 100] = 30000;
    ws.CurrentImage[200 * 1950 + 100] = 20000;
    THotPixelMapDialog dialog(p);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Calculate Hot Pixel Map"));
    EXPECT_EQ(dialog.thresholdBar()->minimum(), 5000);
    EXPECT_EQ(dialog.thresholdBar()->pageStep(), 100);
    // 25000 lies between the two, so only the brighter one counts; at 15000 both do.
    dialog.thresholdBar()->setValue(25000);
    EXPECT_EQ(dialog.foundLabel()->text(), QStringLiteral("1"));
    dialog.thresholdBar()->setValue(15000);
    EXPECT_EQ(dialog.foundLabel()->text(), QStringLiteral("2"));

    // The '?' is refused, and the field goes back to its default name.
    dialog.nameField()->setText(QStringLiteral("bad?name"));
    dialog.changeButton()->click();
    ASSERT_EQ(t.messages.messages.size(), 1u);
    EXPECT_NE(t.messages.messages[0].text.find("cannot contain"), std::string::npos);
    EXPECT_EQ(dialog.nameField()->text(), QStringLiteral("T53K_HPM"));
    dialog.nameField()->setText(QStringLiteral("cold"));
    dialog.changeButton()->click();
    // The path joins the root and the name with the .HPM extension.
    EXPECT_TRUE(dialog.pathField()->text().endsWith(QStringLiteral("cold.HPM")));

    dialog.saveButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The saved map for this image must be 27 bytes.
    EXPECT_EQ(std::filesystem::file_size(p.paths.root() / "cold.HPM"), 15u + 4 + 8);
}

TEST(FilesDeleteFileDialog, AsksWithThePath)
{
    // Built from a path alone, with no program.
    TDeleteFileDialog dialog(QStringLiteral("/data/m42.FIT"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("DELETE FILE DIALOG"));
    EXPECT_EQ(dialog.pathField()->text(), QStringLiteral("/data/m42.FIT"));
    EXPECT_TRUE(dialog.pathField()->isReadOnly());
    bool asked = false;
    // Any label holding the question will do.
    for (auto* label : dialog.findChildren<QLabel*>())
        asked = asked || label->text() == QStringLiteral("Delete this file?");
    EXPECT_TRUE(asked);
    button(dialog, QStringLiteral("OK"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
} // namespace kor
