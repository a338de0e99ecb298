#include "messages/Messages.h"
#include "shell/CommandMap.h"
#include "shell/MainWindow.h"
#include "shell/NightVision.h"
#include "shell/ToolIcons.h"
#include "support/TestShell.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QToolBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace kor {
namespace {

using C = CommandId;
using Shell = test::TestShell;

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A flat sky of 1000 counts with one round star of peak 30000 at (700, 500).
void starField(Workspace& ws)
{
    for (int y = 0; y < ws.ImageHeight; ++y)
        for (int x = 0; x < ws.ImageWidth; ++x) {
            const double r2 = (x - 700.0) * (x - 700.0) + (y - 500.0) * (y - 500.0);
            ws.CurrentImage[std::size_t(y) * ws.ImageWidth + x] = std::uint16_t(1000 + 29000 * std::exp(-r2 / 8.0));
        }
}

// The view commands, one row each: what the command changes.
TEST(NightView, ViewCommands)
{
    Shell s;
    s.t.program.Redisplay();
    TKOR_T53KWindow& view = *s.frame->client();
    Workspace& ws = s.t.program.workspace;
    struct Row {
        CommandId id;
        int zoomStep;
        bool screenStretch, night;
    };
    // 4:1 is the largest step and 1:8 the smallest: one more step stays there.
    const Row rows[] = {
        {C::ZoomIn, 4, false, false},           {C::ZoomIn, 5, false, false},
        {C::ZoomIn, 5, false, false},           {C::ActualSize, 3, false, false},
        {C::ZoomOut, 2, false, false},          {C::ZoomOut, 1, false, false},
        {C::ZoomOut, 0, false, false},          {C::ZoomOut, 0, false, false},
        {C::ScreenAutoStretch, 0, true, false}, {C::NightVision, 0, true, true},
        {C::ScreenAutoStretch, 0, false, true}, {C::NightVision, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(commandInfo(row.id).text);
        QAction* act = s.frame->action(row.id);
        ASSERT_TRUE(act->isEnabled());
        act->trigger();
        EXPECT_EQ(view.zoomStep(), row.zoomStep);
        EXPECT_EQ(ws.ScreenStretch, row.screenStretch);
        EXPECT_EQ(nightVisionOn(), row.night);
        if (act->isCheckable()) {
            EXPECT_EQ(act->isChecked(), row.id == C::NightVision ? row.night : row.screenStretch);
        }
    }
    // Scroll ranges follow the zoom: at 1:8 the 3900 x 2616 picture fits.
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    s.frame->action(C::ActualSize)->trigger();
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 3900 - view.viewport()->width());

    // Zooming ends the fit to the window; Actual Size from the fit too.
    s.frame->runCommand(C::FitToWindow);
    ASSERT_TRUE(ws.FitToWindow);
    s.frame->action(C::ZoomIn)->trigger();
    EXPECT_FALSE(ws.FitToWindow);
    EXPECT_EQ(view.zoomStep(), 4);
    EXPECT_EQ(s.frame->action(C::ZoomIn)->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl++"), QKeySequence("Ctrl+=")}));
}

// The fault: a click went to client position plus scroll whatever the view
// showed. At 2:1 a click on the star now picks the star.
TEST(NightView, ClickAtTwoToOnePicksTheStarUnderThePointer)
{
    Shell s;
    Workspace& ws = s.t.program.workspace;
    starField(ws);
    s.t.program.Redisplay();
    TKOR_T53KWindow& view = *s.frame->client();
    s.frame->action(C::ZoomIn)->trigger();
    ASSERT_EQ(view.zoom(), (ZoomStep{2, 1}));
    view.horizontalScrollBar()->setValue(1000);
    view.verticalScrollBar()->setValue(600);
    s.frame->runCommand(C::PickGuideStar);
    ASSERT_TRUE(s.m.pickGuideStarMode);
    // The star's picture pixel (700, 500) shows at (400, 400) to (401, 401).
    s.click({401, 400});
    EXPECT_EQ(s.m.pickedStarX, 700);
    EXPECT_EQ(s.m.pickedStarY, 500);
    ASSERT_FALSE(s.t.messages.messages.empty());
    EXPECT_EQ(s.t.messages.messages.back().text, "x position =   700\ny position =   500");
    // The mark is drawn where the star is shown.
    ASSERT_TRUE(view.overlays.guideStar);
    EXPECT_EQ(*view.overlays.guideStar, QPoint(700, 500));
    EXPECT_EQ(view.scrollOffset(), QPoint(500, 300));

    // Ctrl+wheel zooms around the pointer: the star stays under it.
    const QPointF at(401, 400);
    QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_EQ(view.zoom(), (ZoomStep{4, 1}));
    const ViewPosition under = view.mapToImage({401, 400});
    EXPECT_EQ(under.pictureX, 700);
    EXPECT_EQ(under.pictureY, 500);
}

// The status bar reads out the image pixel under the pointer, through the
// same mapping: halved display at 2:1, grey then colour.
TEST(NightView, StatusBarShowsThePositionAndValueUnderThePointer)
{
    Shell s;
    Workspace& ws = s.t.program.workspace;
    starField(ws);
    ws.BinDisplay = true;
    s.t.program.Redisplay();
    TKOR_T53KWindow& view = *s.frame->client();
    view.setZoomStep(4, QPoint(0, 0));
    view.horizontalScrollBar()->setValue(500);
    view.verticalScrollBar()->setValue(300);
    QLabel* readout = s.frame->pointerReadout();
    // Window (200, 200) is picture (350, 250), image (700, 500).
    s.move({200, 200});
    EXPECT_EQ(readout->text(), QStringLiteral("X  700  Y  500   Value 30000"));

    ws.ColourImage = true;
    const std::size_t star = std::size_t(500) * ws.ImageWidth + 700;
    ws.ColourPlanes[0][star] = 300;
    ws.ColourPlanes[1][star] = 200;
    ws.ColourPlanes[2][star] = 100;
    s.move({201, 201});
    EXPECT_EQ(readout->text(), QStringLiteral("X  700  Y  500   R   300  G   200  B   100"));

    // Off the picture, and on leaving the view, the read-out is empty.
    view.setZoomStep(0);
    s.move({900, 600});
    EXPECT_EQ(readout->text(), QString());
    s.move({100, 100});
    EXPECT_FALSE(readout->text().isEmpty());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.viewport(), &leave);
    EXPECT_EQ(readout->text(), QString());

    // Other parts of the program keep their widgets in the bar's slot.
    auto* temperature = new QLabel(QStringLiteral("-10.0 C"));
    s.frame->addStatusWidget(temperature);
    EXPECT_TRUE(temperature->isVisibleTo(s.frame.get()));
}

// Night vision reaches a message box opened afterwards, the picture shows in
// red, the choice is kept in its own file and not in the settings file, and
// the next start comes up in night vision before any picture.
TEST(NightView, NightVisionReachesMessageBoxesAndIsRemembered)
{
    {
        Shell s;
        const std::filesystem::path root = s.t.program.paths.root();
        const std::string settingsBefore = slurp(s.t.program.paths.settingsFile());
        s.t.program.Redisplay();
        s.frame->action(C::NightVision)->trigger();
        ASSERT_TRUE(nightVisionOn());
        EXPECT_EQ(slurp(root / kNightVisionFileName), "NightVision=1\n");
        EXPECT_EQ(slurp(s.t.program.paths.settingsFile()), settingsBefore);

        QMessageBox box(QMessageBox::Information, "KOR_T53K_USB", "The exposure is complete", QMessageBox::Ok);
        EXPECT_EQ(box.palette().color(QPalette::Window), QColor(0, 0, 0));
        const QImage shot = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int lit = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QRgb c = shot.pixel(x, y);
                ASSERT_LE(qGreen(c), qRed(c) / 2 + 8) << x << "," << y;
                ASSERT_LE(qBlue(c), qRed(c) / 2 + 8) << x << "," << y;
                lit += qRed(c) > 100;
            }
        EXPECT_GT(lit, 20) << "the text shows in red";

        const QImage picture = s.frame->client()->viewport()->grab().toImage();
        const QRgb pixel = picture.pixel(300, 300);
        EXPECT_GT(qRed(pixel), 0);
        EXPECT_EQ(qGreen(pixel), 0);
        EXPECT_EQ(qBlue(pixel), 0);
        // The tool bar's icons are drawn in the red ink.
        const QImage icon = s.frame->action(C::FileOpen)->icon().pixmap(24).toImage();
        bool red = false;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                red = red ||
                      (qAlpha(icon.pixel(x, y)) > 200 && qRed(icon.pixel(x, y)) > 150 && qGreen(icon.pixel(x, y)) < 20);
        EXPECT_TRUE(red);

        // The next start on the same root.
        applyNightVision(false);
        test::TestProgram next;
        next.program.paths = s.t.program.paths;
        TKOR_T53KFrame frame(next.program);
        EXPECT_TRUE(nightVisionOn()) << "before any picture";
        EXPECT_TRUE(frame.action(C::NightVision)->isChecked());
        frame.action(C::NightVision)->trigger();
        EXPECT_FALSE(nightVisionOn());
        EXPECT_EQ(slurp(root / kNightVisionFileName), "NightVision=0\n");
        EXPECT_NE(QApplication::palette().color(QPalette::Window), QColor(0, 0, 0));
    }
}

// Every tool-bar button has a drawn icon at 24 pixels and at twice that, and
// its hint as tool tip.
TEST(NightView, ToolBarIconsAreDrawnAtBothScales)
{
    Shell s;
    int buttons = 0;
    for (QAction* act : s.frame->toolBar()->actions()) {
        if (act->isSeparator() || act->text().isEmpty())
            continue;
        SCOPED_TRACE(act->text().toStdString());
        ++buttons;
        for (int side : {24, 48}) {
            const QImage image = act->icon().pixmap(QSize(side, side)).toImage();
            ASSERT_EQ(image.width(), side);
            int inked = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    inked += qAlpha(image.pixel(x, y)) > 128;
            EXPECT_GT(inked, side * side / 40);
            EXPECT_LT(inked, side * side * 3 / 4);
        }
        EXPECT_FALSE(act->toolTip().isEmpty());
    }
    EXPECT_GE(buttons, 25);
    EXPECT_EQ(s.frame->action(C::MergeImages)->toolTip(), "Merge current image with one already saved");
}

} // namespace
} // namespace kor
