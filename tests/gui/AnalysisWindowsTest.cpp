/*
 * Opens the analysis windows through the main frame's commands and checks how they behave. A test
 * shell shows the frame, each window is found by its type, and open-state flags and callbacks are
 * read after each step. Opening a window sets its flag, and the row plot and pixel values windows
 * also install a click or move callback that the picture calls; closing clears both. The 3-D plot
 * and the row plot exclude each other, so their tests open and close them in a fixed order.
 * Messages, beeps and elapsed time are read from the test program's recorders and clock.
 */
#include "measure/AnalysisDialog.h"
#include "messages/Messages.h"
#include "shell/MainWindow.h"
#include "support/TestProgram.h"
#include "support/TestShell.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kor {
namespace {

using C = CommandId;

// Adds a click on a window's Help button, found by its object name "help" rather than its text.
struct Shell : test::TestShell {
    void clickHelp(QWidget* window)
    {
        auto* help = window->findChild<QPushButton*>("help");
        ASSERT_NE(help, nullptr);
        help->click();
    }
};

// Finds a push button by its visible text, or returns null when none matches.
QPushButton* buttonNamed(QWidget* window, const QString& text)
{
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(AnalysisWindows, HistogramOpensOnceASecondRequestBeepsPausesAndBeeps)
{
    Shell s;
    s.frame->runCommand(C::Histogram);
    ASSERT_EQ(s.windows<THistDialog>().size(), 1u);
    THistDialog* hist = s.windows<THistDialog>()[0];
    EXPECT_EQ(hist->windowTitle(), "Histogram of Current Image");
    EXPECT_TRUE(s.m.histogramOpen);
    // grab() renders the window off-screen so that its paint code runs at least once.
    hist->grab();

    // A repeated request must beep twice with a one-second pause between, measured on the test
    // clock.
    const std::uint32_t before = s.t.clock.nowMs();
    s.frame->runCommand(C::Histogram);
    EXPECT_EQ(s.windows<THistDialog>().size(), 1u);
    EXPECT_EQ(s.t.messages.beeps, 2);
    EXPECT_EQ(s.t.clock.nowMs() - before, 1000u);

    s.clickHelp(hist);
    ASSERT_EQ(s.t.messages.messages.size(), 1u);
    EXPECT_EQ(s.t.messages.messages[0].title, "TarnA - Display Histogram");

    // Closing must clear the flag and remove the window; otherwise the next request would only
    // beep.
    hist->close();
    EXPECT_FALSE(s.m.histogramOpen);
    EXPECT_TRUE(s.windows<THistDialog>().empty());
    s.frame->runCommand(C::Histogram);
    EXPECT_EQ(s.windows<THistDialog>().size(), 1u);
}

TEST(AnalysisWindows, PlotDrawsItsTracesAndExcludesTheRowWindow)
{
    Shell s;
    s.frame->runCommand(C::IntensityPlot3D);
    ASSERT_EQ(s.windows<T3DDialog>().size(), 1u);
    T3DDialog* plot = s.windows<T3DDialog>()[0];
    EXPECT_EQ(plot->windowTitle(), "3-D Intensity Plot");
    EXPECT_TRUE(s.m.plot3dOpen);
    // The front trace (row 32 = 800, 2 high) passes (135, 186); white above it.
    const QImage& picture = plot->picture();
    EXPECT_NE(picture.pixel(135, 186), QColor(Qt::white).rgb());
    EXPECT_EQ(picture.pixel(135, 150), QColor(Qt::white).rgb());

    // With the plot open, a second plot request and a row-plot request both do nothing and show no
    // message.
    s.frame->runCommand(C::IntensityPlot3D);
    s.frame->runCommand(C::RowIntensityPlot);
    EXPECT_EQ(s.windows<T3DDialog>().size(), 1u);
    EXPECT_TRUE(s.windows<TRowDialog>().empty());
    EXPECT_TRUE(s.t.messages.messages.empty());

    s.clickHelp(plot);
    plot->close();
    EXPECT_FALSE(s.m.plot3dOpen);
    // After the plot closes the order is reversed: the row window opens and the plot request is
    // refused.
    s.frame->runCommand(C::RowIntensityPlot);
    s.frame->runCommand(C::IntensityPlot3D);
    EXPECT_EQ(s.windows<TRowDialog>().size(), 1u);
    EXPECT_TRUE(s.windows<T3DDialog>().empty());
}

TEST(AnalysisWindows, RowWindowIsRefusedBesidePhotometryOrMergingAndWithTheFittedPicture)
{
    struct Case {
        bool photometry, merging, fitted;
        int message;
    };
    // The third case shows the conflict is checked before the fitted picture: photometry with a
    // fitted picture still gives kMsgAnalysisConflict.
    for (const Case c :
         {Case{true, false, false, kMsgAnalysisConflict}, Case{false, true, false, kMsgAnalysisConflict},
          Case{true, false, true, kMsgAnalysisConflict}, Case{false, false, true, kMsgRowPlotGeometry}}) {
        Shell s;
        s.m.photometryMode = c.photometry;
        s.m.mergeMode = c.merging;
        s.t.program.workspace.FitToWindow = c.fitted;
        s.frame->runCommand(C::RowIntensityPlot);
        EXPECT_TRUE(s.windows<TRowDialog>().empty());
        EXPECT_FALSE(s.m.rowPlotMode);
        ASSERT_EQ(s.t.messages.messages.size(), 1u);
        EXPECT_EQ(s.t.messages.messages[0].code, c.message);
    }
}

TEST(AnalysisWindows, RowWindowFollowsClicksOnThePictureUntilClosed)
{
    Shell s;
    s.frame->runCommand(C::RowIntensityPlot);
    ASSERT_EQ(s.windows<TRowDialog>().size(), 1u);
    TRowDialog* row = s.windows<TRowDialog>()[0];
    EXPECT_EQ(row->windowTitle(), "INTENSITY PROFILE OF ONE ROW");
    EXPECT_TRUE(s.m.rowPlotMode);
    auto* field = row->findChild<QLineEdit*>("row");
    // The window opens on row 250, and the field text must agree with profileRow.
    EXPECT_EQ(row->profileRow(), 250);
    EXPECT_EQ(field->text(), "250");
    EXPECT_EQ(row->polyline()[1], (PlotPoint{5, 198 - 6250 / 384}));

    // The image changes after the window opened: the plot keeps the old picture.
    std::fill_n(s.t.program.workspace.CurrentImage.data(), s.t.program.workspace.PixelCount, std::uint16_t(0));
    ASSERT_TRUE(s.m.rowPlotClick);
    // The second argument becomes the profile row, 2614, which the field shows too.
    s.m.rowPlotClick(40, 2614);
    EXPECT_EQ(row->profileRow(), 2614);
    EXPECT_EQ(field->text(), "2614");
    const std::vector<PlotPoint> line = row->polyline();
    // The clicked row gives 761 points, with x running from 4 at the first to 764 at the last.
    ASSERT_EQ(line.size(), 761u);
    EXPECT_EQ(line[0], (PlotPoint{4, 198}));
    EXPECT_EQ(line[760], (PlotPoint{764, 198 - 65350 / 384}));
    row->grab();

    // The cross cursor is set here so that the arrow expected after closing proves that close
    // resets it.
    s.frame->client()->viewport()->setCursor(Qt::CrossCursor);
    row->close();
    EXPECT_FALSE(s.m.rowPlotMode);
    EXPECT_FALSE(s.m.rowPlotClick);
    EXPECT_EQ(s.frame->client()->viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST(AnalysisWindows, ValuesFollowThePointerAndTheButtonsChooseThePlaneShown)
{
    Shell s;
    // Pixel values are refused on a fitted picture with kMsgNotInFullScreen.
    s.t.program.workspace.FitToWindow = true;
    s.frame->runCommand(C::ShowValues);
    EXPECT_TRUE(s.windows<TValuesDialog>().empty());
    ASSERT_EQ(s.t.messages.messages.size(), 1u);
    EXPECT_EQ(s.t.messages.messages[0].code, kMsgNotInFullScreen);
    s.t.program.workspace.FitToWindow = false;

    // Two requests in a row still leave a single window.
    s.frame->runCommand(C::ShowValues);
    s.frame->runCommand(C::ShowValues);
    ASSERT_EQ(s.windows<TValuesDialog>().size(), 1u);
    TValuesDialog* values = s.windows<TValuesDialog>()[0];
    EXPECT_EQ(values->windowTitle(), "Pixel Value");
    EXPECT_TRUE(s.m.valuesOpen);
    const auto shown = [values](const char* name) { return values->findChild<QLineEdit*>(name)->text(); };

    ASSERT_TRUE(s.m.valuesMove);
    s.m.valuesMove(500, 300);
    EXPECT_EQ(shown("x"), "500");
    EXPECT_EQ(shown("y"), "300");
    // Luminance is right-aligned in a six-character field, hence the leading spaces.
    EXPECT_EQ(shown("luminance"), "  7500");
    EXPECT_EQ(shown("red"), "0");
    s.m.valuesMove(1, 40); // on the outermost columns: the last numbers stay
    EXPECT_EQ(shown("x"), "500");
    EXPECT_EQ(shown("luminance"), "  7500");

    // A colour image: each button redraws the picture with its plane alone in grey.
    Workspace& ws = s.t.program.workspace;
    ws.BinnedMode = true;
    ws.SetGeometry();
    std::fill_n(ws.CurrentImage.data(), ws.PixelCount, std::uint16_t(30000));
    const std::uint16_t planeValues[3] = {60000, 10000, 20000};
    for (int c = 0; c < 3; ++c)
        std::fill_n(ws.ColourPlanes[std::size_t(c)].data(), ws.PixelCount, planeValues[c]);
    ws.ColourImage = true;
    s.t.program.Redisplay();
    Display& display = s.frame->client()->display();
    // Reads pixel 100 of the displayed picture with the alpha byte masked off.
    const auto shownGrey = [&display] { return display.picture()->rgb32[100] & 0xffffffu; };
    buttonNamed(values, "Red")->click();
    EXPECT_EQ(shownGrey(), 0xeaeaeau); // 60000 / 256 = 234
    buttonNamed(values, "Lumens")->click();
    EXPECT_EQ(shownGrey(), 0x757575u); // 30000 / 256 = 117

    // Each button sets the display's plane choice; Normal comes last, so the loop ends back on the
    // normal picture.
    const std::pair<const char*, PlaneChoice> buttons[] = {{"Red", PlaneChoice::Red},
                                                           {"Green", PlaneChoice::Green},
                                                           {"Blue", PlaneChoice::Blue},
                                                           {"Lumens", PlaneChoice::Luminance},
                                                           {"Normal", PlaneChoice::Normal}};
    for (const auto& [text, choice] : buttons) {
        SCOPED_TRACE(text);
        buttonNamed(values, text)->click();
        EXPECT_EQ(display.planeChoice, choice);
    }
    // Blue is left chosen so that Finished has to be the one that resets the choice to Normal.
    buttonNamed(values, "Blue")->click();
    s.clickHelp(values);
    EXPECT_EQ(s.t.messages.messages.back().title, "KOR_T53K_USB - Pixel Values");

    buttonNamed(values, "Finished")->click();
    EXPECT_EQ(display.planeChoice, PlaneChoice::Normal);
    EXPECT_FALSE(s.m.valuesOpen);
    EXPECT_FALSE(s.m.valuesMove);
    EXPECT_TRUE(s.windows<TValuesDialog>().empty());
}

// Real mouse input on the main picture reaches the open windows through the
// picture's click and pointer handling.
TEST(AnalysisWindows, PointerMovesAndClicksOnThePictureReachTheWindows)
{
    Shell s;
    s.frame->runCommand(C::ShowValues);
    s.frame->runCommand(C::RowIntensityPlot);
    ASSERT_EQ(s.windows<TValuesDialog>().size(), 1u);
    ASSERT_EQ(s.windows<TRowDialog>().size(), 1u);
    TValuesDialog* values = s.windows<TValuesDialog>()[0];
    TRowDialog* row = s.windows<TRowDialog>()[0];

    // Real pointer events at (500, 300) must give the same luminance as the direct callback call
    // in the previous test.
    s.move({500, 300});
    EXPECT_EQ(values->findChild<QLineEdit*>("luminance")->text(), "  7500");

    // A press followed by a click at (40, 600) makes row 600 the profile row, with no message.
    s.mouse(QEvent::MouseButtonPress, {40, 600});
    s.click({40, 600});
    EXPECT_EQ(row->profileRow(), 600);
    EXPECT_TRUE(s.t.messages.messages.empty());
}

} // namespace
} // namespace kor
