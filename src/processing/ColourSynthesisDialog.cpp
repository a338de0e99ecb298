/*
 * Builds the "SYNTHESIZE COLOUR IMAGE" dialog and the command that runs it. The constructor lays
 * out the controls and fills them from its own copy of the stored choices. choices() reads the
 * controls back onto that copy. accept() writes the three numbers into the copy only when they are
 * valid. synthesizeColourCommand refuses a colour image, then shows the dialog, keeps and saves
 * what was accepted, and runs the synthesis. Because the numbers reach the copy only through
 * accept(), choices() taken after exec() carries the accepted numbers.
 */
#include "processing/ColourSynthesisDialog.h"

#include "messages/Messages.h"
#include "processing/AutoProcessing.h"
#include "processing/ProcessingWidgetsQt.h"
#include "program/Program.h"
#include "settings/SettingsFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kor {

namespace {

constexpr const char* kHelpTitle = "TarnD - Synthesize Colour";
constexpr const char* kHelpText =
    "Select Light Pollution correction for most astro shots\n\nIf you want instantaneous colour images select the "
    "anti-alias and one of the stretch values. You can also select a high pass or Unsharp mask filter.\n\nFor more "
    "control apply all image processing later.";

// The chain's switch fields are written back as the character 'y' for on and 'n' for off.
char flag(bool on)
{
    return on ? 'y' : 'n';
}

} // namespace

TSynthesizeColourDialog::TSynthesizeColourDialog(Program& program, const ColourSynthesisChoices& choices,
                                                 QWidget* parent)
    : QDialog(parent), daylight(new QCheckBox("Daylight Image?", this)),
      infrared(new QCheckBox("IR Filter Used?", this)),
      lightPollution(new QCheckBox("Light Pollution Correction", this)),
      colourSmoothing(new QCheckBox("Colour Smoothing Filter", this)),
      antiAlias(new QCheckBox("Apply Anti-Alias", this)), noStretch(new QRadioButton("No Auto Stretch", this)),
      weakStretch(new QRadioButton("Apply Weak Stretch", this)),
      strongStretch(new QRadioButton("Apply Strong Stretch", this)),
      userStretch(new QRadioButton("Auto Stretch - User", this)), userPower(new QLineEdit(this)),
      removeBackground(new QCheckBox("Remove Background", this)), highPass(new QCheckBox("High Pass Low Power", this)),
      unsharpMask(new QCheckBox("Unsharp Mask", this)), diameter(new QLineEdit(this)), power(new QLineEdit(this)),
      pixelOffset(new QCheckBox("Pixel Offset", this)), lineOffset(new QCheckBox("Line Offset", this)),
      m_program(program), m_choices(choices)
{
    setWindowTitle("SYNTHESIZE COLOUR IMAGE");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    // Captures row by reference, so each note takes the next row across all five columns and moves
    // row on for the following widget.
    const auto note = [&](const char* text) { grid->addWidget(new QLabel(text, this), row++, 0, 1, 5); };
    grid->addWidget(daylight, row++, 0, 1, 5);
    note("Daylight Images need less Blue");
    grid->addWidget(infrared, row++, 0, 1, 5);
    note("Colour balance is affected by Infra red");
    grid->addWidget(lightPollution, row++, 0, 1, 5);
    note("Can be useful for exposures over 5 minutes long");
    grid->addWidget(colourSmoothing, row++, 0, 1, 5);
    note("Apply Low Pass Filter to Colour data");
    grid->addWidget(antiAlias, row++, 0, 1, 5);
    note("Recommended for all nightime images");
    grid->addWidget(noStretch, row++, 0);
    grid->addWidget(weakStretch, row++, 0);
    grid->addWidget(strongStretch, row++, 0);
    // The user stretch button and its power box share one row, so row advances only after the box.
    grid->addWidget(userStretch, row, 0);
    grid->addWidget(userPower, row++, 1);
    note("For Planetary images try weak stretch, for nebulae try strong.");
    grid->addWidget(removeBackground, row++, 0);
    note("For Astro Images remove the background");
    grid->addWidget(highPass, row++, 0);
    // The unsharp mask box, its two labels and its two number boxes fill the five columns of a
    // single row; row advances at the last one.
    grid->addWidget(unsharpMask, row, 0);
    grid->addWidget(new QLabel("dia.", this), row, 1);
    grid->addWidget(diameter, row, 2);
    grid->addWidget(new QLabel("power", this), row, 3);
    grid->addWidget(power, row++, 4);
    note("To crispen images use high pass filter, or an unsharp mask filter");
    layout->addLayout(grid);
    for (QLineEdit* box : {userPower, diameter, power})
        box->setMaximumWidth(50);

    auto* offsets = new QGroupBox("Offsets for Colour Matrix", this);
    auto* offsetsLayout = new QVBoxLayout(offsets);
    offsetsLayout->addWidget(pixelOffset);
    offsetsLayout->addWidget(lineOffset);
    layout->addWidget(offsets);
    layout->addWidget(new QLabel(
        "Nb: You can only convert to colour if the values of all three main selection boxes are valid", this));
    layout->addWidget(addDialogButtons(this, program, kHelpTitle, kHelpText, "Create Image"));

    // Through this reference the controls show the stored choices. Any nonzero offset checks its
    // box; choices() writes back only 1 or 0.
    const ColourSynthesisChoices& c = m_choices;
    daylight->setChecked(c.daylight);
    infrared->setChecked(c.infrared);
    lightPollution->setChecked(c.lightPollution);
    colourSmoothing->setChecked(c.colourSmoothing);
    antiAlias->setChecked(c.antiAlias);
    // Each stretch mode checks exactly one button. The four buttons share the dialog as parent, so
    // checking one unchecks the others.
    switch (autoStretchMode(c.chain)) {
    case AutoStretchMode::None: noStretch->setChecked(true); break;
    case AutoStretchMode::Weak: weakStretch->setChecked(true); break;
    case AutoStretchMode::Strong: strongStretch->setChecked(true); break;
    case AutoStretchMode::User: userStretch->setChecked(true); break;
    }
    removeBackground->setChecked(isSet(c.chain.removeBackground));
    highPass->setChecked(isSet(c.chain.highPassLowPower));
    unsharpMask->setChecked(isSet(c.chain.unsharpMask));
    pixelOffset->setChecked(c.offsets.pixel != 0);
    lineOffset->setChecked(c.offsets.line != 0);
    showNumbers();
}

// Refills the boxes from m_choices rather than from what was typed. After a refused accept, the
// boxes show the last accepted numbers again.
void TSynthesizeColourDialog::showNumbers()
{
    userPower->setText(QString::number(m_choices.chain.userStretchPower));
    diameter->setText(QString::number(m_choices.chain.unsharpDiameter));
    power->setText(QString::number(m_choices.chain.unsharpPower));
}

ColourSynthesisChoices TSynthesizeColourDialog::choices() const
{
    // Starting from the copy keeps every field that has no control of its own, including the three
    // numbers as last accepted; text typed into the boxes but not accepted is not returned.
    ColourSynthesisChoices c = m_choices;
    c.daylight = daylight->isChecked();
    c.infrared = infrared->isChecked();
    c.lightPollution = lightPollution->isChecked();
    c.colourSmoothing = colourSmoothing->isChecked();
    c.antiAlias = antiAlias->isChecked();
    // When no button is checked, this falls through to None; Weak is tested first.
    const AutoStretchMode mode = weakStretch->isChecked()     ? AutoStretchMode::Weak
                                 : strongStretch->isChecked() ? AutoStretchMode::Strong
                                 : userStretch->isChecked()   ? AutoStretchMode::User
                                                              : AutoStretchMode::None;
    setAutoStretchMode(c.chain, mode);
    c.chain.removeBackground = flag(removeBackground->isChecked());
    c.chain.highPassLowPower = flag(highPass->isChecked());
    c.chain.unsharpMask = flag(unsharpMask->isChecked());
    c.offsets.pixel = pixelOffset->isChecked() ? 1 : 0;
    c.offsets.line = lineOffset->isChecked() ? 1 : 0;
    return c;
}

void TSynthesizeColourDialog::accept()
{
    // Each box must parse as a whole number once trimmed; for example "12 " is accepted, while ""
    // and "1.5" fail and lead to the beep.
    bool ok1 = false, ok2 = false, ok3 = false;
    const int u = userPower->text().trimmed().toInt(&ok1);
    const int d = diameter->text().trimmed().toInt(&ok2);
    const int p = power->text().trimmed().toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || !validAutoProcessingNumbers(u, d, p)) {
        m_program.messages.beep();
        showNumbers();
        return;
    }
    // The values have already passed the range check at this point, so the narrowing to 16 bits
    // keeps them unchanged.
    m_choices.chain.userStretchPower = std::int16_t(u);
    m_choices.chain.unsharpDiameter = std::int16_t(d);
    m_choices.chain.unsharpPower = std::int16_t(p);
    // Only this call closes the dialog. On the failure path above it is skipped, so the dialog
    // stays open.
    QDialog::accept();
}

void synthesizeColourCommand(Program& program, QWidget* parent)
{
    // This check runs before anything is loaded or shown, so a colour image leaves the settings
    // and the image untouched.
    if (program.workspace.ColourImage) {
        ShowMessage(program.messages, kMsgAlreadyColour);
        return;
    }
    // A failed load only shows a message; the dialog still opens with the choices the program
    // already holds.
    if (LoadSettings(program.settings, program.paths, program.messages) != SettingsResult::Ok)
        ShowMessage(program.messages, kMsgIniLoadFailed);
    TSynthesizeColourDialog dialog(program, storedColourSynthesisChoices(program), parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const ColourSynthesisChoices choices = dialog.choices();
    // The choices are stored before saving, so the file that is written holds them. A failed save
    // is reported, but the synthesis still runs.
    storeColourSynthesisChoices(program, choices);
    if (SaveSettings(program.settings, program.paths) != SettingsResult::Ok)
        ShowMessage(program.messages, kMsgIniSaveFailed);
    // The wait cursor is pushed for the synchronous run and popped straight after it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The result is not checked here, since a colour image was already turned away above.
    synthesizeColour(program, choices);
    QApplication::restoreOverrideCursor();
}

} // namespace kor
