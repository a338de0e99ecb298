// The guider panel and the guiding windows on the offscreen platform, with the
// simulated camera on the virtual clock: the controls' rules, the opening
// checks, the saved choices, and the guiding windows' fields and hooks.

#include "camera/CameraControls.h"
#include "guiding/GuiderFrame.h"
#include "guiding/GuiderPanelDialog.h"
#include "guiding/GuidingWindow.h"
#include "messages/Messages.h"
#include "settings/SettingsFile.h"
#include "shell/MainWindow.h"
#include "sim/SimAo.h"
#include "sim/SimMount.h"
#include "support/SimulatedCamera.h"
#include "support/TestShell.h"
#include "telescope/Telescope.h"
#include "telescope/TelescopePanelDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace kor::test {
namespace {

using C = CommandId;

// Finds a widget of type W by visible text; a miss records a non-fatal failure and returns
// nullptr.
template <typename W> W* child(QWidget& parent, const QString& text)
{
    for (auto* w : parent.findChildren<W*>())
        if (w->text() == text)
            return w;
    ADD_FAILURE() << "no control " << text.toStdString();
    return nullptr;
}

// Sends only a release, with no press, straight to the widget, giving both local and global
// positions as a real pointer would.
void releaseOn(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF local(at);
    QMouseEvent event(QEvent::MouseButtonRelease, local, widget->mapToGlobal(local), button, Qt::NoButton,
                      Qt::NoModifier);
    // sendEvent delivers at once, so the effects are visible when this returns.
    QApplication::sendEvent(widget, &event);
}

// The simulated camera found, an LX200 mount chosen, the settings file written.
struct Panel {
    SimulatedCamera s;
    // Bound after s, which is declared first and so is built first.
    Program& program = s.program();
    std::unique_ptr<TGQMDialog> panel;

    Panel()
    {
        program.settings.telescopeType = 'l';
        // Written before the panel is built, so the panel and the later LoadSettings checks start
        // from a file that exists.
        SaveSettings(program.settings, program.paths);
        panel = std::make_unique<TGQMDialog>(program);
    }
    // Lets child<...>(*p, ...) search the dialog.
    TGQMDialog& operator*() { return *panel; }
};

// Each row: what the user does on a fresh panel, and what must hold after.
struct ControlRule {
    const char* name;
    // act runs first and check second on the same fresh Panel, and act may hold checks of its own.
    std::function<void(Panel&)> act;
    std::function<void(Panel&)> check;
};

void chooseUnit(Panel& p, char unit)
{
    // The unit buttons' group ids are the unit letters.
    p.panel->unitButtons()->button(unit)->click();
}

// The program's value, the bar's maximum and the field's text must all agree.
void expectValue(Panel& p, int value, int maximum)
{
    EXPECT_EQ(p.program.guider.guiderExposureValue, value);
    EXPECT_EQ(p.panel->valueBar()->maximum(), maximum);
    EXPECT_EQ(p.panel->valueField()->text(), QString::number(value));
}

const ControlRule kRules[] = {
    {"Hundredths sets 5 of at most 500",
     [](Panel& p) {
         // Seconds come first so that the hundredths click is a change of unit; 5 hundredths make
         // 50 ms.
         chooseUnit(p, 's');
         chooseUnit(p, 'h');
     },
     [](Panel& p) {
         expectValue(p, 5, 500);
         EXPECT_EQ(p.program.guider.GuiderExposureMs, 50);
     }},
    {"Tenths sets 5 of at most 100", [](Panel& p) { chooseUnit(p, 't'); },
     [](Panel& p) {
         // 5 tenths make 500 ms.
         expectValue(p, 5, 100);
         EXPECT_EQ(p.program.guider.GuiderExposureMs, 500);
     }},
    {"Seconds sets 1 of at most 10", [](Panel& p) { chooseUnit(p, 's'); },
     [](Panel& p) {
         // 1 second makes 1000 ms.
         expectValue(p, 1, 10);
         EXPECT_EQ(p.program.guider.GuiderExposureMs, 1000);
     }},
    {"a typed value of 0 or one above the unit's maximum is not taken",
     [](Panel& p) {
         chooseUnit(p, 't');
         // 0, one above the tenths maximum of 100, and a non-number.
         for (const char* text : {"0", "101", "x"}) {
             p.panel->valueField()->setText(QString::fromLatin1(text));
             // setText does not emit editingFinished, so it is emitted by hand to run the panel's
             // check.
             emit p.panel->valueField()->editingFinished();
         }
     },
     [](Panel& p) { expectValue(p, 5, 100); }},
    {"the bar's lowest value is 1",
     [](Panel& p) {
         chooseUnit(p, 'h');
         // The bar's minimum must be 1, not 0.
         p.panel->valueBar()->triggerAction(QAbstractSlider::SliderToMinimum);
     },
     [](Panel& p) { expectValue(p, 1, 500); }},
    {"Apply DarkFrame stays off before a dark frame was taken", [](Panel& p) { p.panel->applyDarkBox()->click(); },
     [](Panel& p) {
         EXPECT_FALSE(p.program.guider.applyGuiderDark);
         EXPECT_FALSE(p.panel->applyDarkBox()->isChecked());
         EXPECT_EQ(p.panel->darkStatus()->text(), QStringLiteral("No darkframe has been taken"));
     }},
    {"Use Default on a never-trained system keeps the defaults",
     [](Panel& p) {
         // Both the mount's and the AO unit's Use Default buttons, with nothing trained.
         p.panel->useDefaultButton()->click();
         p.panel->aoUseDefaultButton()->click();
     },
     [](Panel& p) {
         EXPECT_FALSE(p.program.guider.useTrainedValues);
         EXPECT_FALSE(p.program.guider.useAoTrainedValues);
         EXPECT_EQ(p.panel->mountStatus()->text(), QStringLiteral("Using Default Vals"));
         EXPECT_EQ(p.panel->aoStatus()->text(), QStringLiteral("Using Default Vals"));
         EXPECT_EQ(p.panel->useDefaultButton()->text(), QStringLiteral("Use Defaults"));
     }},
    {"Use Default on a trained system switches both ways",
     [](Panel& p) {
         // Marks the mount trained and in use, so the button can switch.
         p.program.guider.mountTrained = p.program.guider.useTrainedValues = true;
         p.panel->useDefaultButton()->click();
         EXPECT_FALSE(p.program.guider.useTrainedValues);
         // The button's text names the choice it would switch to.
         EXPECT_EQ(p.panel->useDefaultButton()->text(), QStringLiteral("Use Trained"));
         EXPECT_EQ(p.panel->mountStatus()->text(), QStringLiteral("Using Default Vals"));
         p.panel->useDefaultButton()->click();
     },
     [](Panel& p) {
         EXPECT_TRUE(p.program.guider.useTrainedValues);
         EXPECT_EQ(p.panel->useDefaultButton()->text(), QStringLiteral("Use Defaults"));
         EXPECT_EQ(p.panel->mountStatus()->text(), QStringLiteral("Using Trained Vals"));
     }},
    {"a click 5 pixels from the left edge with a 7-pixel box gives message 2",
     [](Panel& p) {
         // With a 7-pixel radius, a star picked at x = 5 would reach past the left edge.
         p.program.settings.guideStarMaskRadius = 7;
         child<QPushButton>(*p.panel, QStringLiteral("Select Guide Star"))->click();
         // In select mode the pick is taken on the release.
         releaseOn(p.panel->imageView(), QPoint(5, 145));
     },
     [](Panel& p) {
         EXPECT_EQ(p.s.t.messages.codes(), std::vector<int>{kMsgOutsideImage});
         EXPECT_FALSE(p.program.guider.guideStarSelected);
         EXPECT_TRUE(p.program.measure.guiderStarMode); // still picking
     }},
    {"the pointer over the picture shows its pixel and the value / 256",
     [](Panel& p) {
         // The image is indexed at 500 pixels a row, and 40 * 256 + 255 = 10495 shows as 40
         // because 10495 / 256 drops the remainder.
         p.program.workspace.GuiderImage[50 * 500 + 100] = 40 * 256 + 255;
         const QPointF at(100, 50);
         // A move with no button pressed, as a pointer hovering.
         QMouseEvent move(QEvent::MouseMove, at, p.panel->imageView()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
         QApplication::sendEvent(p.panel->imageView(), &move);
     },
     [](Panel& p) { EXPECT_EQ(p.panel->pointerText()->text(), QStringLiteral("x = 100, y = 50, value = 40")); }},
    {"Guiding Mode and AO Mode toggle their fields and are saved",
     [](Panel& p) {
         // Each button toggles once from its starting state, and the load below shows the file is
         // written on the click.
         child<QPushButton>(*p.panel, QStringLiteral("Guiding Mode"))->click();
         child<QPushButton>(*p.panel, QStringLiteral("AO Mode"))->click();
     },
     [](Panel& p) {
         EXPECT_EQ(p.panel->driveField()->text(), QStringLiteral("AO Unit"));
         EXPECT_EQ(p.panel->aoModeField()->text(), QStringLiteral("Parallel"));
         Settings saved;
         ASSERT_EQ(LoadSettings(saved, p.program.paths, p.s.t.messages), SettingsResult::Ok);
         EXPECT_EQ(saved.guideDrive, 'A');
         EXPECT_EQ(saved.aoParallelMode, 'y');
     }},
};

TEST(GuiderPanel, ControlRules)
{
    // A new Panel for each rule, so no rule sees another's state.
    for (const ControlRule& rule : kRules) {
        SCOPED_TRACE(rule.name);
        Panel p;
        rule.act(p);
        rule.check(p);
    }
}

TEST(GuiderPanel, SwapsExchangeTheirLettersAndAreSaved)
{
    Panel p;
    // Each row holds a box, a pointer to the Settings array it changes, and that array as saved
    // after the click.
    const struct {
        const char* box;
        std::array<char, 4> Settings::*letters;
        std::array<char, 4> swapped;
    } swaps[] = {
        {"Swap n/s direction", &Settings::driveDirections, {'s', 'n', 'e', 'w'}},
        {"Swap e/w direction", &Settings::driveDirections, {'s', 'n', 'w', 'e'}},
        {"Swap AO Up/Down", &Settings::guiderDirections, {'s', 'n', 'e', 'w'}},
        {"Swap AO Left/Right", &Settings::guiderDirections, {'s', 'n', 'w', 'e'}},
        {"Swap Mount N/S", &Settings::directionLetters, {'S', 'N', 'T', 'W'}},
        {"Swap Mount E/W", &Settings::directionLetters, {'S', 'N', 'W', 'T'}},
    };
    // The swaps add up on one panel: the e/w row expects the n/s swap already made, so the drive
    // letters started as n, s, e, w.
    for (const auto& swap : swaps) {
        SCOPED_TRACE(swap.box);
        QCheckBox* box = child<QCheckBox>(*p, QString::fromLatin1(swap.box));
        box->click();
        EXPECT_TRUE(box->isChecked());
        Settings saved;
        // Read back from the file, so each click is saved at once.
        ASSERT_EQ(LoadSettings(saved, p.program.paths, p.s.t.messages), SettingsResult::Ok);
        EXPECT_EQ(saved.*swap.letters, swap.swapped);
    }
    // A second click swaps e and w back and unchecks the box.
    child<QCheckBox>(*p, QStringLiteral("Swap e/w direction"))->click(); // and back
    EXPECT_EQ(p.program.settings.driveDirections, (std::array<char, 4>{'s', 'n', 'e', 'w'}));
    EXPECT_FALSE(child<QCheckBox>(*p, QStringLiteral("Swap e/w direction"))->isChecked());
}

TEST(GuiderPanel, ChangeDefaultsTakesValidEditsOnlyAndSaveLatestCopiesTheTrainedValues)
{
    Panel p;
    Settings& s = p.program.settings;
    // The five default edits in order: RA rate, Dec rate, RA backlash, Dec backlash and angle, as
    // the checks below show.
    const auto typeDefaults = [&](std::array<const char*, 5> values) {
        const std::array<QLineEdit*, 5> column = p.panel->defaultEdits();
        for (std::size_t i = 0; i < 5; ++i)
            column[i]->setText(QString::fromLatin1(values[i]));
    };
    typeDefaults({"12", "9", "31", "3", "15"}); // backlash 31 is out of range
    // Searched within the edits' parent, where the Change Defaults button sits.
    child<QPushButton>(*p.panel->defaultEdits()[0]->parentWidget(), QStringLiteral("Change Defaults"))->click();
    // One out-of-range entry refuses the whole set, so the RA rate keeps 6, not the typed 12.
    ASSERT_EQ(p.s.t.messages.codes(), std::vector<int>{kMsgOwnText});
    EXPECT_EQ(s.guiderRaPixelsPerSecond, 6);
    typeDefaults({"12", "9", "30", "3", "15"});
    child<QPushButton>(*p.panel->defaultEdits()[0]->parentWidget(), QStringLiteral("Change Defaults"))->click();
    // With the backlash at 30 every value is taken.
    EXPECT_EQ(s.guiderRaPixelsPerSecond, 12);
    EXPECT_EQ(s.guiderDecPixelsPerSecond, 9);
    EXPECT_EQ(s.guiderRaBacklash, 30);
    EXPECT_EQ(s.guiderDecBacklash, 3);
    EXPECT_EQ(int(s.guiderDefaultAngle), 15);

    GuiderState& g = p.program.guider;
    g.trainedRaRate = 7;
    g.trainedDecRate = 5;
    g.trainedRaBacklash = 2;
    g.trainedDecBacklash = 4;
    g.trainedAngle = 1.0f;
    s.aoTrainedRaScale = 11;
    s.aoTrainedDecScale = 13;
    // Two buttons share this text, and both are clicked.
    for (QPushButton* save : p.panel->findChildren<QPushButton*>())
        if (save->text() == QStringLiteral("Save Latest"))
            save->click(); // the mount's and the AO unit's
    Settings saved;
    ASSERT_EQ(LoadSettings(saved, p.program.paths, p.s.t.messages), SettingsResult::Ok);
    // The trained RA rate of 7 becomes the saved default, and the AO trained scales of 11 and 13
    // become the saved AO scales.
    EXPECT_EQ(saved.guiderRaPixelsPerSecond, 7);
    EXPECT_EQ(saved.guiderDecPixelsPerSecond, 5);
    EXPECT_EQ(saved.guiderRaBacklash, 2);
    EXPECT_EQ(saved.guiderDecBacklash, 4);
    EXPECT_EQ(int(saved.guiderDefaultAngle), 1);
    EXPECT_EQ(saved.aoRaScale, 11);
    EXPECT_EQ(saved.aoDecScale, 13);
}

TEST(GuiderPanel, OpeningChecks)
{
    {
        SimulatedCamera s; // drive method None
        bool checked = false;
        // Refused with exactly one message.
        EXPECT_FALSE(guiderPanelMayOpen(s.program(), checked));
        ASSERT_EQ(s.t.messages.messages.size(), 1u);
        EXPECT_EQ(s.t.messages.messages[0].text, "Please select a telescope drive method before using autoguider");
    }
    {
        TestProgram t; // no camera on the bus
        t.program.startUp();
        t.program.settings.telescopeType = 'l';
        t.program.settings.showInterfaceDetails = 'n';
        // An unplugged camera and a missing filter wheel, so the search finds no camera.
        auto camera = std::make_shared<sim::SimCamera>(t.clock);
        camera->unplug();
        t.program.camera.bus = std::make_unique<sim::SimCameraBus>(camera);
        auto wheel = std::make_shared<sim::SimWheel>();
        wheel->missing = true;
        t.program.wheel.link = std::make_unique<sim::SimWheelLink>(wheel);
        // Set true going in; only the return value and the message are checked.
        bool checked = true;
        EXPECT_FALSE(guiderPanelMayOpen(t.program, checked));
        ASSERT_FALSE(t.messages.messages.empty());
        // Only the last message is checked, since others may come before it.
        EXPECT_EQ(t.messages.messages.back().text, "Sorry, No camera found on USB");
    }
    {
        Panel p;
        bool checked = false;
        // The Panel's settings and simulated camera pass every check, and checked is set.
        EXPECT_TRUE(guiderPanelMayOpen(p.program, checked));
        EXPECT_TRUE(checked);
        EXPECT_TRUE(p.s.t.messages.messages.empty());
        // The guider is started once even when the camera was found before, and
        // the camera panel's status says so from then on.
        EXPECT_TRUE(p.program.guider.guiderStarted);
        EXPECT_EQ(autoguiderStatusText(p.program.guider.guiderStarted, p.program.guider.guidingActive),
                  "Guider Camera available");
    }
}

TEST(GuiderPanel, DarkFrameIsTakenThenApplied)
{
    Panel p;
    // Takes the dark at the current 5 tenths, as the status then shows.
    child<QPushButton>(*p, QStringLiteral("Take DarkFrame"))->click();
    const GuiderState& g = p.program.guider;
    ASSERT_TRUE(g.guiderDarkTaken);
    EXPECT_FALSE(g.TakingGuiderDark);
    EXPECT_EQ(p.panel->darkStatus()->text(), QStringLiteral(" 5 tenth darkframe available"));
    const Workspace& ws = p.program.workspace;
    // The first 145000 pixels of the dark copy match the guider image just taken.
    EXPECT_TRUE(std::equal(ws.GuiderImage.data(), ws.GuiderImage.data() + 145000, ws.GuiderImage3.data()));
    EXPECT_FALSE(p.panel->imageView()->picture().isNull());
    // Allowed now that a dark exists.
    p.panel->applyDarkBox()->click();
    EXPECT_TRUE(g.applyGuiderDark);
    EXPECT_EQ(p.panel->darkStatus()->text(), QStringLiteral(" 5 tenth darkframe being used"));
}

TEST(GuiderPanel, HelpHasItsCaption)
{
    Panel p;
    child<QPushButton>(*p, QStringLiteral("Help"))->click();
    ASSERT_EQ(p.s.t.messages.messages.size(), 1u);
    EXPECT_EQ(p.s.t.messages.messages[0].title, "KOR_T53K_USB - Control Quorv Guider Camera");
    EXPECT_EQ(p.s.t.messages.messages[0].text, kGuiderPanelHelp);
}

TEST(GuiderPanel, FitsASmallScreenWithItsButtonsInView)
{
    Panel p;
    // Sizes the panel to its hint before the limits are compared.
    p.panel->adjustSize();
    const QSize size = p.panel->sizeHint();
    // A 1366 by 768 screen.
    EXPECT_LE(size.width(), 1366);
    EXPECT_LE(size.height(), 768 - 60); // room for a title bar and a task bar
    p.panel->show();
    // The image view sits at a fixed offset in the shown panel.
    EXPECT_EQ(p.panel->imageView()->mapTo(p.panel.get(), QPoint(0, 0)), QPoint(10, 45));
    for (const char* text : {"Start Guiding", "Go to Main Camera", "Close", "Help"})
        EXPECT_TRUE(child<QPushButton>(*p, QString::fromLatin1(text))->isVisibleTo(p.panel.get()));
}

// A real press and release on one of the bar's arrows (-1 the left or top
// one, +1 the other), found where the style draws it.
void mouseOnArrow(QScrollBar* bar, int arrow, QEvent::Type type)
{
    // The option mirrors the bar's current state, so the style returns the arrow rectangle it
    // would draw now.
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
    // A press lists the left button among those held, and a release lists none.
    QMouseEvent event(type, at, bar->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &event);
}

// The move arrows: with the telescope drives they start and stop an LX200
// move; with the AO unit each press is a mount move of 100 through the unit,
// with the letter "Swap Mount E/W" gives west.
TEST(GuiderPanel, MoveArrowsDriveTheMountOrTheAoUnit)
{
    Panel p;
    // The mount and the AO unit share one splitting serial port, attached at both camera serial
    // slots 0 and 1.
    sim::SimMount mount(p.s.t.clock);
    sim::SimAo ao(p.s.t.clock, &mount);
    sim::SimSerialSplit port(&mount, &ao);
    p.s.camera->attachSerialDevice(0, &port);
    p.s.camera->attachSerialDevice(1, &port);
    // Connected before the arrows are used, so the drives can send.
    ConnectTelescope(p.program);
    ArrowBar* horizontal = p.panel->horizontalArrows();

    mouseOnArrow(horizontal, -1, QEvent::MouseButtonPress);
    mouseOnArrow(horizontal, -1, QEvent::MouseButtonRelease);
    const std::vector<std::string> lx200 = mount.commands();
    // Press and release on the left arrow must have sent Mw and Qw to the mount; their order is
    // not checked.
    EXPECT_NE(std::find(lx200.begin(), lx200.end(), "Mw"), lx200.end()) << testing::PrintToString(lx200);
    EXPECT_NE(std::find(lx200.begin(), lx200.end(), "Qw"), lx200.end()) << testing::PrintToString(lx200);
    // With the telescope drives the AO unit gets nothing.
    EXPECT_TRUE(ao.commands().empty());

    child<QPushButton>(*p, QStringLiteral("Guiding Mode"))->click(); // the AO unit
    child<QCheckBox>(*p, QStringLiteral("Swap Mount E/W"))->click();
    // Counted before the AO moves, to show that they send the mount no direct command.
    const std::size_t mountCommands = mount.commands().size();
    mouseOnArrow(horizontal, -1, QEvent::MouseButtonPress);
    mouseOnArrow(horizontal, -1, QEvent::MouseButtonRelease);
    mouseOnArrow(p.panel->verticalArrows(), -1, QEvent::MouseButtonPress);
    mouseOnArrow(p.panel->verticalArrows(), -1, QEvent::MouseButtonRelease);
    // The left arrow and then the top one: with the E/W swap the horizontal move is the letter T
    // and the vertical one is N, each of 100.
    EXPECT_EQ(ao.commands(), (std::vector<std::string>{"MT00100", "MN00100"}));
    EXPECT_EQ(mount.commands().size(), mountCommands);
}

TEST(GuidingWindow, MovementCrossFollowsTheErrorWithinItsLimit)
{
    TestProgram t;
    TGInfoDialog window(t.program);
    // Each case pairs guide errors with the expected cross offset, or none past the limit.
    const struct {
        int errX, errY;
        std::optional<QPoint> cross;
    } cases[] = {
        {0, 0, QPoint(0, 0)},
        {2500, -1000, QPoint(25, 10)}, // north is up
        {-4399, 4399, QPoint(-43, -43)},
        {4400, 0, std::nullopt},
        {0, -4400, std::nullopt},
    };
    for (const auto& c : cases) {
        // Set between reads; each crossOffset call reads the guider state again.
        t.program.guider.guideErrX = std::int16_t(c.errX);
        t.program.guider.guideErrY = std::int16_t(c.errY);
        EXPECT_EQ(window.movementView()->crossOffset(), c.cross) << c.errX << ", " << c.errY;
    }
}

TEST(GuidingWindow, FieldsAndStopGuiding)
{
    TestProgram t;
    GuiderState& g = t.program.guider;
    // Shown as x 123.6 and y 45.7.
    t.program.measure.guiderSlot = {123, 45, 6, 7};
    // Errors are shown in thousandths, 1240 as 1.2 and -300 as -0.3.
    g.guideErrX = 1240;
    g.guideErrY = -300;
    g.slewTimeX = 208;
    g.slewTimeY = 0;
    g.lastRaDirection = 'w';
    g.lastDecDirection = 's';
    g.framesGuided = 4;
    // Sums over 4 frames: RMS RA is sqrt(0.36 / 4) = 0.30, RMS Dec is sqrt(0.64 / 4) = 0.40, and
    // the total is sqrt(0.09 + 0.16) = 0.50.
    g.sumSqErrX = 4 * 0.09;
    g.sumSqErrY = 4 * 0.16;
    g.guidingActive = true;
    t.program.ao.leftRight = -12;
    t.program.ao.bumped = true;
    t.program.ao.lastBumpLetter = 'T';
    // A bump made just now, so the moving mount field shows its letter.
    t.program.ao.lastBumpMs = t.clock.nowMs();
    TGInfoDialog window(t.program);
    // Fields are looked up by name, and numbers such as the slew time are padded to five
    // characters.
    const std::pair<const char*, const char*> shown[] = {
        {"x", "123.6"},
        {"y", "45.7"},
        {"dx", "1.2"},
        {"dy", "-0.3"},
        {"Slew time x axis", "  208"},
        {"ra direction", "w"},
        {"dec direction", "s"},
        {"x pos", "  -12"},
        {"moving mount", "T"},
        {"RMS RA", "0.30"},
        {"RMS Dec", "0.40"},
        {"RMS Total", "0.50"},
    };
    for (const auto& [name, text] : shown)
        EXPECT_EQ(window.field(QString::fromLatin1(name))->text(), QString::fromLatin1(text)) << name;
    // 2500 ms later a refresh clears the bump letter.
    t.clock.advanceMs(2500);
    window.refresh();
    EXPECT_EQ(window.field(QStringLiteral("moving mount"))->text(), QString());
    // Stop Guiding clears the active flag.
    window.stopButton()->click();
    EXPECT_FALSE(g.guidingActive);
}

TEST(GuidingWindow, HooksOpenRefreshAndCloseTheWindows)
{
    TestShell s;
    // Installs the hooks on the guider state, with the frame as the windows' parent.
    installGuidingWindows(s.t.program, s.frame.get());
    GuiderState& g = s.t.program.guider;
    ASSERT_TRUE(g.openGuidingWindow);
    // Opening through the hook makes exactly one guiding window.
    g.openGuidingWindow();
    ASSERT_EQ(s.windows<TGInfoDialog>().size(), 1u);
    g.setGuidingTitle("Guiding Info - stabilising");
    EXPECT_EQ(s.windows<TGInfoDialog>()[0]->windowTitle(), QStringLiteral("Guiding Info - stabilising"));
    g.guidingActive = true;
    // Closing also clears guidingActive and removes the window.
    g.closeGuidingWindow();
    EXPECT_FALSE(g.guidingActive);
    EXPECT_TRUE(s.windows<TGInfoDialog>().empty());

    g.openMainGuidingInfo();
    // The fourth number fills the dy field.
    g.refreshMainGuidingInfo(64.3, 63.9, 0.5, -0.2);
    ASSERT_EQ(s.windows<TInfoDialog>().size(), 1u);
    EXPECT_EQ(s.windows<TInfoDialog>()[0]->field(QStringLiteral("dy"))->text(), QStringLiteral("-0.2"));
    g.closeMainGuidingInfo();
    EXPECT_TRUE(s.windows<TInfoDialog>().empty());

    s.frame.reset(); // the hooks go with the windows' parent
    EXPECT_FALSE(g.openGuidingWindow);
    EXPECT_FALSE(g.refreshMainGuidingInfo);
}

} // namespace
} // namespace kor::test
