#pragma once

#include "display/ColourRender.h"
#include "measure/Analysis.h"

#include <QDialog>
#include <QImage>
#include <QPoint>

#include <functional>

class QLineEdit;

namespace kor {

class Program;

// The four analysis windows. Each is modeless, deletes itself when closed and
// holds its flag in program.measure while it is open, so that at most one of
// each kind exists; the commands that open them check the flags.
class TAnalysisWindowDialog : public QDialog {
    Q_OBJECT
public:
    ~TAnalysisWindowDialog() override;

protected:
    // Sets `flag` until the window closes; `release` runs once when it closes
    // (to take back what the window installed on the main window).
    TAnalysisWindowDialog(Program& program, bool& flag, std::function<void()> release, QWidget* parent);
    // "Help" (showing `text` in a box titled `caption`) and "Close" in a row.
    QWidget* helpAndClose(const QString& caption, const QString& text);

    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

    Program& m_program;

private:
    void releaseOnce();

    bool& m_flag;
    std::function<void()> m_release;
    bool m_released = false;
};

// "Histogram of Current Image": the 256 counters of Histogram256 as bars,
// redrawn from the counters on every paint, with the bars cut at the top listed.
class THistDialog : public TAnalysisWindowDialog {
    Q_OBJECT
public:
    explicit THistDialog(Program& program, QWidget* parent = nullptr);
};

// "3-D Intensity Plot": rows of the image at the time it opened, drawn once,
// trace by trace, into an off-screen picture that later paints copy.
class T3DDialog : public TAnalysisWindowDialog {
    Q_OBJECT
public:
    explicit T3DDialog(Program& program, QWidget* parent = nullptr);

    // Draws the traces, showing the picture after each one. Called once, after
    // the window is shown.
    void build();
    const QImage& picture() const { return m_picture; }

private:
    PlotImage m_image;
    QImage m_picture;
    QWidget* m_view;
};

// "INTENSITY PROFILE OF ONE ROW": one row of the image at the time it opened.
// While it is open a left click on the main picture chooses the row: the hook
// program.measure.rowPlotClick gets the clicked position in the picture (the
// client position plus the scroll offset). Closing it also restores the arrow
// cursor of the main window (`restoreCursor`).
class TRowDialog : public TAnalysisWindowDialog {
    Q_OBJECT
public:
    TRowDialog(Program& program, std::function<void()> restoreCursor, QWidget* parent = nullptr);

    int profileRow() const { return m_profileRow; }
    void chooseRow(int pictureRow);
    // The polyline as drawn: from (4, 198) through the row's samples; only the
    // start for a row outside the picture.
    std::vector<PlotPoint> polyline() const;

private:
    PlotImage m_image;
    int m_profileRow = kFirstProfileRow;
    QLineEdit* m_rowField;
    QWidget* m_view;
};

// "Pixel Value": the values under the pointer on the main picture, and the
// buttons that show one colour plane alone. The hook program.measure.valuesMove
// gets the pointer's position in the picture (client position plus the scroll
// offset); `scrollOffset` gives the scroll offset to take it back to the client
// position. `choosePlane` sets the display's single-plane choice and redraws.
class TValuesDialog : public TAnalysisWindowDialog {
    Q_OBJECT
public:
    TValuesDialog(Program& program, std::function<QPoint()> scrollOffset, std::function<void(PlaneChoice)> choosePlane,
                  QWidget* parent = nullptr);

    // The pointer moved to `picturePosition`; outside the accepted area the
    // numbers shown stay as they were.
    void pointerAt(QPoint picturePosition);

private:
    std::function<QPoint()> m_scrollOffset;
    QLineEdit* m_x;
    QLineEdit* m_y;
    QLineEdit* m_red;
    QLineEdit* m_green;
    QLineEdit* m_blue;
    QLineEdit* m_luminance;
};

} // namespace kor
