#pragma once

#include "telescope/TelescopeControl.h"

#include <QDialog>
#include <QScrollBar>

#include <array>
#include <functional>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kor {

class Program;

// A scroll bar used for its arrows alone: a press on an arrow (and each
// repeat while it is held) reports the direction, -1 for left or up, +1 for
// right or down; letting go reports the end of the press. The bar never moves.
class ArrowBar final : public QScrollBar {
public:
    ArrowBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    std::function<void(int direction)> onPress;
    std::function<void()> onEnd;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
};

// "KOR_T53K_USB Move Telescope": gotos to catalogue objects, planets and
// coordinates, the rate and focus choices, the mount and focuser arrows and
// the mount's two information texts. Modeless; every action ends with a
// refresh of the whole panel from the program's values.
class TMTDialog final : public QDialog {
public:
    explicit TMTDialog(Program& program, QWidget* parent = nullptr);

    // Shows the information texts and checks the radios the command texts name.
    void refresh();

    QLineEdit* messierField() const { return m_messier; }
    QLineEdit* cngcField() const { return m_cngc; }
    std::array<QLineEdit*, 4> coordinateFields() const { return {m_raHours, m_raMinutes, m_decDegrees, m_decMinutes}; }
    QLineEdit* infoField() const { return m_info; }
    QLineEdit* slewField() const { return m_slew; }
    ArrowBar* horizontalArrows() const { return m_horizontal; }
    ArrowBar* verticalArrows() const { return m_vertical; }
    ArrowBar* focusArrows() const { return m_focus; }
    const ManualMoves& moves() const { return m_moves; }

    // A move still running when the panel goes is stopped.
    void done(int result) override;

private:
    void gotoObject();
    void gotoCoordinates();
    void gotoPlanet(int number);

    Program& m_program;
    ManualMoves m_moves;
    QLineEdit *m_messier, *m_cngc;
    QLineEdit *m_raHours, *m_raMinutes, *m_decDegrees, *m_decMinutes;
    std::array<QRadioButton*, 4> m_rates{};
    QRadioButton *m_fast, *m_slow;
    ArrowBar *m_horizontal, *m_vertical, *m_focus;
    QLineEdit *m_info, *m_slew;
};

// "Move Telescope" for the autoguider socket: four arrows that hold the
// socket's outputs while pressed.
class TCBDialog final : public QDialog {
public:
    explicit TCBDialog(Program& program, QWidget* parent = nullptr);

    ArrowBar* horizontalArrows() const { return m_horizontal; }
    ArrowBar* verticalArrows() const { return m_vertical; }
    const ManualMoves& moves() const { return m_moves; }

    void done(int result) override;

private:
    Program& m_program;
    ManualMoves m_moves{true};
    ArrowBar *m_horizontal, *m_vertical;
};

// "Telescope &Control": the opening checks (the settings on first use, the
// camera, the telescope link), then the panel for the drive method, modeless.
// `settingsChecked` is kept by the caller between openings; `open` is the
// panel already open, which is raised in place of a second one. Nothing
// opens when the camera is not found.
QDialog* openTelescopePanel(Program& program, QWidget* parent, bool& settingsChecked, QDialog* open);

} // namespace kor
