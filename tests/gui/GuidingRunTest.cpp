// The whole way through the guider panel on the simulated camera, mount and
// sky, on the virtual clock: guider frames, picking, training, and a guiding
// run whose window shows the star held.

#include "guiding/GuiderFrame.h"
#include "guiding/GuiderPanelDialog.h"
#include "guiding/GuidingWindow.h"
#include "messages/Messages.h"
#include "settings/SettingsFile.h"
#include "shell/MainWindow.h"
#include "support/TestShell.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace kor::test {
namespace {

using C = CommandId;

template <typename W> W* child(QWidget& parent, const QString& text)
{
    for (auto* w : parent.findChildren<W*>())
        if (w->text() == text)
            return w;
    ADD_FAILURE() << "no control " << text.toStdString();
    return nullptr;
}

void releaseOn(QWidget* widget, QPoint at)
{
    const QPointF local(at);
    QMouseEvent event(QEvent::MouseButtonRelease, local, widget->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The way a user goes: "Start" shows guider frames until "Stop", a click on
// the brightest star selects it, "Train" learns the mount, "Start Guiding"
// closes the panel and the guiding window shows the star held, with its RMS.
TEST(GuiderPanel, StartPickTrainAndGuideOnTheSimulator)
{
    TestShell s;
    Program& program = s.t.program;
    program.useSimulator = true;
    program.settings.showInterfaceDetails = 'n';
    program.settings.telescopeType = 'l';
    program.simulator.seeingArcsec = 2;
    program.simulator.cameraAngleDegrees = 15;
    program.simulator.driftDecArcsecPerSecond = 5.0 / 60;
    ASSERT_EQ(SaveSettings(program.settings, program.paths), SettingsResult::Ok);
    bool checked = false;
    ASSERT_TRUE(guiderPanelMayOpen(program, checked));
    ASSERT_TRUE(s.t.messages.messages.empty());

    auto panel = std::make_unique<TGQMDialog>(program, s.frame.get());
    panel->show();
    child<QRadioButton>(*panel, QStringLiteral("Seconds"))->click();
    const std::size_t before = s.t.events.drains();
    s.t.events.onDrain([&](std::size_t n) {
        if (n == before + 3)
            child<QPushButton>(*panel, QStringLiteral("Stop"))->click();
    });
    const std::uint32_t started = s.t.clock.nowMs();
    child<QPushButton>(*panel, QStringLiteral("Start"))->click();
    EXPECT_EQ(s.t.events.drains(), before + 3); // three frames, then "Stop"
    EXPECT_GE(s.t.clock.nowMs() - started, 3000u);
    EXPECT_EQ(s.t.messages.beeps, 3);
    ASSERT_FALSE(panel->imageView()->picture().isNull());
    EXPECT_EQ(panel->imageView()->picture().size(), QSize(500, 290));

    // Where the brightest star is, then the user's click a little beside it.
    ASSERT_TRUE(SelectBrightestGuideStar(program));
    const QPoint star(program.guider.guideStarX, program.guider.guideStarY);
    program.guider.guideStarSelected = false;
    s.t.messages.messages.clear();
    child<QPushButton>(*panel, QStringLiteral("Select Guide Star"))->click();
    releaseOn(panel->imageView(), star + QPoint(2, -1));
    ASSERT_TRUE(program.guider.guideStarSelected);
    EXPECT_LE((QPoint(program.guider.guideStarX, program.guider.guideStarY) - star).manhattanLength(), 2);
    ASSERT_EQ(s.t.messages.messages.size(), 1u);
    char shown[64];
    std::snprintf(shown, sizeof shown, "x position = %5d\ny position = %5d", program.guider.guideStarX,
                  program.guider.guideStarY);
    EXPECT_EQ(s.t.messages.messages[0].text, shown);
    EXPECT_FALSE(program.measure.guiderStarMode);
    EXPECT_EQ(panel->starXField()->text(), QString::number(program.guider.guideStarX));

    std::vector<QString> titles;
    s.t.events.onDrain(nullptr);
    const auto setTitle = program.guider.setPanelTitle;
    program.guider.setPanelTitle = [&](const char* caption) {
        titles.push_back(QString::fromLatin1(caption));
        setTitle(caption);
    };
    // The mount's "Train", beside its rate table (the AO unit has its own).
    child<QPushButton>(*panel->defaultEdits()[0]->parentWidget(), QStringLiteral("Train"))->click();
    EXPECT_TRUE(program.guider.mountTrained);
    EXPECT_EQ(panel->mountStatus()->text(), QStringLiteral("Using Trained Vals"));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Auto Guider Camera Control"));
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), QStringLiteral("Auto Guider Camera Control - Training / slewing West"));
    program.guider.setPanelTitle = setTitle;

    child<QPushButton>(*panel, QStringLiteral("Start Guiding"))->click();
    EXPECT_EQ(panel->exitChoice(), GuiderPanelExit::StartGuiding);
    EXPECT_FALSE(panel->isVisible());
    panel.reset();

    // Guiding: after 60 frames the user reads the window and presses "Stop Guiding".
    struct Seen {
        int frames = 0;
        double rmsTotal = -1;
        QString x, dx;
        bool crossDrawn = false;
    } seen;
    const std::size_t guidingFrom = s.t.events.drains();
    s.t.events.onDrain([&](std::size_t n) {
        if (n != guidingFrom + 60)
            return;
        const auto windows = s.windows<TGInfoDialog>();
        ASSERT_EQ(windows.size(), 1u);
        TGInfoDialog* w = windows[0];
        seen.frames = w->field(QStringLiteral("frames"))->text().toInt();
        seen.rmsTotal = w->field(QStringLiteral("RMS Total"))->text().toDouble();
        seen.x = w->field(QStringLiteral("x"))->text();
        seen.dx = w->field(QStringLiteral("dx"))->text();
        seen.crossDrawn = w->movementView()->crossOffset().has_value();
        w->stopButton()->click();
    });
    const std::size_t messagesBefore = s.t.messages.messages.size();
    s.frame->runCommand(C::StartAutoGuidingPosted);
    EXPECT_GE(seen.frames, 55);
    EXPECT_GE(seen.rmsTotal, 0.0);
    EXPECT_LT(seen.rmsTotal, 1.0) << "frames " << seen.frames; // held within a pixel from the first frames on
    EXPECT_NE(seen.x, QString());
    EXPECT_NE(seen.dx, QString());
    EXPECT_TRUE(seen.crossDrawn);
    EXPECT_EQ(program.guider.lostEvents, 0);
    EXPECT_FALSE(program.guider.guidingActive);
    EXPECT_TRUE(s.windows<TGInfoDialog>().empty());
    for (std::size_t i = messagesBefore; i < s.t.messages.messages.size(); ++i)
        ADD_FAILURE() << "message while guiding: " << s.t.messages.messages[i].text;
}

// "AutoGuider Camera" from the menu: the modal panel, closed with "Start
// Guiding", hands over to guiding once the command has returned; with no
// guide star selected the guiding start says so (message 53).
TEST(GuiderPanel, StartGuidingFromTheMenusPanelStartsGuidingAfterItCloses)
{
    TestShell s;
    Program& program = s.t.program;
    program.useSimulator = true;
    program.settings.showInterfaceDetails = 'n';
    program.settings.telescopeType = 'l';
    ASSERT_EQ(SaveSettings(program.settings, program.paths), SettingsResult::Ok);
    bool panelSeen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* panel = dynamic_cast<TGQMDialog*>(w); panel && panel->isVisible()) {
                panelSeen = true;
                child<QPushButton>(*panel, QStringLiteral("Start Guiding"))->click();
            }
    });
    s.frame->runCommand(C::AutoGuiderCamera);
    EXPECT_TRUE(panelSeen);
    EXPECT_TRUE(s.t.messages.messages.empty()); // guiding has not started inside the command
    QCoreApplication::processEvents();
    EXPECT_EQ(s.t.messages.codes(), std::vector<int>{kMsgGuiderNotReady});
    EXPECT_FALSE(program.guider.guidingActive);
}

} // namespace
} // namespace kor::test
