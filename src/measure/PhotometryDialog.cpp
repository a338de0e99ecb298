/*
 * Builds the modeless photometry window. It has radios that choose the target and the mask,
 * read-only fields for the three measurements, the cursor and the magnitude difference, and
 * Finished and Help buttons. The constructor installs click and pointer-move hooks in
 * program.measure; each hook updates the shared PhotometryState and calls refresh, which reads
 * everything back through photometryReadout. finish removes the hooks and ends photometry once,
 * whether the window closes first or is deleted first.
 */
#include "measure/PhotometryDialog.h"

#include "messages/Messages.h"
#include "program/Program.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kor {

namespace {

constexpr const char* kHelpTitle = "KOR_T53K_USB - Control Photometry";
constexpr const char* kHelpText = "Select the value you wish to record when you next press the left mouse button";

QLineEdit* readOut(const char* name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFixedWidth(70);
    return field;
}

QString number(int value)
{
    return QString::number(value);
}

} // namespace

TPHDialog::TPHDialog(Program& program, PhotometryState& state, std::function<void()> finished, QWidget* parent)
    : QDialog(parent), m_program(program), m_state(state), m_finished(std::move(finished))
{
    // Closing deletes the dialog, so the destructor runs after closeEvent and finds finish already
    // done.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle("PHOTOMETRY");

    auto* targetBox = new QGroupBox("Record", this);
    auto* targetLayout = new QVBoxLayout(targetBox);
    // This order must match the index refresh maps each target to: 0 Object, 1 Comparison, 2
    // Background.
    const std::pair<const char*, PhotometryTarget> targets[] = {{"Object", PhotometryTarget::Object},
                                                                {"Comparison", PhotometryTarget::Comparison},
                                                                {"Background", PhotometryTarget::Background}};
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(targets[i].first, targetBox);
        radio->setObjectName(QString(targets[i].first).toLower());
        targetLayout->addWidget(radio);
        m_targets[i] = radio;
        connect(radio, &QRadioButton::clicked, this, [this, target = targets[i].second] {
            SetPhotometryTarget(m_state, target);
            refresh();
        });
    }

    auto* maskBox = new QGroupBox("Mask", this);
    auto* maskLayout = new QVBoxLayout(maskBox);
    // There is one name per entry of kPhotometryMasks, in the same order, so radio i sets
    // half-size kPhotometryMasks[i]; "9 Pixels" is half-size 4.
    const char* maskNames[] = {"Single Pixel", "5 Pixels", "7 Pixels", "9 Pixels", "13 Pixels", "17 Pixels"};
    for (std::size_t i = 0; i < std::size(kPhotometryMasks); ++i) {
        auto* radio = new QRadioButton(maskNames[i], maskBox);
        radio->setObjectName(QString("mask%1").arg(kPhotometryMasks[i]));
        maskLayout->addWidget(radio);
        m_masks[i] = radio;
        connect(radio, &QRadioButton::clicked, this, [this, c = kPhotometryMasks[i]] {
            SetPhotometryMask(m_program, m_state, c);
            refresh();
        });
    }

    auto* values = new QGridLayout;
    values->addWidget(new QLabel("x", this), 0, 1);
    values->addWidget(new QLabel("y", this), 0, 2);
    values->addWidget(new QLabel("Value", this), 0, 3);
    // Adds a title label and three read-outs in grid row r. The read-outs are named after name
    // with X, Y and Value added, and are stored through the reference arguments into the member
    // pointers that refresh writes to.
    auto row = [&](int r, const char* title, const char* name, QLineEdit*& x, QLineEdit*& y, QLineEdit*& value) {
        values->addWidget(new QLabel(title, this), r, 0);
        x = readOut((std::string(name) + "X").c_str(), this);
        y = readOut((std::string(name) + "Y").c_str(), this);
        value = readOut((std::string(name) + "Value").c_str(), this);
        values->addWidget(x, r, 1);
        values->addWidget(y, r, 2);
        values->addWidget(value, r, 3);
    };
    row(1, "Object", "object", m_objectX, m_objectY, m_objectValue);
    row(2, "Comparison", "comparison", m_comparisonX, m_comparisonY, m_comparisonValue);
    row(3, "Background", "background", m_backgroundX, m_backgroundY, m_backgroundValue);
    row(4, "Cursor Position", "cursor", m_cursorX, m_cursorY, m_cursorValue);
    // The label spans columns 0 to 2, so the magnitude field sits under the Value column.
    values->addWidget(new QLabel("Magnitude difference", this), 5, 0, 1, 3);
    m_magnitude = readOut("magnitude", this);
    values->addWidget(m_magnitude, 5, 3);

    auto* finishedButton = new QPushButton("Finished", this);
    finishedButton->setObjectName("finished");
    // Without auto-default, neither button becomes the dialog's default, so Enter does not press
    // it.
    finishedButton->setAutoDefault(false);
    auto* help = new QPushButton("Help", this);
    help->setObjectName("help");
    help->setAutoDefault(false);
    // Finished goes through close, so it ends photometry by the same closeEvent path as the
    // window's own close button.
    connect(finishedButton, &QPushButton::clicked, this, &QDialog::close);
    connect(help, &QPushButton::clicked, this, [this] { ShowFreeText(m_program.messages, kHelpTitle, kHelpText); });

    auto* radios = new QHBoxLayout;
    radios->addWidget(targetBox);
    radios->addWidget(maskBox);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(help);
    buttons->addWidget(finishedButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(radios);
    layout->addLayout(values);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    MeasureState& m = m_program.measure;
    // Both hooks hold this, so finish must clear them before the dialog is gone. The snap flag is
    // ignored, and a refused click still refreshes, showing the state unchanged.
    m.photometryClick = [this](int x, int y, bool) {
        MeasurePhotometry(m_program, m_state, x, y);
        refresh();
    };
    // A move outside the accepted area leaves the cursor fields as they were and skips the redraw.
    m.photometryMove = [this](int x, int y) {
        if (TrackPhotometryPointer(m_program, m_state, x, y))
            refresh();
    };
    // Fills the fields and checks the radios that match the state at opening.
    refresh();
}

TPHDialog::~TPHDialog()
{
    // Covers deletion without a close event; after a close, m_done makes this a no-op.
    finish();
}

void TPHDialog::closeEvent(QCloseEvent* event)
{
    finish();
    // finish runs first, so the hooks are already gone before QDialog handles the event.
    QDialog::closeEvent(event);
}

void TPHDialog::finish()
{
    if (m_done)
        return;
    // Set first, so a later call from the destructor or another close returns at once.
    m_done = true;
    MeasureState& m = m_program.measure;
    // The dispatcher tests these hooks before calling them, so empty hooks stop the picture's
    // clicks and moves from reaching this dialog.
    m.photometryClick = nullptr;
    m.photometryMove = nullptr;
    ClosePhotometry(m_program);
    // The callback is optional; an empty one is skipped.
    if (m_finished)
        m_finished();
}

void TPHDialog::refresh()
{
    // Every field is rewritten from the state on each call, not just the one that changed.
    const PhotometryReadout r = photometryReadout(m_program, m_state);
    m_objectX->setText(number(m_state.object.x));
    m_objectY->setText(number(m_state.object.y));
    m_objectValue->setText(QString::fromStdString(r.object));
    m_comparisonX->setText(number(m_state.comparison.x));
    m_comparisonY->setText(number(m_state.comparison.y));
    m_comparisonValue->setText(QString::fromStdString(r.comparison));
    m_backgroundX->setText(number(m_state.background.x));
    m_backgroundY->setText(number(m_state.background.y));
    m_backgroundValue->setText(QString::fromStdString(r.background));
    m_magnitude->setText(QString::fromStdString(r.magnitudeText));
    m_cursorX->setText(number(m_state.cursor.x));
    m_cursorY->setText(number(m_state.cursor.y));
    m_cursorValue->setText(QString::fromStdString(r.cursorValue));

    // This reverses the order the target radios were created in.
    const int target = m_state.target == PhotometryTarget::Object       ? 0
                       : m_state.target == PhotometryTarget::Comparison ? 1
                                                                        : 2;
    m_targets[target]->setChecked(true);
    // Any half-size the radios do not offer shows as "Single Pixel".
    const int c = m_program.measure.starBoxHalfSize;
    std::size_t mask = 0;
    for (std::size_t i = 0; i < std::size(kPhotometryMasks); ++i)
        if (kPhotometryMasks[i] == c)
            mask = i;
    m_masks[mask]->setChecked(true);
}

} // namespace kor
