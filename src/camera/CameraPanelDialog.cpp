/*
 * Builds and runs the camera control panel and the sub-frame size dialog. Each control edits the
 * program's exposure, camera, focus, wheel or simulator state directly and then calls
 * RefreshPanel. RefreshPanel redraws every field from that state, talks to the cooler when the
 * camera is present and has one, and takes in the typed exposure value unless m_keepTypedValue
 * says code has just set it. The panel closes through takePhoto, which checks the typed value and
 * accepts, or through Cancel and Go to Autoguider, which reject. The done override stops the focus
 * loop and the temperature monitor however the dialog closes.
 */
#include "camera/CameraPanelDialog.h"

#include "camera/CameraCommands.h"
#include "camera/CameraControls.h"
#include "camera/FilterWheel.h"
#include "files/BitmapFile.h"
#include "files/RawFile.h"
#include "measure/FocusMeasure.h"
#include "messages/Messages.h"
#include "program/Program.h"
#include "shell/NightVision.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kor {

namespace {

// Fields the user cannot type into; RefreshPanel alone writes them, from program state.
QLineEdit* readOnlyField(int width = 80)
{
    auto* field = new QLineEdit;
    field->setReadOnly(true);
    field->setMaximumWidth(width);
    return field;
}

// A read-only field whose whole text is always in view.
QLineEdit* wholeTextField(int width)
{
    QLineEdit* field = readOnlyField(width);
    field->setMinimumWidth(width);
    return field;
}

// A horizontal bar used as a pair of arrows. Its range only places the thumb; the values
// themselves are changed by the program's step functions in each handler.
QScrollBar* arrows(int minimum, int maximum)
{
    auto* bar = new QScrollBar(Qt::Horizontal);
    bar->setRange(minimum, maximum);
    bar->setMinimumWidth(80);
    return bar;
}

// Turns a bar action into a step: +1 for the right arrow, -1 for the left, and 0 for page clicks,
// drags and any other action. The value, count and pause handlers ignore a 0.
int arrowDirection(int action)
{
    if (action == QAbstractSlider::SliderSingleStepAdd)
        return 1;
    if (action == QAbstractSlider::SliderSingleStepSub)
        return -1;
    return 0;
}

QString text(const std::string& s)
{
    return QString::fromStdString(s);
}

// Checks the button with that id. When the group has no such button, for example an exposure unit
// or mode code outside the group, it clears them all instead. Exclusivity is lifted while clearing
// because an exclusive group will not let its checked button be unchecked.
void setChecked(QButtonGroup* group, int id)
{
    QAbstractButton* button = group->button(id);
    if (button) {
        button->setChecked(true);
        return;
    }
    // No button of that id: none is shown checked.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

} // namespace

TCameraPanelDialog::TCameraPanelDialog(Program& program, QWidget* parent) : QDialog(parent), m_program(program)
{
    setWindowTitle(QStringLiteral("KOR_T53K Control Interface"));
    ExposureState& e = program.exposure;
    // The unit's maximum bounds the value bar and the typed value that takePhoto accepts in short
    // units; chooseUnit and exposureChanged set it again later.
    m_exposureMax = unitRange(e.ExposureUnit).maximum;

    // Three columns over one row of closing buttons, so that the panel fits a
    // laptop screen of 768 pixels with "Take Photo" in view.
    auto* left = new QVBoxLayout;
    auto* middle = new QVBoxLayout;
    auto* right = new QVBoxLayout;

    // Exposure range and value.
    auto* rangeBox = new QGroupBox(QStringLiteral("Exposure Range"));
    auto* rangeLayout = new QVBoxLayout(rangeBox);
    m_units = new QButtonGroup(this);
    // Each unit button's id is its unit letter, so idClicked hands chooseUnit the letter and
    // RefreshPanel can check the button straight from ExposureUnit.
    const std::pair<const char*, char> units[] = {
        {"Thousandths", 'q'}, {"Hundredth's", 'h'}, {"Tenth's", 't'}, {"Seconds", 's'}, {"Minutes", 'm'}};
    for (const auto& [caption, unit] : units) {
        auto* radio = new QRadioButton(QString::fromLatin1(caption));
        m_units->addButton(radio, unit);
        rangeLayout->addWidget(radio);
    }
    connect(m_units, &QButtonGroup::idClicked, this, [this](int id) { chooseUnit(char(id)); });
    rangeLayout->addSpacing(12);
    rangeLayout->addWidget(new QLabel(QStringLiteral("Exposure Value")));
    m_value = new QLineEdit;
    m_value->setMaximumWidth(80);
    m_valueBar = arrows(0, m_exposureMax);
    rangeLayout->addWidget(m_value);
    rangeLayout->addWidget(m_valueBar);
    rangeLayout->addStretch(); // keeps the controls together at the top of the tall box
    // Only the arrow actions step the value; a drag or page click on this bar changes nothing.
    connect(m_valueBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (const int direction = arrowDirection(action))
            stepValue(direction);
    });
    left->addWidget(rangeBox);

    // Series.
    auto* seriesBox = new QGroupBox(QStringLiteral("Exposures"));
    auto* series = new QGridLayout(seriesBox);
    m_count = readOnlyField(50);
    m_countBar = arrows(0, 99);
    series->addWidget(new QLabel(QStringLiteral("No of Exposures")), 0, 0);
    series->addWidget(m_count, 0, 1);
    series->addWidget(m_countBar, 0, 2);
    connect(m_countBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (const int direction = arrowDirection(action)) {
            // The bar's own position is ignored: the count is stepped from the stored count, and
            // the refresh puts the thumb on the result.
            m_program.exposure.ExposureCount = stepExposureCount(m_program.exposure.ExposureCount, direction);
            RefreshPanel();
        }
    });
    m_pause = readOnlyField(50);
    m_pauseBar = arrows(0, 20);
    series->addWidget(new QLabel(QStringLiteral("Delay between exposures")), 1, 0);
    series->addWidget(m_pause, 1, 1);
    series->addWidget(m_pauseBar, 1, 2);
    connect(m_pauseBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        if (const int direction = arrowDirection(action)) {
            m_program.exposure.PauseBetween = stepPause(m_program.exposure.PauseBetween, direction);
            RefreshPanel();
        }
    });
    m_pauseUnits = new QButtonGroup(this);
    auto* pauseSeconds = new QRadioButton(QStringLiteral("Seconds"));
    auto* pauseMinutes = new QRadioButton(QStringLiteral("Minutes"));
    m_pauseUnits->addButton(pauseSeconds, 0);
    m_pauseUnits->addButton(pauseMinutes, 1);
    series->addWidget(pauseSeconds, 2, 1);
    series->addWidget(pauseMinutes, 2, 2);
    connect(m_pauseUnits, &QButtonGroup::idClicked, this, [this](int id) {
        // Button id 1 is Minutes, so any other id counts as seconds.
        m_program.exposure.PauseInMinutes = id == 1;
        RefreshPanel();
    });
    // Each box flips its ExposureState flag through a member pointer rather than reading its own
    // checked state. RefreshPanel then sets the box from the flag, so box and flag cannot drift
    // apart.
    auto toggle = [this](const char* caption, bool ExposureState::*flag) {
        auto* box = new QCheckBox(QString::fromLatin1(caption));
        connect(box, &QCheckBox::clicked, this, [this, flag] {
            m_program.exposure.*flag = !(m_program.exposure.*flag);
            RefreshPanel();
        });
        return box;
    };
    m_continuous = toggle("Continuous Mode", &ExposureState::ContinuousMode);
    m_average = toggle("Average Multiple Exposures", &ExposureState::AverageExposures);
    m_alternativeSlew = toggle("Alternative Slew Method", &ExposureState::AlternativeSlew);
    m_delay = toggle("Delay before exposure", &ExposureState::DelayBeforeExposure);
    series->addWidget(m_continuous, 3, 0);
    series->addWidget(m_average, 4, 0);
    series->addWidget(m_alternativeSlew, 5, 0);
    series->addWidget(m_delay, 6, 0);
    middle->addWidget(seriesBox);

    // Saving and calibration.
    auto* saveBox = new QGroupBox(QStringLiteral("Saving and Calibration"));
    auto* save = new QGridLayout(saveBox);
    m_autoSave = toggle("Auto Save Image", &ExposureState::AutoSave);
    m_lastFile = readOnlyField(70);
    m_subDir = readOnlyField(260);
    save->addWidget(m_autoSave, 0, 0);
    save->addWidget(new QLabel(QStringLiteral("Last file no.")), 0, 1);
    save->addWidget(m_lastFile, 0, 2);
    save->addWidget(new QLabel(QStringLiteral("Sub-Dir")), 1, 0);
    save->addWidget(m_subDir, 1, 1, 1, 2);
    m_autoDark = toggle("Auto-Remove Dark Frame", &ExposureState::AutoDark);
    m_darkName = readOnlyField(260);
    m_autoFlat = toggle("Auto-Apply Flatfield", &ExposureState::AutoFlat);
    m_flatName = readOnlyField(260);
    m_autoProcess = toggle("Apply Auto-Processing", &ExposureState::AutoProcess);
    save->addWidget(m_autoDark, 2, 0);
    save->addWidget(m_darkName, 2, 1, 1, 2);
    save->addWidget(m_autoFlat, 3, 0);
    save->addWidget(m_flatName, 3, 1, 1, 2);
    save->addWidget(m_autoProcess, 4, 0);
    middle->addWidget(saveBox);

    // Exposure mode.
    auto* modeBox = new QGroupBox(QStringLiteral("Exposure Mode"));
    auto* modeLayout = new QVBoxLayout(modeBox);
    m_modes = new QButtonGroup(this);
    const char* modes[] = {"High Resolution (Colour)", "Binned 2x2 (Colour)", "Binned 2x2 (Mono)", "Binned 4x4 (Mono)"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(modes[i]));
        // Mode buttons take ids 1 to 4, the values RefreshPanel looks up from the workspace's
        // ExposureMode.
        m_modes->addButton(radio, i + 1);
        modeLayout->addWidget(radio);
    }
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        chooseExposureMode(m_program, id);
        RefreshPanel();
    });
    left->addWidget(modeBox);

    // Cooler.
    auto* coolerBox = new QGroupBox(QStringLiteral("Camera Temperature"));
    m_coolerBox = coolerBox;
    auto* cooler = new QGridLayout(coolerBox);
    m_actual = readOnlyField(50);
    m_setPoint = readOnlyField(50);
    m_setPointBar = arrows(-40, 35);
    // Page clicks do not move by this step: the handler below turns them into jumps to -40 or 35.
    m_setPointBar->setPageStep(1);
    cooler->addWidget(new QLabel(QStringLiteral("Actual")), 0, 0);
    cooler->addWidget(m_actual, 0, 1);
    cooler->addWidget(new QLabel(QStringLiteral("Set")), 1, 0);
    cooler->addWidget(m_setPoint, 1, 1);
    cooler->addWidget(m_setPointBar, 1, 2);
    connect(m_setPointBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // With forced maximum cooling the set point is fixed, and any bar action is undone by
        // putting the thumb back on the stored value.
        if (isSet(m_program.settings.forceMaximumCooling)) {
            m_setPointBar->setSliderPosition(m_program.camera.CoolerSetPoint);
            return;
        }
        CameraLink& camera = m_program.camera;
        switch (action) {
        case QAbstractSlider::SliderPageStepSub: camera.CoolerSetPoint = -40; break;
        case QAbstractSlider::SliderPageStepAdd: camera.CoolerSetPoint = 35; break;
        // A drag takes the thumb's position as the new set point.
        case QAbstractSlider::SliderMove: camera.CoolerSetPoint = std::int16_t(m_setPointBar->sliderPosition()); break;
        // Arrow clicks go through stepSetPoint; any other action passes it a direction of 0.
        default: camera.CoolerSetPoint = stepSetPoint(m_program, arrowDirection(action)); break;
        }
        // The thumb is set from the stored value, so it shows any limit stepSetPoint applied.
        m_setPointBar->setSliderPosition(camera.CoolerSetPoint);
        RefreshPanel();
    });
    m_coolingText = readOnlyField(140);
    cooler->addWidget(m_coolingText, 2, 0, 1, 3);
    m_monitor = new QPushButton(QStringLiteral("Monitor"));
    // Acted on at the press: the press that stops a running monitor is a stop
    // request of its own, and its release must not start the monitor again.
    connect(m_monitor, &QPushButton::pressed, this, [this] { m_temperatureMonitor.press(); });
    m_coolingOn = new QCheckBox(QStringLiteral("Cooling On"));
    connect(m_coolingOn, &QCheckBox::clicked, this, [this] {
        toggleCoolingOn(m_program);
        RefreshPanel();
    });
    cooler->addWidget(m_monitor, 3, 0);
    cooler->addWidget(m_coolingOn, 3, 1, 1, 2);
    middle->addWidget(coolerBox);

    // Focus mode.
    auto* focusBox = new QGroupBox(QStringLiteral("Focus Mode"));
    auto* focus = new QGridLayout(focusBox);
    auto* start = new QPushButton(QStringLiteral("Start"));
    auto* stop = new QPushButton(QStringLiteral("Stop"));
    connect(start, &QPushButton::clicked, this, [this] {
        RefreshPanel(); // the exposure typed counts
        RunFocusLoop(m_program, *this);
    });
    connect(stop, &QPushButton::clicked, this, [this] { StopFocusLoop(m_program); });
    m_maxValue = readOnlyField(70);
    m_fwhm = readOnlyField(70);
    m_stretchBar = new QScrollBar(Qt::Vertical);
    m_stretchBar->setRange(FocusState::kMinStretch, FocusState::kMaxStretch);
    m_stretchText = readOnlyField(40);
    connect(m_stretchBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // Edited in place through a reference, so each branch below changes the stored stretch
        // itself.
        int& stretch = m_program.exposure.focus.FocusStretch;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: stretch -= 1; break;
        case QAbstractSlider::SliderSingleStepAdd: stretch += 1; break;
        case QAbstractSlider::SliderPageStepSub: stretch = FocusState::kMinStretch; break;
        case QAbstractSlider::SliderPageStepAdd: stretch = FocusState::kMaxStretch; break;
        case QAbstractSlider::SliderMove: stretch = m_stretchBar->sliderPosition(); break;
        default: break;
        }
        // Clamped because single steps can run past the ends; for example, a step up at
        // kMaxStretch would give kMaxStretch + 1.
        stretch = std::clamp(stretch, FocusState::kMinStretch, FocusState::kMaxStretch);
        m_stretchBar->setSliderPosition(stretch);
        RefreshPanel();
    });
    auto focusToggle = [this](const char* caption, bool FocusState::*flag) {
        auto* box = new QCheckBox(QString::fromLatin1(caption));
        connect(box, &QCheckBox::clicked, this, [this, flag] {
            m_program.exposure.focus.*flag = !(m_program.exposure.focus.*flag);
            RefreshPanel();
        });
        return box;
    };
    m_autoChange = focusToggle("Autochange Exposure", &FocusState::AutoChangeExposure);
    m_binFocus = focusToggle("Bin Focus Frame", &FocusState::BinFocusFrame);
    m_focusWindow = new QLabel;
    // A fixed square of kFocusSide pixels on each side, so a picture of another size does not
    // resize the panel.
    m_focusWindow->setFixedSize(kFocusSide, kFocusSide);
    m_focusWindow->setToolTip(QStringLiteral("Focus Window"));
    focus->addWidget(start, 0, 0);
    focus->addWidget(stop, 0, 1);
    focus->addWidget(new QLabel(QStringLiteral("Max Value")), 1, 0);
    focus->addWidget(m_maxValue, 1, 1);
    focus->addWidget(new QLabel(QStringLiteral("FWHM")), 2, 0);
    focus->addWidget(m_fwhm, 2, 1);
    focus->addWidget(new QLabel(QStringLiteral("Stretch")), 3, 0);
    focus->addWidget(m_stretchText, 3, 1);
    focus->addWidget(m_stretchBar, 0, 2, 5, 1);
    focus->addWidget(m_autoChange, 4, 0, 1, 2);
    focus->addWidget(m_binFocus, 5, 0, 1, 2);
    focus->addWidget(m_focusWindow, 6, 0, 1, 3, Qt::AlignCenter);
    right->addWidget(focusBox);

    // Status.
    auto* statusBox = new QGroupBox(QStringLiteral("Camera"));
    auto* status = new QGridLayout(statusBox);
    m_firmware = readOnlyField(60);
    m_modeText = wholeTextField(160);
    m_guiderStatus = wholeTextField(200);
    status->addWidget(new QLabel(QStringLiteral("Camera Firmware Version")), 0, 0);
    status->addWidget(m_firmware, 0, 1);
    status->addWidget(new QLabel(QStringLiteral("Camera Mode")), 1, 0);
    status->addWidget(m_modeText, 1, 1);
    status->addWidget(new QLabel(QStringLiteral("AutoGuider Status")), 2, 0);
    status->addWidget(m_guiderStatus, 2, 1);
    // The simulated camera's cover, for taking dark frames without hardware;
    // there only when the simulator stands in for the camera.
    m_simCovered = new QCheckBox(QStringLiteral("Simulated camera covered"));
    m_simCovered->setVisible(program.useSimulator);
    connect(m_simCovered, &QCheckBox::clicked, this, [this](bool on) {
        m_program.simCovered = on;
        RefreshPanel();
    });
    status->addWidget(m_simCovered, 3, 0, 1, 2);
    right->addWidget(statusBox);

    // Filter wheel.
    auto* wheelBox = new QGroupBox(QStringLiteral("Filter Wheel"));
    auto* wheel = new QHBoxLayout(wheelBox);
    m_wheelPosition = readOnlyField(40);
    m_filterName = wholeTextField(100);
    const std::pair<const char*, void (*)(Program&)> wheelButtons[] = {
        {"First", wheelFirst}, {"Next", wheelNext}, {"Prev", wheelPrev}};
    for (const auto& [caption, step] : wheelButtons) {
        auto* button = new QPushButton(QString::fromLatin1(caption));
        // The init-capture copies each button's step function into its own handler.
        connect(button, &QPushButton::clicked, this, [this, step = step] {
            step(m_program);
            RefreshPanel();
        });
        wheel->addWidget(button);
    }
    wheel->addWidget(m_wheelPosition);
    wheel->addWidget(m_filterName);
    right->addWidget(wheelBox);

    // Closing buttons.
    auto* buttons = new QHBoxLayout;
    auto* take = new QPushButton(QStringLiteral("Take Photo"));
    take->setDefault(true);
    auto* autoguide = new QPushButton(QStringLiteral("Autoguide Photo"));
    auto* goGuider = new QPushButton(QStringLiteral("Go to Autoguider"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* help = new QPushButton(QStringLiteral("Help"));
    for (QPushButton* b : {take, autoguide, goGuider, cancel, help})
        buttons->addWidget(b);
    auto* columns = new QHBoxLayout;
    // A stretch at the foot of each column keeps its boxes at the top when the columns differ in
    // height.
    for (QVBoxLayout* column : {left, middle, right}) {
        column->addStretch();
        columns->addLayout(column);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    connect(take, &QPushButton::clicked, this, [this] { takePhoto(false); });
    // The guider camera is not ready for guided exposures until it has been started.
    connect(autoguide, &QPushButton::clicked, this, [this] { takePhoto(false); });
    connect(goGuider, &QPushButton::clicked, this, [this] {
        // A telescope type of 'n' blocks the autoguider: the message is shown and the panel stays
        // open.
        if (m_program.settings.telescopeType == 'n') {
            ShowMessage(m_program.messages, kMsgOwnText,
                        "Please select a telescope drive method before using autoguider");
            return;
        }
        m_autoguiderRequested = true;
        // Leaving for the autoguider closes as Cancelled, so no exposure is taken; the flag tells
        // the caller to run the autoguider command.
        m_result = PanelResult::Cancelled;
        reject();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_result = PanelResult::Cancelled;
        reject();
    });
    connect(help, &QPushButton::clicked, this,
            [this] { ShowFreeText(m_program.messages, kCameraPanelHelpTitle, kCameraPanelHelpText); });

    // Opening: no focus loop runs; the value and set point as the program holds them.
    StopFocusLoop(program);
    m_valueBar->setRange(0, m_exposureMax);
    m_valueBar->setValue(e.ExposureValue);
    m_value->setText(QString::number(e.ExposureValue));
    // The first refresh keeps ExposureValue as the program holds it rather than parsing the field.
    m_keepTypedValue = true;
    RefreshPanel();
}

TCameraPanelDialog::~TCameraPanelDialog()
{
    // Restores the override cursor only if this panel set one; showWaitCursor's flag keeps each
    // set paired with one restore.
    showWaitCursor(false);
}

bool TCameraPanelDialog::RefreshPanel()
{
    Program& p = m_program;
    ExposureState& e = p.exposure;
    CameraLink& camera = p.camera;
    // While ranges and values are set from state, the blockers keep those calls from emitting the
    // bars' signals.
    const QSignalBlocker blockValue(m_valueBar), blockCount(m_countBar), blockPause(m_pauseBar),
        blockSetPoint(m_setPointBar), blockStretch(m_stretchBar);

    showFocusPicture();

    bool answered = true;
    // The cooler is spoken to on every refresh, so each control click also sends the set point and
    // reads the temperature. Without a present camera or with firmware that has no cooler control,
    // nothing is sent, the shown readings stay as they were, and the result stays true.
    if (camera.CoolerAvailable && camera.CameraPresent) {
        answered = CoolerExchange(p);
        m_actual->setText(QString::asprintf("%2d", camera.SensorTemperature));
        m_setPoint->setText(QString::asprintf("%2d", camera.CoolerSetPoint));
        m_setPointBar->setRange(-40, 35);
        m_setPointBar->setValue(camera.CoolerSetPoint);
    }
    // Firmware without cooler control: every cooler control is greyed.
    m_coolerBox->setEnabled(camera.CoolerAvailable);
    m_coolingOn->setChecked(camera.CoolingOn);
    m_coolingText->setText(text(coolingText(p)));
    m_modeText->setText(text(cameraModeText(p)));
    m_guiderStatus->setText(text(autoguiderStatusText(p.guider.guiderStarted, p.guider.guidingActive)));

    // The typed text is taken only when it parses as 1 to 32767, the range of the int16 value. For
    // example, "0", "abc" or "40000" leave ExposureValue unchanged, and the stored value is then
    // written back over the text.
    if (!m_keepTypedValue) {
        bool ok = false;
        const int typed = m_value->text().trimmed().toInt(&ok);
        if (ok && typed > 0 && typed <= 32767)
            e.ExposureValue = std::int16_t(typed);
    }
    // The keep flag holds for one refresh only.
    m_keepTypedValue = false;
    m_valueBar->setRange(0, m_exposureMax);
    m_valueBar->setValue(e.ExposureValue);
    m_value->setText(QString::number(e.ExposureValue));
    m_countBar->setRange(0, 99);
    m_countBar->setValue(e.ExposureCount);
    m_count->setText(QString::number(e.ExposureCount));
    m_pauseBar->setRange(0, 20);
    m_pauseBar->setValue(e.PauseBetween);
    m_pause->setText(QString::number(e.PauseBetween));

    // Units are looked up by letter, modes by code, and the pause unit by 1 for minutes, 0 for
    // seconds.
    setChecked(m_units, e.ExposureUnit);
    setChecked(m_modes, p.workspace.ExposureMode);
    setChecked(m_pauseUnits, e.PauseInMinutes ? 1 : 0);
    m_continuous->setChecked(e.ContinuousMode);
    m_average->setChecked(e.AverageExposures);
    m_alternativeSlew->setChecked(e.AlternativeSlew);
    m_delay->setChecked(e.DelayBeforeExposure);
    m_autoSave->setChecked(e.AutoSave);
    m_autoDark->setChecked(e.AutoDark);
    m_autoFlat->setChecked(e.AutoFlat);
    m_autoProcess->setChecked(e.AutoProcess);
    m_lastFile->setText(QString::number(autosaveCount(p)));
    m_subDir->setText(QString::fromStdString(autosaveDirectory(p).string()));
    m_darkName->setText(QString::fromStdString(p.files.DarkFramePath));
    m_flatName->setText(QString::fromStdString(p.files.FlatFieldPath));
    m_firmware->setText(text(firmwareText(p)));
    m_wheelPosition->setText(QString::number(p.wheel.WheelPosition));
    m_filterName->setText(text(currentFilterName(p)));
    m_simCovered->setChecked(p.simCovered);
    const FocusState& f = e.focus;
    m_stretchBar->setValue(f.FocusStretch);
    m_stretchText->setText(QString::number(f.FocusStretch));
    m_autoChange->setChecked(f.AutoChangeExposure);
    m_binFocus->setChecked(f.BinFocusFrame);
    m_maxValue->setText(QString::number(p.measure.FocusMaxValue));
    m_fwhm->setText(QString::number(p.measure.FocusFwhm));
    // False only when the cooler exchange was attempted and failed.
    return answered;
}

void TCameraPanelDialog::done(int result)
{
    // Runs on accept, reject and close alike, so neither the monitor nor the focus loop goes on
    // after the panel.
    m_temperatureMonitor.panelClosed();
    StopFocusLoop(m_program);
    QDialog::done(result);
}

void TCameraPanelDialog::setMonitorCaption(const char* caption)
{
    m_monitor->setText(QString::fromLatin1(caption));
}

void TCameraPanelDialog::invalidatePanel()
{
    showFocusPicture();
    update();
}

void TCameraPanelDialog::exposureChanged()
{
    // The loop's exposure is shown, not read back from what was typed.
    m_exposureMax = unitRange(m_program.exposure.ExposureUnit).maximum;
    // Otherwise the next refresh would read the old typed number back over the value the loop set.
    m_keepTypedValue = true;
}

void TCameraPanelDialog::showFocusPicture()
{
    // When no bitmap can be read, the picture already shown stays.
    const auto picture = readBitmapFile(m_program.paths.smallFrameBitmap());
    if (!picture)
        return;
    // The pixmap may keep the image's pixels without copying them: they are
    // copied out of the decoded bitmap, which goes at the end of this call.
    QImage image = QImage(reinterpret_cast<const uchar*>(picture->rgb32.data()), picture->width, picture->height,
                          picture->width * 4, QImage::Format_RGB32)
                       .copy();
    if (nightVisionOn())
        toNightImage(image);
    m_focusWindow->setPixmap(QPixmap::fromImage(image));
}

void TCameraPanelDialog::showWaitCursor(bool on)
{
    // Qt's override cursors stack, so the flag lets this panel set at most one and restore only
    // the one it set.
    if (on == m_waitCursorShown)
        return;
    m_waitCursorShown = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TCameraPanelDialog::chooseUnit(char unit)
{
    // A new unit resets the value to that unit's start and bounds the bar by its maximum.
    const UnitRange range = unitRange(unit);
    m_program.exposure.ExposureUnit = range.unit;
    m_program.exposure.ExposureValue = range.startValue;
    m_exposureMax = range.maximum;
    // Keeps the number typed in the old unit from being read back as a value in the new unit.
    m_keepTypedValue = true;
    RefreshPanel();
}

void TCameraPanelDialog::stepValue(int direction)
{
    bool ok = false;
    const int typed = m_value->text().trimmed().toInt(&ok);
    // Steps from the typed number when it is valid, so the arrows continue from a value typed but
    // not yet taken in by a refresh; otherwise they step from the stored value.
    const std::int16_t from =
        ok && typed > 0 && typed <= 32767 ? std::int16_t(typed) : m_program.exposure.ExposureValue;
    m_program.exposure.ExposureValue = stepExposureValue(from, direction, m_exposureMax);
    m_valueBar->setSliderPosition(m_program.exposure.ExposureValue);
    m_keepTypedValue = true;
    RefreshPanel();
}

void TCameraPanelDialog::takePhoto(bool autoguided)
{
    bool ok = false;
    const int typed = m_value->text().trimmed().toInt(&ok);
    // For example, an empty field, "-5" or "40000" keeps the panel open with this message, and
    // nothing is stored.
    if (!ok || typed <= 0 || typed > 32767) {
        // Nothing to expose: the panel stays open for another value.
        ShowMessage(m_program.messages, kMsgOwnText, "Please type an exposure value from 1 to 32767");
        return;
    }
    // A long exposure in a short unit could not be stopped: keep them to the unit's range.
    if (isShortUnit(m_program.exposure.ExposureUnit) && typed > m_exposureMax) {
        const std::string text = "An exposure in this range cannot be stopped once it has started: type at most " +
                                 std::to_string(m_exposureMax) + ", or choose Seconds for a longer exposure";
        ShowMessage(m_program.messages, kMsgOwnText, text);
        return;
    }
    // Only a value that passed both checks is stored; the focus loop stops before the panel is
    // accepted.
    m_program.exposure.ExposureValue = std::int16_t(typed);
    StopFocusLoop(m_program);
    // The caller reads this result to decide whether an exposure follows and of which kind.
    m_result = autoguided ? PanelResult::AutoguidePhoto : PanelResult::TakePhoto;
    accept();
}

TSubFrameDialog::TSubFrameDialog(Program& program, int code, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Sub-Frame Selection"));
    // Codes other than 2 and 3 are passed to chooseSubFrame as 4, the quarter frame.
    m_choice = chooseSubFrame(program, code == 2 || code == 3 ? code : 4);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    const char* captions[] = {"1/2 Frame (1516x1008)", "1/3 Frame (1011x672)", "1/4 Frame (758x504)"};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(captions[i]));
        // Button ids 2, 3 and 4 are the size codes of the half, third and quarter frame.
        group->addButton(radio, i + 2);
        layout->addWidget(radio);
    }
    // Checks the button whose id is the choice's code.
    group->button(m_choice.code)->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this,
            [this, &program](int id) { m_choice = chooseSubFrame(program, id); });
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* help = new QPushButton(QStringLiteral("Help"));
    buttons->addWidget(ok);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(help, &QPushButton::clicked, this, [&program] {
        ShowFreeText(program.messages, "KOR_T53K_USB - Set Sub-Frame Size",
                     "Select the size of high resolution sub-frame you want");
    });
}

} // namespace kor
