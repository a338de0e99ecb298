#pragma once

#include "measure/Photometry.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QRadioButton;

namespace kor {

class Program;

// "PHOTOMETRY": the modeless photometry window. Opened only after
// OpenPhotometry has accepted; while it is open the picture's clicks (through
// program.measure.photometryClick) measure the chosen target and its pointer
// moves (program.measure.photometryMove) fill the cursor fields, both in image
// pixels. "Finished" or closing the window ends photometry and runs `finished`
// (the main window's arrow cursor and a redraw).
class TPHDialog : public QDialog {
    Q_OBJECT
public:
    TPHDialog(Program& program, PhotometryState& state, std::function<void()> finished, QWidget* parent = nullptr);
    ~TPHDialog() override;

    // Shows the state as it stands.
    void refresh();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void finish();

    Program& m_program;
    PhotometryState& m_state;
    std::function<void()> m_finished;
    bool m_done = false;
    QRadioButton* m_targets[3];
    QRadioButton* m_masks[std::size(kPhotometryMasks)];
    QLineEdit *m_objectX, *m_objectY, *m_objectValue;
    QLineEdit *m_comparisonX, *m_comparisonY, *m_comparisonValue;
    QLineEdit *m_backgroundX, *m_backgroundY, *m_backgroundValue;
    QLineEdit* m_magnitude;
    QLineEdit *m_cursorX, *m_cursorY, *m_cursorValue;
};

} // namespace kor
