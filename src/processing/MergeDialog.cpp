/*
 * Builds the modeless merge window and connects it to the merge functions. mergeImagesCommand
 * starts merging with openMerge and only then creates the window. The window sets itself as
 * measure.mergeClick, so picture clicks become marks. openMergePartner loads the second image and
 * refreshes every open merge window. Merge, Cancel and closing all end merging. While refresh
 * pushes the state into the widgets, m_refreshing stops the toggled handlers from writing it back.
 */
#include "processing/MergeDialog.h"

#include "messages/Messages.h"
#include "processing/Merge.h"
#include "program/Program.h"

#include <QApplication>
#include <QCheckBox>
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

constexpr const char* kHelpTitle = "KOR_T53K_USB - Control Merging";
constexpr const char* kHelpText =
    "To merge two images:\n\n"
    "1. With the first image on screen, click on a star (or another point you can find again) to mark it.\n"
    "2. Open the image to merge with File Open; it is shown in place of the first.\n"
    "3. Click on the same star in the loaded image.\n"
    "4. Press Merge: the loaded image is shifted so that the two marks coincide and added to the first.\n\n"
    "Average gives the mean of the two images instead of their sum. Centre puts each mark on the centre of "
    "the star clicked. Superimpose merges pixel for pixel, without any shift. Both images must be of the "
    "same size and kind. Cancel stops merging.";

// A read-only coordinate box that only refresh fills, with one box for each coordinate of each
// mark.
QLineEdit* markField(QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    field->setMaximumWidth(60);
    return field;
}

// A radio button that only shows a state.
QRadioButton* indicator(const QString& text, QWidget* parent)
{
    auto* radio = new QRadioButton(text, parent);
    // Ignoring the mouse keeps the user from checking it. Only refresh sets it, from markingFirst.
    radio->setAttribute(Qt::WA_TransparentForMouseEvents);
    radio->setFocusPolicy(Qt::NoFocus);
    return radio;
}

} // namespace

TMergeDialog::TMergeDialog(Program& program, QWidget* parent)
    : QDialog(parent), originalImage(indicator(QStringLiteral("Original  Image"), this)),
      mergeImage(indicator(QStringLiteral("Merge Image"), this)), firstX(markField(this)), firstY(markField(this)),
      secondX(markField(this)), secondY(markField(this)), average(new QCheckBox(QStringLiteral("Average"), this)),
      centre(new QCheckBox(QStringLiteral("Centre"), this)),
      superimpose(new QCheckBox(QStringLiteral("Superimpose"), this)),
      mergeButton(new QPushButton(QStringLiteral("Merge"), this)),
      cancelButton(new QPushButton(QStringLiteral("Cancel"), this)),
      helpButton(new QPushButton(QStringLiteral("Help"), this)), m_program(program)
{
    setWindowTitle(QStringLiteral("MERGE IMAGES"));
    setModal(false);
    helpButton->setObjectName(QStringLiteral("help"));
    // With auto-default off, none of the buttons becomes the default, so Enter does not press
    // Merge or Cancel.
    mergeButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);
    helpButton->setAutoDefault(false);

    auto* marks = new QGroupBox(QStringLiteral("Marks"), this);
    auto* grid = new QGridLayout(marks);
    grid->addWidget(new QLabel(QStringLiteral("x"), marks), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("y"), marks), 0, 2);
    grid->addWidget(originalImage, 1, 0);
    grid->addWidget(firstX, 1, 1);
    grid->addWidget(firstY, 1, 2);
    grid->addWidget(mergeImage, 2, 0);
    grid->addWidget(secondX, 2, 1);
    grid->addWidget(secondY, 2, 2);

    auto* options = new QHBoxLayout;
    options->addWidget(average);
    options->addWidget(centre);
    options->addWidget(superimpose);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(mergeButton);
    buttons->addWidget(cancelButton);
    buttons->addWidget(helpButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(marks);
    layout->addLayout(options);
    layout->addLayout(buttons);

    MergeState& state = m_program.merge;
    // refresh's setChecked emits toggled too. The guard keeps those echoes from rewriting the
    // state, and keeps the Centre and Superimpose handlers from re-entering refresh.
    connect(average, &QCheckBox::toggled, this, [this, &state](bool on) {
        if (!m_refreshing)
            state.average = on;
    });
    connect(centre, &QCheckBox::toggled, this, [this, &state](bool on) {
        if (!m_refreshing) {
            // setMergeCentre can clear superimpose, so refresh redraws both boxes. For example,
            // ticking Centre while Superimpose is on leaves Superimpose unticked.
            setMergeCentre(state, on);
            refresh();
        }
    });
    connect(superimpose, &QCheckBox::toggled, this, [this, &state](bool on) {
        if (!m_refreshing) {
            setMergeSuperimpose(state, on);
            refresh();
        }
    });
    connect(mergeButton, &QPushButton::clicked, this, &TMergeDialog::merge);
    connect(cancelButton, &QPushButton::clicked, this, &TMergeDialog::cancel);
    connect(helpButton, &QPushButton::clicked, this,
            [this] { ShowFreeText(m_program.messages, kHelpTitle, kHelpText); });

    // The picture hands its merge clicks here while the window is open.
    m_program.measure.mergeClick = [this](int x, int y, bool snap) {
        // markMerge stores the mark as the first mark while markingFirst holds, and as the second
        // after a partner loaded. refresh then shows it in that row.
        markMerge(m_program, x, y, snap);
        refresh();
    };
    refresh();
}

TMergeDialog::~TMergeDialog()
{
    // The click callback captures this, so it is cleared before the dialog goes away.
    m_program.measure.mergeClick = nullptr;
}

void TMergeDialog::refresh()
{
    const MergeState& state = m_program.merge;
    m_refreshing = true;
    // Exactly one indicator is on: the image that the next click marks.
    originalImage->setChecked(state.markingFirst);
    mergeImage->setChecked(!state.markingFirst);
    firstX->setText(QString::number(state.firstMark.x));
    firstY->setText(QString::number(state.firstMark.y));
    secondX->setText(QString::number(state.secondMark.x));
    secondY->setText(QString::number(state.secondMark.y));
    average->setChecked(state.average);
    centre->setChecked(state.centre);
    superimpose->setChecked(state.superimpose);
    m_refreshing = false;
}

void TMergeDialog::merge()
{
    // Nothing to merge with until the second image is loaded.
    if (m_program.merge.markingFirst)
        return;
    // Only a completed merge closes the window. After a geometry refusal the message is shown and
    // the window stays open to Cancel or to load another partner.
    if (mergeImages(m_program) == MergeResult::Merged)
        close();
}

void TMergeDialog::cancel()
{
    // cancelMerge clears mergeMode first, so reject finds nothing left to cancel when the window
    // closes.
    cancelMerge(m_program);
    close();
}

void TMergeDialog::reject()
{
    // Closed from its title bar or with Escape: the same as Cancel. After a
    // merge there is nothing left to cancel.
    if (m_program.measure.mergeMode)
        cancelMerge(m_program);
    // The click route is dropped at once rather than when the window is deleted, so no click
    // reaches markMerge after merging ended.
    m_program.measure.mergeClick = nullptr;
    QDialog::reject();
}

void mergeImagesCommand(Program& program, QWidget* parent)
{
    // A refusal has already been reported by openMerge, and no window is created.
    if (!openMerge(program))
        return;
    auto* dialog = new TMergeDialog(program, parent);
    // Closing deletes the window, which runs the destructor and clears mergeClick.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void openMergePartner(Program& program, QWidget* parent, const std::filesystem::path& path)
{
    (void)parent;
    loadMergePartner(program, path);
    // A merge window is a top-level window even with a parent. Each one is refreshed so its
    // indicator follows markingFirst: Merge Image after a load, Original Image again after a
    // refused file.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TMergeDialog*>(window))
            dialog->refresh();
}

} // namespace kor
