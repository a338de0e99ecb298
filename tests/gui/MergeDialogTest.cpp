/*
 * Tests for the merge dialog. Each test opens it with mergeImagesCommand and finds it as a visible
 * top-level widget. It is then driven by clicks on the picture, through the program's mergeClick
 * handler, and by its own buttons. The tests check the dialog's fields together with the program's
 * merge flags, its merge mode and the pixels of the current image.
 */
#include "processing/MergeDialog.h"

#include "files/RawFile.h"
#include "messages/Messages.h"
#include "support/TestProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace kor {
namespace {

// Returns the first visible merge dialog among the top-level widgets, or null; the tests read null
// as the dialog having closed.
TMergeDialog* openWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TMergeDialog*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

struct MergeDialogFixture : testing::Test {
    test::TestProgram t;
    Program& program = t.program;
    Workspace& ws = t.program.workspace;
    std::filesystem::path second = t.dir / "second.raw";

    void SetUp() override
    {
        ws.BinnedMode = true;
        ws.ModeDigit = '3';
        ws.SetGeometry();
        // The partner file is saved with every pixel at 300 before the current image is refilled
        // with 1000, so an average merge gives (1000 + 300) / 2 = 650.
        std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(300));
        ASSERT_TRUE(SaveRawFile(program, second));
        std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(1000));
    }
    void TearDown() override
    {
        // Rejects a dialog a failed test left open, so it cannot leak into the next test; posted
        // deferred deletions are then flushed so the widget is actually destroyed.
        if (TMergeDialog* d = openWindow())
            d->reject();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(MergeDialogFixture, MarksLoadsAndMerges)
{
    mergeImagesCommand(program, nullptr);
    TMergeDialog* dialog = openWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "MERGE IMAGES");
    EXPECT_TRUE(program.measure.mergeMode);
    EXPECT_TRUE(dialog->originalImage->isChecked());
    ASSERT_TRUE(program.measure.mergeClick);

    // A click on the picture marks the first image.
    program.measure.mergeClick(120, 80, false);
    EXPECT_EQ(dialog->firstX->text(), "120");
    EXPECT_EQ(dialog->firstY->text(), "80");

    // Merge is ignored until the second image is loaded.
    dialog->mergeButton->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(program.measure.mergeMode);

    // Open while merging loads the image to merge; the next mark is its own.
    openMergePartner(program, nullptr, second);
    EXPECT_TRUE(dialog->mergeImage->isChecked());
    program.measure.mergeClick(125, 80, false);
    EXPECT_EQ(dialog->secondX->text(), "125");
    EXPECT_EQ(dialog->firstX->text(), "120");

    dialog->average->click();
    EXPECT_TRUE(program.merge.average);
    dialog->mergeButton->click();
    EXPECT_EQ(openWindow(), nullptr);
    EXPECT_FALSE(program.measure.mergeMode);
    EXPECT_FALSE(program.measure.mergeClick) << "the picture no longer hands clicks to merging";
    // Pixel (50, 50) of the merged image must hold 650.
    EXPECT_EQ(ws.CurrentImage[std::size_t(50) * ws.ImageWidth + 50], (1000 + 300) / 2);
}

TEST_F(MergeDialogFixture, CentreAndSuperimposeExcludeEachOther)
{
    mergeImagesCommand(program, nullptr);
    TMergeDialog* dialog = openWindow();
    ASSERT_NE(dialog, nullptr);
    dialog->centre->click();
    EXPECT_TRUE(program.merge.centre);
    dialog->superimpose->click();
    EXPECT_TRUE(program.merge.superimpose);
    // Checking superimpose clears centre, both in the program's merge options and on the dialog's
    // checkbox.
    EXPECT_FALSE(program.merge.centre);
    EXPECT_FALSE(dialog->centre->isChecked());
    dialog->centre->click();
    EXPECT_FALSE(dialog->superimpose->isChecked());
}

TEST_F(MergeDialogFixture, CancelHelpAndASecondOpening)
{
    mergeImagesCommand(program, nullptr);
    TMergeDialog* dialog = openWindow();
    ASSERT_NE(dialog, nullptr);
    // A second merge command while the dialog is open reports kMsgAlreadyMerging and opens no
    // second dialog.
    mergeImagesCommand(program, nullptr);
    EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgAlreadyMerging});

    dialog->helpButton->click();
    ASSERT_EQ(t.messages.messages.size(), 2u);
    EXPECT_EQ(t.messages.messages[1].title, "KOR_T53K_USB - Control Merging");

    dialog->average->click();
    dialog->cancelButton->click();
    EXPECT_EQ(openWindow(), nullptr);
    EXPECT_FALSE(program.measure.mergeMode);
    // Cancelling resets the merge options it had set and leaves the image unmerged at 1000.
    EXPECT_FALSE(program.merge.average);
    EXPECT_FALSE(program.measure.mergeClick);
    EXPECT_EQ(ws.CurrentImage[0], 1000);

    // Closed from its title bar it cancels as well.
    mergeImagesCommand(program, nullptr);
    ASSERT_NE(openWindow(), nullptr);
    openWindow()->close();
    EXPECT_FALSE(program.measure.mergeMode);
}

} // namespace
} // namespace kor
