/*
 * Tests the colour synthesis dialog, built directly from a ColourSynthesisChoices, and the command
 * that loads the settings file, shows the dialog modally, saves the choices and builds the colour
 * image. Direct tests set the dialog's public controls and call accept to run its range checks.
 * Command tests queue onNextDialog before the call so that the answer runs inside the modal loop.
 */
#include "processing/ColourSynthesisDialog.h"
#include "settings/SettingsFile.h"
#include "support/TestProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace kor {
namespace {

// Runs `act` on whichever modal dialog the command opens next.
void onNextDialog(std::function<void(TSynthesizeColourDialog&)> act)
{
    // Queued before the command so that it fires inside the modal loop; a modal widget of another
    // type is ignored.
    QTimer::singleShot(0, [act] {
        if (auto* dialog = qobject_cast<TSynthesizeColourDialog*>(QApplication::activeModalWidget()))
            act(*dialog);
    });
}

TEST(ColourSynthesisDialog, ShowsTheChoicesValidatesAndHelps)
{
    test::TestProgram t;
    ColourSynthesisChoices stored;
    stored.infrared = true;
    stored.antiAlias = false;
    // These offsets show as pixelOffset checked and lineOffset clear.
    stored.offsets = {0, 1};
    stored.chain.strongStretch = 'y';
    stored.chain.userStretchPower = 9;
    TSynthesizeColourDialog dialog(t.program, stored);
    // Shown so that isVisible can tell whether accept closed it.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "SYNTHESIZE COLOUR IMAGE");
    EXPECT_TRUE(dialog.infrared->isChecked());
    EXPECT_FALSE(dialog.antiAlias->isChecked());
    EXPECT_TRUE(dialog.strongStretch->isChecked());
    EXPECT_TRUE(dialog.pixelOffset->isChecked());
    EXPECT_FALSE(dialog.lineOffset->isChecked());
    EXPECT_EQ(dialog.userPower->text(), "9");
    // On an untouched dialog choices() gives back exactly what it was built from.
    EXPECT_EQ(dialog.choices(), stored);

    // Any number out of range: a beep, the stored numbers back, still open.
    for (const auto& [box, text] : {std::pair{dialog.userPower, "30"}, std::pair{dialog.diameter, "1"},
                                    std::pair{dialog.power, "7"}, std::pair{dialog.power, "x"}}) {
        box->setText(text);
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible()) << text;
    }
    // One beep for each refused accept; after them the diameter and power fields show their stored
    // 3 and 1 again.
    EXPECT_EQ(t.messages.beeps, 4);
    EXPECT_EQ(dialog.userPower->text(), "9");
    EXPECT_EQ(dialog.diameter->text(), "3");
    EXPECT_EQ(dialog.power->text(), "1");

    auto* help = dialog.findChild<QPushButton*>("help");
    ASSERT_NE(help, nullptr);
    help->click();
    ASSERT_EQ(t.messages.messages.size(), 1u);
    EXPECT_EQ(t.messages.messages[0].title, "TarnD - Synthesize Colour");

    dialog.daylight->click();
    // Choosing the user stretch clears the strong stretch, seen below as 'n'.
    dialog.userStretch->click();
    dialog.userPower->setText("12");
    dialog.unsharpMask->click();
    dialog.diameter->setText("6");
    // Every entry is now in range, so accept closes the dialog.
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    const ColourSynthesisChoices c = dialog.choices();
    EXPECT_TRUE(c.daylight);
    EXPECT_EQ(c.chain.userStretch, 'y');
    EXPECT_EQ(c.chain.strongStretch, 'n');
    EXPECT_EQ(c.chain.userStretchPower, 12);
    EXPECT_EQ(c.chain.unsharpMask, 'y');
    EXPECT_EQ(c.chain.unsharpDiameter, 6);
}

// The command: the settings loaded, the line offset preset for the geometry,
// the choices kept and the file saved on "Create Image", then the colour
// image; Cancel changes nothing; a colour image is refused with message 68.
TEST(ColourSynthesisDialog, CommandLoadsPresetsSavesAndBuilds)
{
    test::TestProgram t;
    t.program.startUp();
    int redisplays = 0;
    t.program.setRedisplay([&] { ++redisplays; });
    // The file gets pixel offset 'y' and line offset 'n'; the in-memory 'n' set afterwards shows
    // that the command reads the file again.
    t.program.settings.colourLineOffset = 'n';
    t.program.settings.colourPixelOffset = 'y';
    ASSERT_EQ(SaveSettings(t.program.settings, t.program.paths), SettingsResult::Ok);
    t.program.settings.colourPixelOffset = 'n'; // the file wins

    bool shown = false;
    onNextDialog([&](TSynthesizeColourDialog& d) {
        shown = true;
        EXPECT_TRUE(d.lineOffset->isChecked()); // preset for a full frame
        EXPECT_TRUE(d.pixelOffset->isChecked());
        // Rejecting must leave the workspace grey and trigger no redisplay.
        d.reject();
    });
    synthesizeColourCommand(t.program, nullptr);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(t.program.workspace.ColourImage);
    EXPECT_EQ(redisplays, 0);

    onNextDialog([](TSynthesizeColourDialog& d) {
        d.antiAlias->setChecked(false);
        d.infrared->setChecked(true);
        d.accept();
    });
    synthesizeColourCommand(t.program, nullptr);
    // Exactly one redisplay follows the build.
    EXPECT_TRUE(t.program.workspace.ColourImage);
    EXPECT_EQ(redisplays, 1);
    EXPECT_EQ(t.progress.captions.front(), "COLOUR CALCULATION IN PROGRESS");
    Settings saved;
    ASSERT_EQ(LoadSettings(saved, t.program.paths, t.messages), SettingsResult::Ok);
    EXPECT_EQ(saved.irFilterUsed, 'y');
    EXPECT_EQ(saved.applyAntiAlias, 'n');
    // The line offset preset by the geometry is saved too, over the 'n' written before.
    EXPECT_EQ(saved.colourLineOffset, 'y');

    // No answer is queued, since the workspace is now colour and the command must refuse it.
    synthesizeColourCommand(t.program, nullptr);
    ASSERT_FALSE(t.messages.messages.empty());
    EXPECT_EQ(t.messages.messages.back().code, 68);
}

} // namespace
} // namespace kor
