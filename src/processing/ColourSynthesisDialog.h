#pragma once

#include "processing/ColourSynthesis.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace kor {

class Program;

// "SYNTHESIZE COLOUR IMAGE": the colour options, the shared stretch and
// sharpening choices and the colour matrix offsets. "Create Image" accepts
// only a user stretch of 2-29, an unsharp diameter of 2-6 and power of 1-6;
// otherwise it beeps, puts the stored numbers back in the three boxes and
// stays open. Nothing is stored until the caller takes choices().
class TSynthesizeColourDialog : public QDialog {
    Q_OBJECT
public:
    TSynthesizeColourDialog(Program& program, const ColourSynthesisChoices& choices, QWidget* parent = nullptr);
    void accept() override;
    // The choices as the controls show them (the numbers as last accepted).
    ColourSynthesisChoices choices() const;

    QCheckBox* daylight;
    QCheckBox* infrared;
    QCheckBox* lightPollution;
    QCheckBox* colourSmoothing;
    QCheckBox* antiAlias;
    QRadioButton* noStretch;
    QRadioButton* weakStretch;
    QRadioButton* strongStretch;
    QRadioButton* userStretch;
    QLineEdit* userPower;
    QCheckBox* removeBackground;
    QCheckBox* highPass;
    QCheckBox* unsharpMask;
    QLineEdit* diameter;
    QLineEdit* power;
    QCheckBox* pixelOffset;
    QCheckBox* lineOffset;

private:
    void showNumbers();

    Program& m_program;
    ColourSynthesisChoices m_choices;
};

// "&Synthesize Colour Image": message 68 on a colour image; otherwise the
// settings file is loaded, the dialog shown, and on "Create Image" the
// choices are kept, the file saved and the colour image built under the wait
// cursor.
void synthesizeColourCommand(Program& program, QWidget* parent);

} // namespace kor
