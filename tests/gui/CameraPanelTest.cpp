/*
 * Checks the camera control panel and the sub-frame dialog against the simulated camera. Each
 * panel test uses a program whose camera was found and whose firmware version was read. It clicks
 * controls found by their text and reads back the exposure, camera and workspace settings the
 * clicks change. Scroll bars are driven by single and page steps to show that each value stays
 * inside its range. The closing buttons are checked for the result they leave and the message they
 * show. A last test runs the menu command end to end, taking a photo from the modal panel and
 * checking the simulated sky in the main window.
 */
#include "camera/CameraCommands.h"
#include "camera/CameraControls.h"
#include "camera/CameraPanelDialog.h"
#include "camera/Exposure.h"
#include "shell/MainWindow.h"
#include "sim/SimCamera.h"
#include "support/SimulatedCamera.h"
#include "support/TestProgram.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace kor {
namespace {

// Finds a control of type T by its text; when none matches it records a non-fatal failure and
// returns null.
template <class T> T* child(QWidget& w, const QString& text)
{
    for (T* c : w.findChildren<T*>())
        if (c->text() == text)
            return c;
    ADD_FAILURE() << "no control " << text.toStdString();
    return nullptr;
}

// A program with the simulated camera found, as the engine shows the panel.
struct Panel {
    test::TestProgram t;
    // The camera is found before its firmware version is read; the version then decides whether
    // the cooler controls are enabled.
    Panel()
    {
        t.program.settings.showInterfaceDetails = 'n';
        t.program.useSimulator = true;
        FindCamera(t.program);
        ReadFirmwareVersion(t.program);
    }
};

TEST(CameraPanel, UnitsArrowsAndTexts)
{
    Panel s;
    Program& p = s.t.program;
    TCameraPanelDialog panel(p);
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("KOR_T53K Control Interface"));
    struct Unit {
        const char* caption;
        char unit;
        int maximum, value;
    };
    // Choosing a unit resets the value to 5 for the three short units and to 1 for minutes and
    // seconds, and sets the bar's maximum for that unit.
    const Unit units[] = {{"Thousandths", 'q', 500, 5},
                          {"Hundredth's", 'h', 500, 5},
                          {"Tenth's", 't', 100, 5},
                          {"Minutes", 'm', 90, 1},
                          {"Seconds", 's', 300, 1}};
    for (const Unit& u : units) {
        SCOPED_TRACE(u.caption);
        child<QRadioButton>(panel, QString::fromLatin1(u.caption))->click();
        EXPECT_EQ(p.exposure.ExposureUnit, u.unit);
        EXPECT_EQ(p.exposure.ExposureValue, u.value);
        EXPECT_EQ(panel.exposureValueBar()->maximum(), u.maximum);
        EXPECT_EQ(panel.exposureValueField()->text(), QString::number(u.value));
    }

    // Each step starts from the number typed; the range of the unit bounds it.
    child<QRadioButton>(panel, QStringLiteral("Tenth's"))->click();
    // Typing 99 and then one step up gives 100, the Tenth's maximum, and a further step stays at
    // 100; typing 1 and then a step down stays at 1.
    panel.exposureValueField()->setText(QStringLiteral("99"));
    panel.exposureValueBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(p.exposure.ExposureValue, 100);
    panel.exposureValueBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(p.exposure.ExposureValue, 100);
    panel.exposureValueField()->setText(QStringLiteral("1"));
    panel.exposureValueBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(p.exposure.ExposureValue, 1);

    // Counts and pauses within their ranges, and the camera mode text they give.
    EXPECT_EQ(panel.modeText()->text(), QStringLiteral("Single Image"));
    // A count of 1 cannot go lower; a count of 2 turns the mode text to Auto Merging, and
    // continuous mode then turns it to Series Imaging.
    panel.countBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(p.exposure.ExposureCount, 1);
    panel.countBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(p.exposure.ExposureCount, 2);
    EXPECT_EQ(panel.modeText()->text(), QStringLiteral("Auto Merging"));
    child<QCheckBox>(panel, QStringLiteral("Continuous Mode"))->click();
    EXPECT_TRUE(p.exposure.ContinuousMode);
    EXPECT_EQ(panel.modeText()->text(), QStringLiteral("Series Imaging"));
    // Twenty-five steps up stop at 20, the pause bar's upper limit.
    for (int i = 0; i < 25; ++i)
        panel.pauseBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(p.exposure.PauseBetween, 20);

    // The binned mono choice sets exposure mode 3 and binned mode, and the colour high-resolution
    // choice clears binned mode again.
    child<QRadioButton>(panel, QStringLiteral("Binned 2x2 (Mono)"))->click();
    EXPECT_EQ(p.workspace.ExposureMode, 3);
    EXPECT_TRUE(p.workspace.BinnedMode);
    child<QRadioButton>(panel, QStringLiteral("High Resolution (Colour)"))->click();
    EXPECT_FALSE(p.workspace.BinnedMode);
    // The firmware version read at start-up appears in a line edit holding 1.11.
    EXPECT_EQ(child<QLineEdit>(panel, QStringLiteral("1.11"))->text(), QStringLiteral("1.11"));

    child<QPushButton>(panel, QStringLiteral("Help"))->click();
    ASSERT_EQ(s.t.messages.messages.size(), 1u);
    EXPECT_EQ(s.t.messages.messages[0].title, kCameraPanelHelpTitle);
    EXPECT_EQ(s.t.messages.messages[0].text, kCameraPanelHelpText);
}

TEST(CameraPanel, CoolerRules)
{
    Panel s;
    Program& p = s.t.program;
    TCameraPanelDialog panel(p);
    QCheckBox* coolingOn = child<QCheckBox>(panel, QStringLiteral("Cooling On"));
    // The simulated camera starts with cooling on.
    ASSERT_TRUE(p.camera.CoolingOn);
    coolingOn->click();
    EXPECT_FALSE(p.camera.CoolingOn);
    coolingOn->click();
    EXPECT_TRUE(p.camera.CoolingOn);
    // One step up from the start gives -39, and one page step then reaches 35.
    panel.setPointBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(p.camera.CoolerSetPoint, -39);
    panel.setPointBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(p.camera.CoolerSetPoint, 35);

    // With forced maximum cooling, unchecking leaves cooling on, stepping down leaves the set
    // point at 35, and the set-point text reads Max Cooling Set.
    p.settings.forceMaximumCooling = 'y';
    coolingOn->click();
    EXPECT_TRUE(p.camera.CoolingOn); // cannot be switched off
    panel.setPointBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(p.camera.CoolerSetPoint, 35);
    EXPECT_EQ(child<QLineEdit>(panel, QStringLiteral("Max Cooling Set"))->text(), QStringLiteral("Max Cooling Set"));
}

// Firmware before 1.11 has no cooler control: the panel greys every cooler
// control; 1.11 keeps them.
TEST(CameraPanel, CoolerControlsFollowTheFirmware)
{
    for (const int minor : {10, 11}) {
        SCOPED_TRACE(minor);
        test::SimulatedCamera s;
        Program& p = s.program();
        // The minor firmware number decides availability: 10 disables the cooler controls and 11
        // enables them.
        s.camera->firmwareMinor = std::int16_t(minor);
        ASSERT_TRUE(ReadFirmwareVersion(p));
        TCameraPanelDialog panel(p);
        const bool available = minor >= 11;
        EXPECT_EQ(p.camera.CoolerAvailable, available);
        EXPECT_EQ(child<QLineEdit>(panel, QStringLiteral("1.%1").arg(minor))->text(),
                  QStringLiteral("1.%1").arg(minor));
        QCheckBox* coolingOn = child<QCheckBox>(panel, QStringLiteral("Cooling On"));
        EXPECT_EQ(coolingOn->isEnabled(), available);
        EXPECT_EQ(panel.setPointBar()->isEnabled(), available);
        EXPECT_EQ(panel.monitorButton()->isEnabled(), available);
        // What a user can reach on a greyed panel changes nothing.
        coolingOn->click();
        // QAbstractButton::click does nothing on a disabled button, so at 10 cooling stays on; at
        // 11 the click turns it off.
        EXPECT_EQ(p.camera.CoolingOn, !available);
    }
}

TEST(CameraPanel, ClosingButtons)
{
    Panel s;
    Program& p = s.t.program;
    {
        TCameraPanelDialog panel(p);
        // Nothing to expose, or a short-unit exposure too long to be stopped: the panel stays open.
        struct Refused {
            const char* unit;
            const char* typed;
            const char* message;
        };
        const Refused refused[] = {
            {"Seconds", "0", "Please type an exposure value from 1 to 32767"},
            {"Seconds", "soon", "Please type an exposure value from 1 to 32767"},
            {"Hundredth's", "501",
             "An exposure in this range cannot be stopped once it has started: type at most 500, or choose "
             "Seconds for a longer exposure"},
            {"Tenth's", "32767",
             "An exposure in this range cannot be stopped once it has started: type at most 100, or choose "
             "Seconds for a longer exposure"},
        };
        for (const Refused& r : refused) {
            SCOPED_TRACE(r.typed);
            child<QRadioButton>(panel, QString::fromLatin1(r.unit))->click();
            panel.exposureValueField()->setText(QString::fromLatin1(r.typed));
            child<QPushButton>(panel, QStringLiteral("Take Photo"))->click();
            EXPECT_EQ(panel.panelResult(), PanelResult::Cancelled);
            ASSERT_FALSE(s.t.messages.messages.empty());
            EXPECT_EQ(s.t.messages.messages.back().text, r.message);
        }
        // Seconds and minutes are stopped by a click, so they take any value.
        child<QRadioButton>(panel, QStringLiteral("Seconds"))->click();
        panel.exposureValueField()->setText(QStringLiteral("7"));
        child<QPushButton>(panel, QStringLiteral("Take Photo"))->click();
        // Seven seconds is accepted: the result becomes TakePhoto and the typed value is stored.
        EXPECT_EQ(panel.panelResult(), PanelResult::TakePhoto);
        EXPECT_EQ(p.exposure.ExposureValue, 7);
    }
    {
        TCameraPanelDialog panel(p);
        // Without a telescope drive method the autoguider request is refused with a message.
        child<QPushButton>(panel, QStringLiteral("Go to Autoguider"))->click();
        EXPECT_FALSE(panel.autoguiderRequested());
        EXPECT_EQ(s.t.messages.messages.back().text, "Please select a telescope drive method before using autoguider");
        // With telescopeType set to 'l' the request goes through, and the panel result stays
        // Cancelled rather than TakePhoto.
        p.settings.telescopeType = 'l';
        child<QPushButton>(panel, QStringLiteral("Go to Autoguider"))->click();
        EXPECT_TRUE(panel.autoguiderRequested());
        EXPECT_EQ(panel.panelResult(), PanelResult::Cancelled);
    }
}

TEST(CameraPanel, SubFrameSizes)
{
    Panel s;
    struct Case {
        const char* caption;
        int code, width, height;
    };
    for (const Case& c : {Case{"1/2 Frame (1516x1008)", 2, 1950, 1308}, Case{"1/3 Frame (1011x672)", 3, 1300, 872},
                          Case{"1/4 Frame (758x504)", 4, 975, 654}}) {
        // A fresh dialog for each case, each starting with the quarter frame checked, so every
        // choice is made from the same start.
        TSubFrameDialog dialog(s.t.program, 9);
        EXPECT_TRUE(child<QRadioButton>(dialog, QStringLiteral("1/4 Frame (758x504)"))->isChecked());
        child<QRadioButton>(dialog, QString::fromLatin1(c.caption))->click();
        // The code, width and height of the choice are compared as given; the sizes differ from
        // the numbers in the captions.
        EXPECT_EQ(dialog.choice().code, c.code);
        EXPECT_EQ(dialog.choice().width, c.width);
        EXPECT_EQ(dialog.choice().height, c.height);
    }
}

// The menu command, "Take Photo" and the simulated sky in the window.
TEST(CameraPanel, TakePhotoFromTheMenuShowsTheSimulatedSky)
{
    test::TestProgram t;
    t.program.startUp();
    t.program.settings.showInterfaceDetails = 'n';
    t.program.useSimulator = true;
    auto frame = std::make_unique<TKOR_T53KFrame>(t.program);
    frame->show();
    // The photo is taken in exposure mode 1 for 2 seconds, as set here before the command runs.
    t.program.workspace.ExposureMode = 1;
    t.program.exposure.ExposureUnit = 's';
    t.program.exposure.ExposureValue = 2;
    bool panelSeen = false;
    // runCommand blocks while the modal panel runs its own event loop, so this zero-delay timer
    // fires inside that loop and clicks Take Photo; without it the command would not return.
    QTimer::singleShot(0, [&] {
        QWidget* panel = QApplication::activeModalWidget();
        ASSERT_NE(panel, nullptr);
        panelSeen = panel->windowTitle() == QStringLiteral("KOR_T53K Control Interface");
        // Only when KOR_CAMERA_SCREENSHOT is set are the panel and the main window saved as
        // pictures under that name.
        if (const char* shot = std::getenv("KOR_CAMERA_SCREENSHOT"))
            panel->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral(".panel.png"));
        child<QPushButton>(*panel, QStringLiteral("Take Photo"))->click();
    });
    frame->runCommand(CommandId::CameraInterface);
    EXPECT_TRUE(panelSeen);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("KOR_T53K_USB - Varn Camera Image"));
    EXPECT_EQ(t.program.workspace.ImageWidth, 3900);
    // Saturated stars on the sky: the picture holds the simulated field.
    std::size_t bright = 0;
    for (std::size_t i = 0; i < t.program.workspace.PixelCount; ++i)
        bright += t.program.workspace.CurrentImage[i] > 20000;
    EXPECT_GT(bright, 10u);
    if (const char* shot = std::getenv("KOR_CAMERA_SCREENSHOT"))
        frame->grab().save(QString::fromLocal8Bit(shot));
}

} // namespace
} // namespace kor
