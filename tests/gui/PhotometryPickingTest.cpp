/*
 * Tests the photometry window and the picture marks through a test shell whose frame runs menu
 * commands and whose clicks and moves reach the picture's viewport. Opening photometry switches
 * the shell into a mode in which clicks record the object or the comparison star, depending on the
 * chosen radio button. That mode changes the cursor, blocks fit-to-window and ends when the window
 * closes. Guide-star, focus-frame and sub-frame picks draw overlays while the pointer moves and
 * store the picked point on the click.
 */
#include "measure/PhotometryDialog.h"
#include "messages/Messages.h"
#include "shell/MainWindow.h"
#include "support/TestProgram.h"
#include "support/TestShell.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace kor {
namespace {

using C = CommandId;

// Adds a lookup for the open photometry windows, so each test can check that at most one exists.
struct Shell : test::TestShell {
    std::vector<TPHDialog*> photometryWindows() { return windows<TPHDialog>(); }
};

TEST(PhotometryWindow, MeasuresClicksFollowsThePointerAndFinishes)
{
    Shell s;
    // The second run must not open a second window: it only reports that photometry is already
    // open.
    s.frame->runCommand(C::Photometry);
    s.frame->runCommand(C::Photometry);
    ASSERT_EQ(s.photometryWindows().size(), 1u);
    EXPECT_EQ(s.t.messages.codes(), std::vector<int>{kMsgAlreadyPhotometry});
    TPHDialog* window = s.photometryWindows()[0];
    EXPECT_EQ(window->windowTitle(), "PHOTOMETRY");
    EXPECT_TRUE(s.m.photometryMode);
    EXPECT_EQ(s.viewport()->cursor().shape(), Qt::CrossCursor);
    // Fit-to-window is refused while photometry mode is on, so the viewport keeps its mapping
    // between clicks and pixels.
    s.frame->runCommand(C::FitToWindow);
    EXPECT_FALSE(s.t.program.workspace.FitToWindow) << "ignored while photometry is open";
    const auto shown = [window](const char* name) { return window->findChild<QLineEdit*>(name)->text(); };
    const auto radio = [window](const char* name) { return window->findChild<QRadioButton*>(name); };
    EXPECT_TRUE(radio("mask4")->isChecked());

    // Object on row 400 (10000), comparison on row 100 (2500): 1.51 magnitudes brighter.
    radio("object")->click();
    // Whichever target radio is checked receives the click. With only the object recorded there is
    // no magnitude yet.
    s.click({300, 400});
    EXPECT_EQ(shown("objectX"), "300");
    EXPECT_EQ(shown("objectValue"), "  10000");
    EXPECT_EQ(shown("magnitude"), "");
    radio("comparison")->click();
    s.click({200, 100});
    EXPECT_EQ(shown("comparisonY"), "100");
    EXPECT_EQ(shown("comparisonValue"), "   2500");
    // -2.5 × log10(10000 / 2500) = -1.505, shown to two places as -1.51.
    EXPECT_EQ(shown("magnitude"), "-1.51");

    // A plain move, with no click, updates only the cursor fields.
    s.move({640, 321});
    EXPECT_EQ(shown("cursorX"), "640");
    EXPECT_EQ(shown("cursorValue"), "  8025");

    // A click in the border: message 2 and nothing recorded.
    s.t.messages.messages.clear();
    // The click lands in the border outside the image, so the comparison keeps the x of 200
    // recorded earlier.
    s.click({2, 300});
    EXPECT_EQ(s.t.messages.codes(), std::vector<int>{kMsgOutsideImage});
    EXPECT_EQ(shown("comparisonX"), "200");

    // With the zero mask the object's value shows as 0, and no magnitude can be formed.
    radio("mask0")->click();
    EXPECT_EQ(shown("objectValue"), "      0");
    EXPECT_EQ(shown("magnitude"), "");

    window->findChild<QPushButton*>("help")->click();
    EXPECT_EQ(s.t.messages.messages.back().title, "KOR_T53K_USB - Control Photometry");
    // Finishing clears both photometry flags, restores the arrow cursor and leaves picking mode.
    window->findChild<QPushButton*>("finished")->click();
    EXPECT_TRUE(s.photometryWindows().empty());
    EXPECT_FALSE(s.m.photometryMode);
    EXPECT_FALSE(s.m.photometryClick);
    EXPECT_EQ(s.viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(s.t.program.workspace.PickingMode);

    // The target chosen last is kept for the next opening.
    s.frame->runCommand(C::Photometry);
    ASSERT_EQ(s.photometryWindows().size(), 1u);
    EXPECT_TRUE(s.photometryWindows()[0]->findChild<QRadioButton*>("comparison")->isChecked());
    // Closing from the window itself, not through "finished", also ends photometry mode.
    s.photometryWindows()[0]->close();
    EXPECT_FALSE(s.m.photometryMode);
}

TEST(PhotometryWindow, RightClickSnapsTheTargetOntoTheStar)
{
    Shell s;
    Workspace& ws = s.t.program.workspace;
    // The flat background of 500 plus a Gaussian peak at (400, 300) gives the snap a single
    // brightest point near the click.
    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(500));
    for (int y = 280; y < 320; ++y)
        for (int x = 380; x < 420; ++x) {
            const double r2 = (x - 400) * (x - 400) + (y - 300) * (y - 300);
            ws.CurrentImage[y * ws.ImageWidth + x] = std::uint16_t(500 + 20000 * std::exp(-r2 / 6.0));
        }
    s.frame->runCommand(C::Photometry);
    ASSERT_EQ(s.photometryWindows().size(), 1u);
    TPHDialog* window = s.photometryWindows()[0];
    // The right click at (403, 298) is moved onto the peak at (400, 300), and the pending snap is
    // cleared.
    s.click({403, 298}, Qt::RightButton);
    EXPECT_EQ(window->findChild<QLineEdit*>("objectX")->text(), "400");
    EXPECT_EQ(window->findChild<QLineEdit*>("objectY")->text(), "300");
    EXPECT_FALSE(s.m.snapPending);
    window->close();
}

TEST(PictureMarks, GuideStarFocusFrameAndSubFramePicksDrawTheirMarks)
{
    Shell s;
    Workspace& ws = s.t.program.workspace;
    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(700));
    for (int y = 180; y < 220; ++y)
        for (int x = 280; x < 320; ++x) {
            const double r2 = (x - 300) * (x - 300) + (y - 200) * (y - 200);
            ws.CurrentImage[y * ws.ImageWidth + x] = std::uint16_t(700 + 30000 * std::exp(-r2 / 6.0));
        }
    // The overlays belong to the frame's client view, and the assertions below read them while
    // picks are under way.
    DisplayOverlays& overlays = s.frame->client()->overlays;

    s.frame->runCommand(C::PickGuideStar);
    EXPECT_TRUE(s.m.pickGuideStarMode);
    // The click three pixels off the star is reported at the star's peak (300, 200).
    s.click({304, 197});
    EXPECT_EQ(s.m.pickedStarX, 300);
    EXPECT_EQ(s.m.pickedStarY, 200);
    EXPECT_EQ(overlays.guideStar, QPoint(300, 200));
    EXPECT_EQ(s.t.messages.messages.back().text, "x position =   300\ny position =   200");
    // Running the command a second time switches guide-star picking off.
    s.frame->runCommand(C::PickGuideStar);
    EXPECT_FALSE(s.m.pickGuideStarMode);

    s.frame->runCommand(C::FocusFrameCentre);
    ASSERT_TRUE(overlays.focusFrames);
    // The focus frame is 128 pixels square. In this example the pointer at (700, 500) gives a
    // corner at (636, 436), 64 back on each axis, and the click stores that corner as the focus
    // centre.
    EXPECT_EQ(overlays.focusFrames->first, QRect(QPoint(1886, 1244), QPoint(2014, 1372)));
    s.move({700, 500});
    EXPECT_EQ(overlays.focusFrames->first, QRect(QPoint(636, 436), QPoint(764, 564)));
    s.click({700, 500});
    EXPECT_EQ(s.t.program.exposure.focusCentreX, 636);
    EXPECT_EQ(s.t.program.exposure.focusCentreY, 436);
    EXPECT_FALSE(overlays.focusFrames);
    s.frame->runCommand(C::DefaultFocusFrameCentre);
    EXPECT_EQ(s.t.program.exposure.focusCentreX, 1886);

    // The sub-frame follows the pointer: (1000, 700) ± (975, 654) gives the rectangle, and the
    // click stores the pointer itself as the centre.
    s.frame->runCommand(C::PickSubFrame);
    s.move({1000, 700});
    ASSERT_TRUE(overlays.subFrame);
    EXPECT_EQ(*overlays.subFrame, QRect(QPoint(25, 46), QPoint(1975, 1354)));
    s.click({1000, 700});
    EXPECT_EQ(s.m.subFrameCentreX, 1000);
    EXPECT_EQ(s.m.subFrameCentreY, 700);
    EXPECT_FALSE(overlays.subFrame);
    EXPECT_FALSE(s.m.subFramePickMode);
    s.frame->client()->grab();

    // A new sub-frame size starts again from the middle of the sensor.
    QTimer::singleShot(0, [] {
        // Accepts whatever modal dialog the sub-frame size command opens, once its event loop
        // runs.
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    s.frame->runCommand(C::SubFrameSelection);
    EXPECT_EQ(s.m.subFrameCentreX, 1950);
    EXPECT_EQ(s.m.subFrameCentreY, 1308);
}

} // namespace
} // namespace kor
