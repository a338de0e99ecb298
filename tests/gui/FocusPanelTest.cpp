/*
 * Drives the camera panel's focusing controls on the simulated camera. The rig sets an exposure in
 * hundredths and places the focus frame, and atDrain hooks an action onto the event-drain counter
 * so that a button is pressed at a chosen point of the loop Start runs. Each test then reads the
 * measure and exposure state, the panel's fields and the beep count after Start returns.
 */
#include "camera/CameraPanelDialog.h"
#include "camera/Exposure.h"
#include "support/SimulatedCamera.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>

namespace kor {
namespace {

// Finds a control of type T by visible text; a miss is a non-fatal failure and yields nullptr.
template <class T> T* focusChild(QWidget& w, const QString& text)
{
    for (T* c : w.findChildren<T*>())
        if (c->text() == text)
            return c;
    ADD_FAILURE() << "no control " << text.toStdString();
    return nullptr;
}

// The panel on the simulated camera, its focus frame around the sky's bright star.
struct FocusPanelRig : test::SimulatedCamera {
    FocusPanelRig()
    {
        std::filesystem::create_directories(program().paths.root());
        // Start runs the loop in this unit, whereas minutes, tested below, make it do nothing.
        program().exposure.ExposureUnit = 'h';
        program().exposure.ExposureValue = 5;
        program().exposure.focusCentreX = 2536;
        program().exposure.focusCentreY = 1736;
    }
    // Runs `action` at the loop's drain number `drain` (the loop drains once
    // as it starts and three times for each unbinned frame).
    void atDrain(std::size_t drain, std::function<void()> action)
    {
        // The callback acts only when the drain count equals drain.
        t.events.onDrain([drain, action = std::move(action)](std::size_t n) {
            if (n == drain)
                action();
        });
    }
};

TEST(FocusPanel, StartShowsFramesUntilStop)
{
    FocusPanelRig r;
    TCameraPanelDialog panel(r.program());
    // There is no picture until a frame has been shown.
    EXPECT_TRUE(panel.focusWindow()->pixmap().isNull());
    // "Stop" pressed as the third frame begins: two frames shown.
    r.atDrain(8, [&] { focusChild<QPushButton>(panel, QStringLiteral("Stop"))->click(); });
    focusChild<QPushButton>(panel, QStringLiteral("Start"))->click();

    EXPECT_EQ(r.t.messages.beeps, 2);
    const MeasureState& m = r.program().measure;
    // The star lifts the maximum above 5000, and the panel's fields show the same numbers as the
    // measure state.
    EXPECT_GT(m.FocusMaxValue, 5000);
    EXPECT_EQ(panel.maxValueField()->text(), QString::number(m.FocusMaxValue));
    EXPECT_EQ(panel.fwhmField()->text(), QString::number(m.FocusFwhm));
    // The picture shows the star where it is in the frame, on a dark sky.
    const QImage picture = panel.focusWindow()->pixmap().toImage();
    // The focus window is 128 pixels square, with the star at its centre.
    ASSERT_EQ(picture.size(), QSize(128, 128));
    EXPECT_GT(qGray(picture.pixel(64, 64)), 200);
    EXPECT_LT(qGray(picture.pixel(5, 5)), 50);
    EXPECT_FALSE(r.program().exposure.focus.running);
    EXPECT_TRUE(r.t.messages.messages.empty());
}

TEST(FocusPanel, TakePhotoDuringFocusingEndsTheLoopAndClosesThePanel)
{
    FocusPanelRig r;
    TCameraPanelDialog panel(r.program());
    // Drain 5 begins the second frame, before that frame's beep.
    r.atDrain(5, [&] { focusChild<QPushButton>(panel, QStringLiteral("Take Photo"))->click(); });
    focusChild<QPushButton>(panel, QStringLiteral("Start"))->click();
    // Take Photo closes the panel with its result set.
    EXPECT_EQ(panel.panelResult(), PanelResult::TakePhoto);
    EXPECT_EQ(r.t.messages.beeps, 1); // one frame, then stopped before the next beep
    EXPECT_FALSE(r.program().exposure.focus.running);
}

TEST(FocusPanel, StartDoesNothingInMinutes)
{
    FocusPanelRig r;
    TCameraPanelDialog panel(r.program());
    focusChild<QRadioButton>(panel, QStringLiteral("Minutes"))->click();
    focusChild<QPushButton>(panel, QStringLiteral("Start"))->click();
    // Zero drains means the loop never started, and the focus state is not marked used.
    EXPECT_EQ(r.t.events.drains(), 0u);
    EXPECT_FALSE(r.program().exposure.focus.FocusUsed);
}

TEST(FocusPanel, AutochangedExposureIsShownNotTheTypedOne)
{
    FocusPanelRig r;
    Program& p = r.program();
    // Starts in a unit the autochange replaces; the run ends in tenths.
    p.exposure.ExposureUnit = 'q';
    TCameraPanelDialog panel(p);
    focusChild<QCheckBox>(panel, QStringLiteral("Autochange Exposure"))->click();
    EXPECT_TRUE(p.exposure.focus.AutoChangeExposure);
    // Six frames: 5 ms doubles to 10, 20, 40, 80 and 160 ms (kept as tenths:
    // 100 ms), then 200 ms.
    r.atDrain(20, [&] { focusChild<QPushButton>(panel, QStringLiteral("Stop"))->click(); });
    focusChild<QPushButton>(panel, QStringLiteral("Start"))->click();
    // 200 ms is kept as 2 tenths, and both the value field and the Tenth's button follow it.
    EXPECT_EQ(p.exposure.ExposureUnit, 't');
    EXPECT_EQ(p.exposure.ExposureValue, 2);
    EXPECT_EQ(panel.exposureValueField()->text(), QStringLiteral("2"));
    EXPECT_TRUE(focusChild<QRadioButton>(panel, QStringLiteral("Tenth's"))->isChecked());
}

TEST(FocusPanel, StretchBarAndChecks)
{
    FocusPanelRig r;
    Program& p = r.program();
    TCameraPanelDialog panel(p);
    QScrollBar* bar = panel.focusStretchBar();
    // The stretch starts at 14.
    EXPECT_EQ(panel.focusStretchField()->text(), QStringLiteral("14"));
    // Each action and the stretch after it. A single step moves by 1, and a page up from 14
    // reaches 50, where a further step stays, so 50 is the top. A page down from 50 reaches 1,
    // where a step down stays.
    const std::pair<QAbstractSlider::SliderAction, int> steps[] = {
        {QAbstractSlider::SliderSingleStepAdd, 15}, {QAbstractSlider::SliderSingleStepSub, 14},
        {QAbstractSlider::SliderPageStepAdd, 50},   {QAbstractSlider::SliderSingleStepAdd, 50},
        {QAbstractSlider::SliderPageStepSub, 1},    {QAbstractSlider::SliderSingleStepSub, 1},
    };
    for (const auto& [action, stretch] : steps) {
        bar->triggerAction(action);
        EXPECT_EQ(p.exposure.focus.FocusStretch, stretch);
        EXPECT_EQ(panel.focusStretchField()->text(), QString::number(stretch));
    }
    // Each click flips the bin flag in the exposure state directly.
    focusChild<QCheckBox>(panel, QStringLiteral("Bin Focus Frame"))->click();
    EXPECT_TRUE(p.exposure.focus.BinFocusFrame);
    focusChild<QCheckBox>(panel, QStringLiteral("Bin Focus Frame"))->click();
    EXPECT_FALSE(p.exposure.focus.BinFocusFrame);
}

} // namespace
} // namespace kor
