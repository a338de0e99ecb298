#pragma once

#include "telescope/TelescopeControl.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace kor {

class ArrowBar;
class Program;

// The guider picture as last written to its temporary bitmap; a null image
// when the file is missing or unreadable.
QImage loadGuiderPicture(const Program& program);

// The 500 x 290 guider picture with its marks: a cross at the selected star
// and, while a training runs, a square at the position of the current stage.
// Pointer positions are reported in guider pixels.
class GuiderImageView final : public QWidget {
public:
    explicit GuiderImageView(Program& program, QWidget* parent = nullptr);

    void setPicture(QImage picture);
    const QImage& picture() const { return m_picture; }

    std::function<void(QPoint at, Qt::MouseButton button)> onRelease;
    std::function<void(QPoint at)> onPress;
    std::function<void(QPoint at)> onMove;
    // The guiding window's mark: a cross at the guiding reference in place of
    // the selected star's box.
    bool referenceCross = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    Program& m_program;
    QImage m_picture;
};

// What closed the guider panel.
enum class GuiderPanelExit { Closed, StartGuiding, MainCamera };

// "Auto Guider Camera Control": guider exposures, the guider dark frame, the
// guide star, the mount and AO trainings and their constants, the swaps and
// the manual moves, and the hand-over to guiding or to the main camera.
// Modal. Every handler changes the program's values (saving the settings
// file at once for saved values) and refreshes the whole panel from them.
class TGQMDialog final : public QDialog {
public:
    explicit TGQMDialog(Program& program, QWidget* parent = nullptr);
    ~TGQMDialog() override;

    GuiderPanelExit exitChoice() const { return m_exit; }

    // Refreshes every field, check mark and label from the program's values.
    void refresh();

    // "Start": guider frames until "Stop", a left press or a failure. Returns
    // the number of frames taken.
    int runExposureLoop();
    // The pick on the picture, in guider pixels: the border test, the snapping,
    // then the selected star's position shown.
    void pickAt(QPoint at);
    // "Take DarkFrame".
    void takeDarkFrame();

    GuiderImageView* imageView() const { return m_view; }
    QButtonGroup* unitButtons() const { return m_units; }
    QScrollBar* valueBar() const { return m_valueBar; }
    QLineEdit* valueField() const { return m_value; }
    QScrollBar* stretchBar() const { return m_stretchBar; }
    QCheckBox* applyDarkBox() const { return m_applyDark; }
    QLineEdit* darkStatus() const { return m_darkStatus; }
    QLineEdit* mountStatus() const { return m_mountStatus; }
    QLineEdit* aoStatus() const { return m_aoStatus; }
    QPushButton* useDefaultButton() const { return m_useDefault; }
    QPushButton* aoUseDefaultButton() const { return m_aoUseDefault; }
    QLineEdit* starXField() const { return m_starX; }
    QLineEdit* starYField() const { return m_starY; }
    QLabel* pointerText() const { return m_pointer; }
    QLineEdit* driveField() const { return m_drive; }
    QLineEdit* aoModeField() const { return m_aoMode; }
    // The mount's "Default" edits: R.A., Dec, RA Backlash, Dec Backlash, RA Angle.
    std::array<QLineEdit*, 5> defaultEdits() const
    {
        return {m_defaultRa, m_defaultDec, m_defaultRaBacklash, m_defaultDecBacklash, m_defaultAngle};
    }
    ArrowBar* horizontalArrows() const { return m_horizontal; }
    ArrowBar* verticalArrows() const { return m_vertical; }
    QPushButton* button(const QString& text) const;

    // A move still running when the panel goes is stopped.
    void done(int result) override;

private:
    void chooseUnit(char unit);
    void setValue(int value);
    void setStretch(int value);
    void saveSettings();
    void toggleUseDefault(bool ao);
    void changeDefaults(bool ao);
    void saveLatest(bool ao);
    void train(bool ao);
    void pressArrow(Arrow arrow);
    void releaseArrow();
    void showPicture();
    void pointerMoved(QPoint at);
    void leave(GuiderPanelExit exit);

    Program& m_program;
    GuiderPanelExit m_exit = GuiderPanelExit::Closed;
    std::unique_ptr<ManualMoves> m_moves;
    bool m_loopRunning = false;
    bool m_stopRequested = false;

    GuiderImageView* m_view;
    QLabel* m_pointer;
    QButtonGroup* m_units;
    QScrollBar* m_valueBar;
    QLineEdit* m_value;
    QScrollBar* m_stretchBar;
    QLineEdit* m_stretch;
    QCheckBox* m_pause;
    QCheckBox* m_applyDark;
    QLineEdit* m_darkStatus;
    QCheckBox* m_median;
    QCheckBox* m_stretchOn;
    QCheckBox* m_bin;
    QCheckBox* m_clear;
    QLineEdit* m_starX;
    QLineEdit* m_starY;

    QLineEdit* m_mountStatus;
    QPushButton* m_useDefault;
    QLineEdit* m_defaultRa;
    QLineEdit* m_defaultDec;
    QLineEdit* m_defaultRaBacklash;
    QLineEdit* m_defaultDecBacklash;
    QLineEdit* m_defaultAngle;
    QLineEdit* m_latestRa;
    QLineEdit* m_latestDec;
    QLineEdit* m_latestRaBacklash;
    QLineEdit* m_latestDecBacklash;
    QLineEdit* m_latestAngle;
    QCheckBox* m_ignoreBacklash;
    QCheckBox* m_ignoreRaAngle;
    QCheckBox* m_swapNs;
    QCheckBox* m_swapEw;
    QLineEdit* m_drive;
    ArrowBar* m_horizontal;
    ArrowBar* m_vertical;

    QLineEdit* m_aoStatus;
    QPushButton* m_aoUseDefault;
    QLineEdit* m_aoDefaultUpDown;
    QLineEdit* m_aoDefaultLeftRight;
    QLineEdit* m_aoLatestUpDown;
    QLineEdit* m_aoLatestLeftRight;
    QLineEdit* m_aoMode;
    QButtonGroup* m_aoPorts;
    QCheckBox* m_swapAoUpDown;
    QCheckBox* m_swapAoLeftRight;
    QCheckBox* m_swapMountNs;
    QCheckBox* m_swapMountEw;
};

// The opening checks of "AutoGuider Camera": a drive method must be chosen;
// on first use (`settingsChecked` kept by the caller) the settings are
// load-checked; the camera is looked for when it has not been found, the
// guider camera initialised and the telescope connected. False (with its
// message shown) when the panel must not open.
bool guiderPanelMayOpen(Program& program, bool& settingsChecked);

// The panel's help text.
extern const char* const kGuiderPanelHelp;
inline constexpr const char* kGuiderPanelHelpCaption = "KOR_T53K_USB - Control Quorv Guider Camera";
inline constexpr const char* kGuiderPanelTitle = "Auto Guider Camera Control";

} // namespace kor
