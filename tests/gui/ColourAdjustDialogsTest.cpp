/*
 * Tests the two colour-adjustment dialogs offscreen, and the commands that open them. A test
 * either builds a dialog on a test::TestProgram and reads its controls, or calls a command and
 * answers its modal dialog. The answer comes from a zero-delay timer queued beforehand by
 * whenDialogOpens, because the command blocks inside the dialog's own event loop. Help buttons are
 * found by object name and checked through the titled message they record. The last test applies a
 * balance and a chromatism change to a synthetic colour workspace, then undoes only the
 * chromatism.
 */
#include "messages/Messages.h"
#include "processing/ColourAdjust.h"
#include "processing/ColourAdjustCommandsWindow.h"
#include "processing/ColourAdjustDialog.h"
#include "processing/ProcessingWidgetsQt.h"
#include "support/TestProgram.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace kor {
namespace {

// Finds the button by object name, not by text. If it is missing, the ASSERT leaves only this
// helper, and the caller's message count check then fails.
void clickHelp(QDialog& dialog)
{
    auto* help = dialog.findChild<QPushButton*>("help");
    ASSERT_NE(help, nullptr);
    help->click();
}

// Runs `answer` on the next modal dialog the command opens.
void whenDialogOpens(std::function<void(QDialog*)> answer)
{
    // The zero-delay timer fires only once an event loop runs, which here is the loop the
    // command's modal dialog starts, so it must be queued before the command. If no modal dialog
    // is active when it fires, answer is not run.
    QTimer::singleShot(0, [answer] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            answer(dialog);
    });
}

void makeColourImage(Workspace& ws)
{
    // The mode is set first so that SetGeometry fixes the PixelCount the loop below relies on.
    ws.BinnedMode = true;
    ws.SetGeometry();
    // Plane c holds (i * (c + 3)) mod 60000, so the planes and neighbouring pixels all differ: for
    // c = 0, pixel 1000 holds 3000 and pixel 1001 holds 3003. The modulus keeps every value under
    // the uint16 limit.
    for (int c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < ws.PixelCount; ++i)
            ws.ColourPlanes[c][i] = std::uint16_t((i * (c + 3)) % 60000);
    // Without this flag the commands refuse the workspace with kMsgNotColour, as the grey-image
    // test checks.
    ws.ColourImage = true;
}

TEST(ColourAdjustDialogs, BalanceDialogShowsTheHistogramsAndStartsAtTheDefaults)
{
    test::TestProgram t;
    // Becomes the dialog's starting saturation, checked as 4 below.
    t.program.settings.colourSetting = 4;
    ColourHistograms h;
    h.counts[kRed][3] = 15 * 210;     // exactly the top of the picture
    h.counts[kGreen][3] = 15 * 211;   // cut, in the warning colour
    h.counts[kBlue][3] = 200000;      // beyond any 16-bit counter
    TColourBalanceDialog dialog(t.program, h);
    EXPECT_EQ(dialog.windowTitle(), "Colour Starting Balance");
    // The picture's bar rule as tested: a count of 3150 draws 210 high and uncut, 3165 is drawn
    // cut, and 14 draws nothing.
    EXPECT_EQ(ColourHistogramPicture::barHeight(h.counts[kRed][3]), 210);
    EXPECT_FALSE(ColourHistogramPicture::barCut(h.counts[kRed][3]));
    EXPECT_TRUE(ColourHistogramPicture::barCut(h.counts[kGreen][3]));
    EXPECT_EQ(ColourHistogramPicture::barHeight(14), 0);
    // The picture keeps the full count of 200000, past 65535.
    EXPECT_EQ(dialog.picture(kBlue)->counts()[3], 200000u);
    EXPECT_TRUE(dialog.balance().atDefaults());
    EXPECT_EQ(dialog.saturation(), 4);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(dialog.startControl(c)->bar()->minimum(), -10);
        EXPECT_EQ(dialog.startControl(c)->bar()->maximum(), 100);
        EXPECT_EQ(dialog.maxControl(c)->bar()->maximum(), 255);
    }
    EXPECT_EQ(dialog.saturationControl()->minimum(), 1);
    EXPECT_EQ(dialog.saturationControl()->maximum(), 9);
    // Each control is touched once, and the expected arrays show the untouched defaults of start
    // 0, min 0 and max 255.
    dialog.startControl(kRed)->setValue(-2);
    dialog.minControl(kGreen)->setValue(10);
    dialog.maxControl(kGreen)->setValue(20);
    const ColourBalance b = dialog.balance();
    EXPECT_EQ(b.start, (std::array<int, 3>{-2, 0, 0}));
    EXPECT_EQ(b.min, (std::array<int, 3>{0, 10, 0}));
    EXPECT_EQ(b.max, (std::array<int, 3>{255, 20, 255}));
    // grab renders offscreen, which runs the pictures' paint code without showing the dialog.
    dialog.grab(); // paints the three pictures
    clickHelp(dialog);
    ASSERT_EQ(t.messages.messages.size(), 1u);
    EXPECT_EQ(t.messages.messages[0].title, "TARNCOL - Balance Colours");
}

TEST(ColourAdjustDialogs, ChromaticDialogOffsetsStartAtZeroWithinThree)
{
    test::TestProgram t;
    TChromaticDialog dialog(t.program);
    EXPECT_EQ(dialog.windowTitle(), "CHROMATIC ADJUSTMENT");
    // Each offset starts at 0, a value of 9 is held to 3, and a step down then leaves 2.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dialog.offsetControl(i)->value(), 0);
        dialog.offsetControl(i)->setValue(9);
        EXPECT_EQ(dialog.offsetControl(i)->value(), 3);
        dialog.offsetControl(i)->stepDown();
    }
    // Index 3 maps to blueVertical, and -5 is held to the lower limit of -3.
    dialog.offsetControl(3)->setValue(-5);
    const ChromatismOffsets o = dialog.offsets();
    EXPECT_EQ(o.redHorizontal, 2);
    EXPECT_EQ(o.redVertical, 2);
    EXPECT_EQ(o.blueHorizontal, 2);
    EXPECT_EQ(o.blueVertical, -3);
    clickHelp(dialog);
    ASSERT_EQ(t.messages.messages.size(), 1u);
    EXPECT_EQ(t.messages.messages[0].title, "TARNCOL - Adjust Chromatism");
}

TEST(ColourAdjustDialogs, CommandsOpenNoDialogOnAGreyImage)
{
    using Command = void (*)(Program&, QWidget*);
    // Each command gets a fresh TestProgram, so it sees a grey workspace and an empty message
    // list.
    for (const Command command : {colourBalanceCommand, adjustChromatismCommand, balanceColourHistogramCommand,
                                  colourOverloadCommand, lowPassColourCommand, antiAliasCommand}) {
        test::TestProgram t;
        bool opened = false;
        whenDialogOpens([&](QDialog* d) {
            opened = true;
            d->reject();
        });
        command(t.program, nullptr);
        // Runs the queued timer here if no dialog ran it, so it finds nothing rather than fire
        // inside the next command's dialog.
        QApplication::processEvents();
        EXPECT_FALSE(opened);
        EXPECT_EQ(t.messages.codes(), std::vector<int>{kMsgNotColour});
    }
}

TEST(ColourAdjustDialogs, BalanceAndChromatismApplyWhatTheDialogsSetAndUndoTakesThemBack)
{
    test::TestProgram t;
    Workspace& ws = t.program.workspace;
    makeColourImage(ws);
    const std::uint16_t red = ws.ColourPlanes[kRed][1000];
    whenDialogOpens([](QDialog* d) {
        // The cast relies on colourBalanceCommand opening a TColourBalanceDialog.
        static_cast<TColourBalanceDialog*>(d)->startControl(kRed)->setValue(-2);
        d->accept();
    });
    colourBalanceCommand(t.program, nullptr);
    // A red start of -2 raises this red pixel by 512.
    EXPECT_EQ(ws.ColourPlanes[kRed][1000], red + 512);

    const std::uint16_t rightOfBlue = ws.ColourPlanes[kBlue][1001];
    whenDialogOpens([](QDialog* d) {
        // Offset 2 set to 1 shifts the blue plane, so pixel 1000 takes the value that was at 1001.
        static_cast<TChromaticDialog*>(d)->offsetControl(2)->setValue(1);
        d->accept();
    });
    adjustChromatismCommand(t.program, nullptr);
    EXPECT_EQ(ws.ColourPlanes[kBlue][1000], rightOfBlue);
    // Undo takes back only the chromatism step: blue 1001 comes back while the red balance stays.
    t.program.undoLastColourFilter();
    EXPECT_EQ(ws.ColourPlanes[kBlue][1001], rightOfBlue);
    EXPECT_EQ(ws.ColourPlanes[kRed][1000], red + 512);
    EXPECT_TRUE(t.messages.messages.empty());
}

} // namespace
} // namespace kor
