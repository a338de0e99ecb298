// The telescope panels on the offscreen platform: a goto through a real
// pseudo-terminal to the simulated mount, the range boxes, the radios and
// the arrows' one-move-at-a-time rule with real presses on the arrows.

#include "telescope/TelescopePanelDialog.h"
#include "camera/CameraLink.h"
#include "settings/SettingsFile.h"
#include "shell/MainWindow.h"
#include "sim/SimMount.h"
#include "sim/SimPtyMount.h"
#include "support/PtyPeer.h"
#include "support/SimulatedCamera.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include <memory>

namespace kor::test {
namespace {

// Returns the first child of type W whose text matches exactly. If none matches, records a
// non-fatal failure and returns null.
template <typename W> W* child(QWidget& parent, const QString& text)
{
    for (auto* w : parent.findChildren<W*>())
        if (w->text() == text)
            return w;
    ADD_FAILURE() << "no control " << text.toStdString();
    return nullptr;
}

// A real press and release on one of the bar's arrows (-1 the left or top
// one, +1 the other), found where the style draws it.
void mouseOnArrow(QScrollBar* bar, int arrow, QEvent::Type type)
{
    // The option mirrors the bar's current range, position and steps, so the style gives the
    // arrow's rectangle where it is actually drawn.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    const QRect rect = bar->style()->subControlRect(
        QStyle::CC_ScrollBar, &option, arrow < 0 ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine, bar);
    const QPointF at = QPointF(rect.center());
    // A press carries the left button in its held buttons, while a release carries none, as for a
    // real press and release.
    QMouseEvent event(type, at, bar->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the event at once, so the test's next line already sees what the press or
    // release sent.
    QCoreApplication::sendEvent(bar, &event);
}

// The panel with the simulated camera found and the simulated mount on its serial port.
struct MountOnCamera {
    // The simulated camera is found first. The mount is then attached to the telescope port that
    // ConnectTelescope chose on that camera.
    SimulatedCamera s;
    sim::SimMount mount{s.t.clock};
    Program& program = s.program();
    bool settingsChecked = true;

    explicit MountOnCamera(char drive = 'l')
    {
        program.settings.telescopeType = drive;
        ConnectTelescope(program);
        s.camera->attachSerialDevice(program.telescope.telescopePort, &mount);
    }
    // Returns only the commands the mount received since the last call, so each check sees one
    // step's traffic. m_seen marks how many were already handed out.
    std::vector<std::string> sent()
    {
        std::vector<std::string> out(mount.commands().begin() + long(m_seen), mount.commands().end());
        m_seen = mount.commands().size();
        return out;
    }

private:
    std::size_t m_seen = 0;
};

TEST(TelescopePanelDialog, GotoMessier31ShowsTheMountsText)
{
    TestProgram t;
    t.program.useSimulator = true;
    t.program.settings.showInterfaceDetails = 'n';
    t.program.settings.telescopeType = 'l';
    sim::SimPtyMount mount(t.clock);
    // The panel's serial link opens this pseudo-terminal in place of a device chosen from the port
    // number.
    t.program.telescope.pc.deviceOverride = mount.path();
    bool settingsChecked = true;
    std::unique_ptr<QDialog> dialog(openTelescopePanel(t.program, nullptr, settingsChecked, nullptr));
    auto* panel = dynamic_cast<TMTDialog*>(dialog.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("KOR_T53K_USB Move Telescope"));

    panel->messierField()->setText(QStringLiteral("31"));
    // Both fields are filled, but only the Messier catalogue's object is looked up and described.
    panel->cngcField()->setText(QStringLiteral("7000")); // the Messier number wins
    child<QPushButton>(*panel, QStringLiteral("GoTo Object"))->click();
    EXPECT_EQ(panel->infoField()->text(), QStringLiteral("M31 GALAXY MAG 3.4 SZ178.0'"));
    EXPECT_EQ(panel->slewField()->text(), QString());
    EXPECT_TRUE(t.messages.messages.empty());
    // One minute on the virtual clock gives the simulated mount time to complete the slew to M31.
    t.clock.advanceMs(60000);
    mount.withMount([](sim::SimMount& m) {
        EXPECT_NEAR(m.raHours(), 0.712, 1e-3);
        EXPECT_NEAR(m.decDegrees(), 41.267, 1e-3);
    });
}

// A mount that never answers: its message comes within the time-out, nothing
// slews, and the panel goes on working.
TEST(TelescopePanelDialog, SilentMountIsReportedAndThePanelGoesOn)
{
    TestProgram t;
    t.program.useSimulator = true;
    t.program.settings.showInterfaceDetails = 'n';
    t.program.settings.telescopeType = 'l';
    // A short reply time-out keeps the test quick, because this peer never writes a reply.
    t.program.telescope.pc.replyTimeoutMs = 150;
    PtyPeer peer([](std::string_view) { return std::string(); });
    t.program.telescope.pc.deviceOverride = peer.path();
    bool settingsChecked = true;
    std::unique_ptr<QDialog> dialog(openTelescopePanel(t.program, nullptr, settingsChecked, nullptr));
    auto* panel = dynamic_cast<TMTDialog*>(dialog.get());
    ASSERT_NE(panel, nullptr);
    panel->messierField()->setText(QStringLiteral("31"));
    // Each press times out on its own, and so adds its own message.
    for (int i = 0; i < 2; ++i)
        child<QPushButton>(*panel, QStringLiteral("GoTo Object"))->click();
    ASSERT_EQ(t.messages.messages.size(), 2u);
    EXPECT_EQ(t.messages.messages[1].text, "The mount did not answer the information request on " + peer.path() + ".");
    EXPECT_EQ(panel->infoField()->text(), QString());
    // The information request got no answer, so the slew command was never sent.
    EXPECT_EQ(peer.received().find(":MS"), std::string::npos);
    // The first fifteen bytes are the framed catalogue load with the number padded to four digits,
    // then the information request.
    EXPECT_EQ(peer.received().substr(0, 15), "#:LM 0031##:LI#");
}

TEST(TelescopePanelDialog, RangeBoxesAndPlanets)
{
    MountOnCamera m;
    TMTDialog panel(m.program);
    // The goto of Messier 111 and the out-of-range declination below are expected to send nothing
    // to the mount. Together they leave two messages.
    panel.messierField()->setText(QStringLiteral("111"));
    child<QPushButton>(panel, QStringLiteral("GoTo Object"))->click();
    const auto fields = panel.coordinateFields();
    const char* values[] = {"5", "35", "-90", "0"};
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i]->setText(QString::fromLatin1(values[i]));
    // A declination of -90 counts as out of range.
    child<QPushButton>(panel, QStringLiteral("Go To "))->click();
    EXPECT_TRUE(m.sent().empty());
    ASSERT_EQ(m.s.t.messages.messages.size(), 2u);
    EXPECT_EQ(m.s.t.messages.messages[0].text, "Object out of range - try again");
    EXPECT_EQ(m.s.t.messages.messages[1].title, "TarnB - Control Telescope");

    // At -89 the goto goes out. The hours and minutes fields become "05:35.0", and the degrees and
    // minutes become "-89*00". The information request and the slew follow.
    fields[2]->setText(QStringLiteral("-89"));
    child<QPushButton>(panel, QStringLiteral("Go To "))->click();
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"Sr 05:35.0", "Sd -89*00", "LI", "MS"}));
    // A planet button sends its own load command, then the same information request and slew.
    child<QPushButton>(panel, QStringLiteral("Mars"))->click();
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"LS 0904", "LI", "MS"}));

    // Return in a field runs its own group's goto.
    fields[2]->setText(QStringLiteral("41"));
    // The same Return event is sent to a coordinate field and then to the Messier field. Each
    // field runs only the goto of its own group.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(fields[3], &enter);
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"Sr 05:35.0", "Sd +41*00", "LI", "MS"}));
    panel.messierField()->setText(QStringLiteral("42"));
    QCoreApplication::sendEvent(panel.messierField(), &enter);
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"LM 0042", "LI", "MS"}));

    // Help adds one message under the same title as the earlier message.
    child<QPushButton>(panel, QStringLiteral("Help"))->click();
    ASSERT_EQ(m.s.t.messages.messages.size(), 3u);
    EXPECT_EQ(m.s.t.messages.messages[2].title, "TarnB - Control Telescope");
}

// Holding an arrow sends one start pair at the chosen rate; the presses it
// repeats while held send nothing; its release sends the four stops once.
TEST(TelescopePanelDialog, ArrowsMoveOneAtATimeAtTheChosenRate)
{
    MountOnCamera m;
    TMTDialog panel(m.program);
    EXPECT_TRUE(child<QRadioButton>(panel, QStringLiteral("Slew"))->isChecked());
    EXPECT_TRUE(child<QRadioButton>(panel, QStringLiteral("Slow"))->isChecked());
    // The chosen rate is stored as the framed command text that is sent at the start of each move.
    child<QRadioButton>(panel, QStringLiteral("Guide"))->click();
    EXPECT_EQ(m.program.telescope.slewRateCommand, "#:RG#");

    // Pressing the top arrow sends the rate and then the north move.
    mouseOnArrow(panel.verticalArrows(), -1, QEvent::MouseButtonPress);
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"RG", "Mn"}));
    // Further presses while a move is active send nothing, including a press on the other bar.
    panel.verticalArrows()->triggerAction(QAbstractSlider::SliderSingleStepSub); // the repeats while held
    panel.verticalArrows()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    panel.horizontalArrows()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_TRUE(m.sent().empty());
    EXPECT_TRUE(panel.moves().manualMoveActive());
    // Any release ends the move with all four stops. A second release finds no active move and
    // sends nothing.
    mouseOnArrow(panel.verticalArrows(), -1, QEvent::MouseButtonRelease);
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"Qn", "Qs", "Qe", "Qw"}));
    mouseOnArrow(panel.verticalArrows(), -1, QEvent::MouseButtonRelease);
    EXPECT_TRUE(m.sent().empty());

    mouseOnArrow(panel.horizontalArrows(), -1, QEvent::MouseButtonPress);
    mouseOnArrow(panel.horizontalArrows(), -1, QEvent::MouseButtonRelease);
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"RG", "Mw", "Qn", "Qs", "Qe", "Qw"}));

    child<QRadioButton>(panel, QStringLiteral("Fast"))->click();
    // The focuser's +1 arrow uses the fast focus speed and sends the "F-" move.
    mouseOnArrow(panel.focusArrows(), 1, QEvent::MouseButtonPress);
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"FF", "F-"}));
    // Closing the panel stops the focuser that is still moving.
    child<QPushButton>(panel, QStringLiteral("Finished"))->click(); // a focuser still running stops with the panel
    EXPECT_EQ(m.sent(), (std::vector<std::string>{"FQ"}));

    // The radios show what the command texts hold.
    m.program.telescope.slewRateCommand = "#:RC#";
    // refresh sets the radios from these command texts: "#:RC#" checks Centre and "#:FS#" checks
    // Slow.
    m.program.telescope.focusSpeedCommand = "#:FS#";
    panel.refresh();
    EXPECT_TRUE(child<QRadioButton>(panel, QStringLiteral("Centre"))->isChecked());
    EXPECT_TRUE(child<QRadioButton>(panel, QStringLiteral("Slow"))->isChecked());
}

// Telescope type 'b' opens the other panel. Its arrows drive the camera's guide outputs and send
// no serial commands.
TEST(TelescopePanelDialog, SocketPanelHoldsTheGuideOutputs)
{
    MountOnCamera m('b');
    std::unique_ptr<QDialog> dialog(openTelescopePanel(m.program, nullptr, m.settingsChecked, nullptr));
    auto* panel = dynamic_cast<TCBDialog*>(dialog.get());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Move Telescope"));
    // Pressing east sets the outputs to 8, and releasing clears them to 0.
    mouseOnArrow(panel->horizontalArrows(), 1, QEvent::MouseButtonPress);
    EXPECT_EQ(m.s.camera->guideOutputs(), 8); // east
    mouseOnArrow(panel->horizontalArrows(), 1, QEvent::MouseButtonRelease);
    EXPECT_EQ(m.s.camera->guideOutputs(), 0);
    EXPECT_TRUE(m.sent().empty());
}

// "Telescope &Control" finds the simulated camera and opens the panel; a
// second use raises the same panel.
TEST(TelescopePanelDialog, MenuCommandOpensOnePanel)
{
    TestProgram t;
    t.program.startUp();
    t.program.useSimulator = true;
    t.program.settings.showInterfaceDetails = 'n';
    t.program.settings.telescopeType = 'l';
    // Writes the settings file before the menu command runs.
    ASSERT_EQ(SaveSettings(t.program.settings, t.program.paths), SettingsResult::Ok);
    TKOR_T53KFrame frame(t.program);
    // Running the command twice must still leave exactly one panel, visible.
    frame.runCommand(CommandId::TelescopeControl);
    frame.runCommand(CommandId::TelescopeControl);
    const auto panels = frame.findChildren<TMTDialog*>();
    ASSERT_EQ(panels.size(), 1);
    EXPECT_TRUE(panels[0]->isVisible());
    EXPECT_TRUE(t.program.camera.CameraPresent);
    EXPECT_TRUE(t.messages.messages.empty());
}

TEST(TelescopePanelDialog, NothingOpensWithoutTheCamera)
{
    MountOnCamera m;
    // The camera is unplugged and its devices closed, so opening the panel finds no camera.
    m.s.camera->unplug();
    CloseDevices(m.program.camera);
    bool settingsChecked = false;
    EXPECT_EQ(openTelescopePanel(m.program, nullptr, settingsChecked, nullptr), nullptr);
    ASSERT_FALSE(m.s.t.messages.messages.empty());
    EXPECT_EQ(m.s.t.messages.messages.back().text, "Sorry, Camera not found");
    // The opener sets the flag even though no panel is returned.
    EXPECT_TRUE(settingsChecked);
}

} // namespace
} // namespace kor::test
