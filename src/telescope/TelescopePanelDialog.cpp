/*
 * Builds the two Qt panels on top of ManualMoves and the goto checks, and opens the panel the
 * drive method asks for. ArrowBar turns a scroll bar's arrow actions into press and end callbacks
 * and puts the slider back to 0 each time, so it serves as a set of buttons. TMTDialog writes its
 * rate and focus choices straight into the program's TelescopeLink and then refreshes every widget
 * from those values, so the link holds the state and the widgets only show it. Each goto runs
 * under a wait cursor that is restored before the refresh. Both panels release any running move in
 * done() before closing.
 */
#include "telescope/TelescopePanelDialog.h"

#include "camera/CameraLink.h"
#include "messages/Messages.h"
#include "program/Program.h"
#include "settings/SettingsFile.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kor {

namespace {

// Room on both sides of the bar's rest position, so that an arrow is never at its end.
constexpr int kArrowRoom = 100;
constexpr int kNumberFieldWidth = 60;

QLineEdit* numberField(const char* text, QWidget* parent)
{
    auto* field = new QLineEdit(QString::fromLatin1(text), parent);
    field->setMaximumWidth(kNumberFieldWidth);
    return field;
}

// The wait cursor while a command waits on the mount.
struct WaitCursor {
    // The override cursor is set on construction and restored on destruction, so it goes back even
    // when a goto returns early after showing a message.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Finished accepts the dialog, which runs done(), so a move still running is stopped before the
// panel goes.
QPushButton* finishedButton(QDialog* dialog)
{
    auto* finished = new QPushButton(QStringLiteral("Finished"), dialog);
    QObject::connect(finished, &QPushButton::clicked, dialog, &QDialog::accept);
    return finished;
}

} // namespace

ArrowBar::ArrowBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent)
{
    setRange(-kArrowRoom, kArrowRoom);
    setValue(0);
    // When actionTriggered is emitted Qt has moved the slider position but not yet the value, so
    // putting the position back to 0 here keeps the bar at rest. Step actions map to -1 (left or
    // up) and +1 (right or down). Drags and moves to either end return without a callback.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        setSliderPosition(0);
        int direction = 0;
        switch (action) {
        case SliderSingleStepSub:
        case SliderPageStepSub: direction = -1; break;
        case SliderSingleStepAdd:
        case SliderPageStepAdd: direction = 1; break;
        default: return;
        }
        // Holding an arrow triggers the action again and again, so onPress is called on each
        // repeat; ManualMoves ignores all but the first.
        if (onPress)
            onPress(direction);
    });
}

void ArrowBar::mouseReleaseEvent(QMouseEvent* event)
{
    QScrollBar::mouseReleaseEvent(event);
    // Back to 0 before onEnd, so the bar is at rest when the next press comes.
    setSliderPosition(0);
    if (onEnd)
        onEnd();
}

void ArrowBar::keyReleaseEvent(QKeyEvent* event)
{
    QScrollBar::keyReleaseEvent(event);
    // A held key gives auto-repeated releases between its repeated presses. Only the real release
    // ends the move; otherwise a held key would stop and restart the mount over and over.
    if (!event->isAutoRepeat() && onEnd)
        onEnd();
}

TMTDialog::TMTDialog(Program& program, QWidget* parent) : QDialog(parent), m_program(program)
{
    setWindowTitle(QString::fromLatin1(kMoveTelescopeTitle));
    auto* layout = new QVBoxLayout(this);

    auto* objects = new QGroupBox(QStringLiteral("Object"), this);
    auto* olayout = new QGridLayout(objects);
    m_messier = numberField("0", objects);
    m_cngc = numberField("0", objects);
    olayout->addWidget(new QLabel(QStringLiteral("Messier Object"), objects), 0, 0);
    olayout->addWidget(m_messier, 0, 1);
    olayout->addWidget(new QLabel(QStringLiteral("CNGC Object"), objects), 1, 0);
    olayout->addWidget(m_cngc, 1, 1);
    auto* gotoObjectButton = new QPushButton(QStringLiteral("GoTo Object"), objects);
    olayout->addWidget(gotoObjectButton, 0, 2, 2, 1);
    connect(gotoObjectButton, &QPushButton::clicked, this, [this] { gotoObject(); });
    layout->addWidget(objects);

    auto* planets = new QGroupBox(QStringLiteral("Planets"), this);
    auto* playout = new QGridLayout(planets);
    for (std::size_t i = 0; i < kPlanets.size(); ++i) {
        const Planet planet = kPlanets[i];
        auto* button = new QPushButton(QString::fromLatin1(planet.name), planets);
        // Two rows of four: index 5 (Saturn) goes to row 1, column 1.
        playout->addWidget(button, int(i / 4), int(i % 4));
        // The planet is captured by value, so each button asks for its own star-list number, for
        // example 904 for Mars.
        connect(button, &QPushButton::clicked, this, [this, planet] { gotoPlanet(planet.number); });
    }
    layout->addWidget(planets);

    auto* coordinates = new QGroupBox(QStringLiteral("Co-ordinates"), this);
    auto* clayout = new QGridLayout(coordinates);
    m_raHours = numberField("0", coordinates);
    m_raMinutes = numberField("0", coordinates);
    m_decDegrees = numberField("0", coordinates);
    m_decMinutes = numberField("0", coordinates);
    clayout->addWidget(new QLabel(QStringLiteral("R.A."), coordinates), 0, 0);
    clayout->addWidget(m_raHours, 0, 1);
    clayout->addWidget(new QLabel(QStringLiteral("hrs"), coordinates), 0, 2);
    clayout->addWidget(m_raMinutes, 0, 3);
    clayout->addWidget(new QLabel(QStringLiteral("mins"), coordinates), 0, 4);
    clayout->addWidget(new QLabel(QStringLiteral("Dec."), coordinates), 1, 0);
    clayout->addWidget(m_decDegrees, 1, 1);
    clayout->addWidget(new QLabel(QStringLiteral("Deg"), coordinates), 1, 2);
    clayout->addWidget(m_decMinutes, 1, 3);
    clayout->addWidget(new QLabel(QStringLiteral("mins"), coordinates), 1, 4);
    auto* gotoButton = new QPushButton(QStringLiteral("Go To "), coordinates);
    clayout->addWidget(gotoButton, 0, 5, 2, 1);
    connect(gotoButton, &QPushButton::clicked, this, [this] { gotoCoordinates(); });
    layout->addWidget(coordinates);

    auto* controls = new QHBoxLayout;
    auto* rates = new QGroupBox(QStringLiteral("Rate"), this);
    auto* rlayout = new QVBoxLayout(rates);
    auto* rateGroup = new QButtonGroup(this);
    const std::pair<const char*, MoveRate> rateChoices[] = {
        {"Slew", MoveRate::Slew}, {"Find", MoveRate::Find}, {"Centre", MoveRate::Centre}, {"Guide", MoveRate::Guide}};
    for (const auto& [name, rate] : rateChoices) {
        auto* radio = new QRadioButton(QString::fromLatin1(name), rates);
        rateGroup->addButton(radio);
        rlayout->addWidget(radio);
        // Indexed by the enum's value, so refresh can check the radio that rateOf names.
        m_rates[std::size_t(rate)] = radio;
        connect(radio, &QRadioButton::clicked, this, [this, rate = rate] {
            // The choice is kept only in the link's command text; refresh then checks the radio
            // from that text.
            m_program.telescope.slewRateCommand = rateCommand(rate);
            refresh();
        });
    }
    controls->addWidget(rates);

    auto* move = new QGroupBox(QStringLiteral("Move"), this);
    auto* mlayout = new QGridLayout(move);
    m_horizontal = new ArrowBar(Qt::Horizontal, move);
    m_vertical = new ArrowBar(Qt::Vertical, move);
    mlayout->addWidget(m_vertical, 0, 1);
    mlayout->addWidget(m_horizontal, 1, 0, 1, 3);
    controls->addWidget(move);

    auto* focus = new QGroupBox(QStringLiteral("Focus"), this);
    auto* flayout = new QGridLayout(focus);
    auto* focusGroup = new QButtonGroup(this);
    m_fast = new QRadioButton(QStringLiteral("Fast"), focus);
    m_slow = new QRadioButton(QStringLiteral("Slow"), focus);
    focusGroup->addButton(m_fast);
    focusGroup->addButton(m_slow);
    flayout->addWidget(m_fast, 0, 0);
    flayout->addWidget(m_slow, 1, 0);
    m_focus = new ArrowBar(Qt::Vertical, focus);
    flayout->addWidget(m_focus, 0, 1, 2, 1);
    for (auto* radio : {m_fast, m_slow})
        connect(radio, &QRadioButton::clicked, this, [this, fast = radio == m_fast] {
            m_program.telescope.focusSpeedCommand = focusSpeedCommand(fast);
            refresh();
        });
    controls->addWidget(focus);
    layout->addLayout(controls);

    // A negative direction is the left or top arrow, so it gives West, North or FocusIn. Each
    // press and each repeat goes to ManualMoves, which runs one move of a kind at a time.
    m_horizontal->onPress = [this](int d) {
        m_moves.press(m_program, d < 0 ? Arrow::West : Arrow::East);
        refresh();
    };
    m_vertical->onPress = [this](int d) {
        m_moves.press(m_program, d < 0 ? Arrow::North : Arrow::South);
        refresh();
    };
    m_focus->onPress = [this](int d) {
        m_moves.press(m_program, d < 0 ? Arrow::FocusIn : Arrow::FocusOut);
        refresh();
    };
    // Both mount bars share one release, because the mount has a single move flag and either bar's
    // end stops the running move.
    for (ArrowBar* bar : {m_horizontal, m_vertical})
        bar->onEnd = [this] {
            m_moves.release(m_program, false);
            refresh();
        };
    m_focus->onEnd = [this] {
        m_moves.release(m_program, true);
        refresh();
    };

    auto* info = new QGroupBox(QStringLiteral("Info from Scope"), this);
    auto* ilayout = new QVBoxLayout(info);
    m_info = new QLineEdit(info);
    m_slew = new QLineEdit(info);
    for (auto* field : {m_info, m_slew}) {
        field->setReadOnly(true);
        ilayout->addWidget(field);
    }
    layout->addWidget(info);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("Help"), this);
    connect(help, &QPushButton::clicked, this,
            [this] { ShowFreeText(m_program.messages, kControlTelescopeCaption, kControlTelescopeHelp); });
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(finishedButton(this));
    layout->addLayout(buttons);

    // Return in a field runs the goto of its own group, never another button's.
    for (auto* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    for (auto* field : {m_messier, m_cngc})
        connect(field, &QLineEdit::returnPressed, this, [this] { gotoObject(); });
    for (auto* field : {m_raHours, m_raMinutes, m_decDegrees, m_decMinutes})
        connect(field, &QLineEdit::returnPressed, this, [this] { gotoCoordinates(); });

    // The panel shows the link's current texts and checks the radios before it is first seen.
    refresh();
}

void TMTDialog::refresh()
{
    const TelescopeLink& scope = m_program.telescope;
    m_info->setText(QString::fromLatin1(scope.scopeInfoText));
    m_slew->setText(QString::fromLatin1(scope.scopeSlewText));
    // rateOf always returns one of the four rates, so the index stays inside m_rates.
    m_rates[std::size_t(rateOf(scope.slewRateCommand))]->setChecked(true);
    (focusIsFast(scope.focusSpeedCommand) ? m_fast : m_slow)->setChecked(true);
    update();
}

void TMTDialog::gotoObject()
{
    {
        // The braces end the wait cursor before refresh runs. Text that does not parse counts as
        // 0: Messier "abc" with CNGC "224" goes to CNGC 224, and two unparsable fields give the
        // out-of-range message.
        WaitCursor wait;
        kor::gotoObject(m_program, typedNumber(m_messier->text().toStdString()).value_or(0),
                        typedNumber(m_cngc->text().toStdString()).value_or(0));
    }
    refresh();
}

void TMTDialog::gotoCoordinates()
{
    {
        WaitCursor wait;
        // The raw field texts are passed on so that a "-0" typed as degrees can still mean south.
        gotoTypedCoordinates(m_program, m_raHours->text().toStdString(), m_raMinutes->text().toStdString(),
                             m_decDegrees->text().toStdString(), m_decMinutes->text().toStdString());
    }
    refresh();
}

void TMTDialog::gotoPlanet(int number)
{
    {
        WaitCursor wait;
        // Planets go straight to star-list kind 's' without a range check, since their numbers
        // come from kPlanets.
        GotoCatalogObject(m_program, 's', number);
    }
    refresh();
}

void TMTDialog::done(int result)
{
    // Both releases are needed because the mount and the focuser have separate flags; a release
    // with nothing running sends nothing.
    m_moves.release(m_program, false);
    m_moves.release(m_program, true);
    QDialog::done(result);
}

// m_moves is built with guideSocket true, so the arrows hold the socket's outputs. The panel has
// no texts to refresh.
TCBDialog::TCBDialog(Program& program, QWidget* parent) : QDialog(parent), m_program(program)
{
    setWindowTitle(QString::fromLatin1(kSocketMoveTitle));
    auto* layout = new QGridLayout(this);
    m_horizontal = new ArrowBar(Qt::Horizontal, this);
    m_vertical = new ArrowBar(Qt::Vertical, this);
    layout->addWidget(m_vertical, 0, 1);
    layout->addWidget(m_horizontal, 1, 0, 1, 3);
    layout->addWidget(finishedButton(this), 2, 2);
    m_horizontal->onPress = [this](int d) { m_moves.press(m_program, d < 0 ? Arrow::West : Arrow::East); };
    m_vertical->onPress = [this](int d) { m_moves.press(m_program, d < 0 ? Arrow::North : Arrow::South); };
    for (ArrowBar* bar : {m_horizontal, m_vertical})
        bar->onEnd = [this] { m_moves.release(m_program, false); };
}

void TCBDialog::done(int result)
{
    m_moves.release(m_program, false);
    QDialog::done(result);
}

QDialog* openTelescopePanel(Program& program, QWidget* parent, bool& settingsChecked, QDialog* open)
{
    // The settings are loaded only on the first opening. If loading fails, the message is shown
    // and the settings as they stand are saved; the caller keeps settingsChecked between openings.
    if (!settingsChecked) {
        if (LoadSettings(program.settings, program.paths, program.messages) != SettingsResult::Ok) {
            ShowMessage(program.messages, kMsgIniLoadFailedGuiding);
            SaveSettings(program.settings, program.paths);
        }
        settingsChecked = true;
    }
    // When no camera is present, one search is made. If the camera is still not found, nothing
    // opens and nullptr is returned, leaving any open panel untouched.
    if (!program.camera.CameraPresent) {
        FindCamera(program);
        if (!program.camera.CameraPresent) {
            ShowMessage(program.messages, kMsgOwnText, "Sorry, Camera not found");
            return nullptr;
        }
    }
    // Runs on every opening, before the drive method is read to choose the panel.
    ConnectTelescope(program);

    // Drive method 'b' gets the socket panel; every other method gets the full panel.
    const bool socket = driveMethod(program) == 'b';
    const bool kindMatches =
        socket ? dynamic_cast<TCBDialog*>(open) != nullptr : dynamic_cast<TMTDialog*>(open) != nullptr;
    if (open && !kindMatches) {
        // Closing runs the panel's done(), which stops its running move. With WA_DeleteOnClose set
        // it may then be deleted, so the caller must keep the returned pointer instead of the old
        // one.
        open->close(); // the drive method changed while it was open
        open = nullptr;
    }
    if (!open) {
        open = socket ? static_cast<QDialog*>(new TCBDialog(program, parent)) : new TMTDialog(program, parent);
        // From here on the panel deletes itself when it closes; the caller only keeps the pointer.
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    // A full panel that stayed open is refreshed so it shows texts that changed while it was open.
    if (auto* panel = dynamic_cast<TMTDialog*>(open))
        panel->refresh();
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

} // namespace kor
