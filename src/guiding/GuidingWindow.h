#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kor {

class GuiderImageView;
class Program;

// The 100 x 100 "Guidestar Movement" box: a scale from -5 to +5 pixels on both
// axes and a 7-pixel cross at the last error (x to the right, north up) while
// both errors are below 4.4 pixels.
class GuidestarMovementView final : public QWidget {
public:
    explicit GuidestarMovementView(Program& program, QWidget* parent = nullptr);

    // Where the cross is drawn, relative to the box's midpoint; empty when it is not drawn.
    std::optional<QPoint> crossOffset() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Program& m_program;
};

// "AutoGuider Camera Guiding": modeless; the guider picture with a cross at
// the reference, the star's position and error, the last pulse or AO steps
// per axis with their direction letters, the AO position, the last mount
// bump, the movement box and the running RMS of the run. "Stop Guiding" ends
// the run at the next frame.
class TGInfoDialog final : public QDialog {
public:
    explicit TGInfoDialog(Program& program, QWidget* parent = nullptr);

    // Fills every field from the guiding state and redraws picture and box.
    void refresh();

    QLineEdit* field(const QString& name) const;
    GuiderImageView* imageView() const { return m_view; }
    GuidestarMovementView* movementView() const { return m_movement; }
    QPushButton* stopButton() const { return m_stop; }

private:
    Program& m_program;
    GuiderImageView* m_view;
    GuidestarMovementView* m_movement;
    QPushButton* m_stop;
    bool m_pictureFailureShown = false;
};

// "Guiding Info" of main-camera guiding: x, y, dx and dy.
class TInfoDialog final : public QDialog {
public:
    explicit TInfoDialog(QWidget* parent = nullptr);

    void showValues(double x, double y, double dx, double dy);
    QLineEdit* field(const QString& name) const;
};

// Installs the guiding windows' hooks on the program: the loops open, retitle,
// refresh and close them through the guider state. The windows are children
// of `parent`.
void installGuidingWindows(Program& program, QWidget* parent);

} // namespace kor
