/*
 * Builds the Qt windows that show guiding and hands them to the guiding loops as hook functions in
 * GuiderState. TGInfoDialog serves guider guiding: the guider picture, a box plotting the star's
 * error, and the star position, errors, slew times, AO position and running RMS figures, all read
 * straight from GuiderState, MeasureState and AoState each time it is refreshed. TInfoDialog
 * serves main-camera guiding and shows only the four numbers its caller passes in.
 * installGuidingWindows keeps each dialog behind a shared QPointer, so a dialog the user closed
 * (it is deleted on close) is built again on the next open, and the other hooks do nothing while
 * it is gone. The only state the windows write back is guidingActive, cleared by Stop Guiding and
 * by the close hook, which the guider loop tests before each cycle.
 */
#include "guiding/GuidingWindow.h"

#include "display/DisplayPipeline.h"
#include "guiding/GuideLog.h"
#include "guiding/GuiderFrame.h"
#include "guiding/GuiderPanelDialog.h"
#include "messages/Messages.h"
#include "program/Program.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace kor {

namespace {

// With crossOffset dividing milli-pixel errors by 100, one screen pixel is a tenth of a guider
// pixel, so half the box (50 pixels) is 5 guider pixels, matching the ±5 scale labels.
constexpr int kBoxSize = 100;
constexpr int kCrossArm = 3;      // a 7-pixel cross
// 4400 puts the cross centre at most 44 screen pixels from the middle; with its 3-pixel arms it
// reaches 47, still inside the 50-pixel half box.
constexpr int kCrossLimit = 4400; // milli-pixels: beyond this the cross is not drawn
// How long the AO panel keeps showing the letter of the last mount bump.
constexpr std::uint32_t kBumpShownMs = 2500;

// The object name is how field() finds the box later, so each name must be used once per dialog.
QLineEdit* namedField(const QString& name, QWidget* parent, int width = 64)
{
    auto* f = new QLineEdit(parent);
    f->setObjectName(name);
    f->setReadOnly(true);
    f->setMaximumWidth(width);
    return f;
}

QString oneDecimal(double value)
{
    return QString::asprintf("%1.1f", value);
}

// Pads to five characters with spaces: 42 becomes "   42".
QString fiveWide(int value)
{
    return QString::asprintf("%5d", value);
}

} // namespace

GuidestarMovementView::GuidestarMovementView(Program& program, QWidget* parent) : QWidget(parent), m_program(program)
{
    // The box with room for its scale labels around it.
    setFixedSize(kBoxSize + 40, kBoxSize + 36);
}

// Gives the cross's place relative to the box middle in screen pixels. Example: errors 1250 and
// -800 milli-pixels give (12, 8); y is negated because screen y grows downward, so a positive dy
// is drawn above the middle. Integer division truncates toward zero. An error of 4400 or more on
// either axis gives no cross.
std::optional<QPoint> GuidestarMovementView::crossOffset() const
{
    const GuiderState& g = m_program.guider;
    if (std::abs(int(g.guideErrX)) >= kCrossLimit || std::abs(int(g.guideErrY)) >= kCrossLimit)
        return std::nullopt;
    return QPoint(g.guideErrX / 100, -g.guideErrY / 100);
}

void GuidestarMovementView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Left 20 pixels for the y labels, top 14 pixels for the title row.
    const QRect box(20, 14, kBoxSize, kBoxSize);
    painter.fillRect(box, Qt::white);
    painter.setPen(Qt::black);
    // Shrunk by one so the one-pixel outline falls on the box's last row and column rather than
    // outside it.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    const QPoint mid = box.topLeft() + QPoint(kBoxSize / 2, kBoxSize / 2);
    painter.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
    painter.drawLine(mid.x(), box.top(), mid.x(), box.bottom());
    painter.drawLine(box.left(), mid.y(), box.right(), mid.y());
    QFont small = painter.font();
    small.setPointSize(7);
    painter.setFont(small);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, box.bottom() + 2, 40, 14), Qt::AlignCenter, QStringLiteral("-5"));
    painter.drawText(QRect(box.right() - 20, box.bottom() + 2, 40, 14), Qt::AlignCenter, QStringLiteral("+5"));
    painter.drawText(QRect(0, box.top() - 7, 18, 14), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("+5"));
    painter.drawText(QRect(0, box.bottom() - 7, 18, 14), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("-5"));
    painter.drawText(QRect(0, 0, width(), 14), Qt::AlignCenter, QStringLiteral("Guidestar Movement"));
    if (const std::optional<QPoint> offset = crossOffset()) {
        const QPoint at = mid + *offset;
        painter.setPen(QPen(Qt::red, 1));
        painter.drawLine(at.x() - kCrossArm, at.y(), at.x() + kCrossArm, at.y());
        painter.drawLine(at.x(), at.y() - kCrossArm, at.x(), at.y() + kCrossArm);
    }
}

TGInfoDialog::TGInfoDialog(Program& program, QWidget* parent) : QDialog(parent), m_program(program)
{
    setWindowTitle(QStringLiteral("AutoGuider Camera Guiding"));
    setModal(false);
    auto* layout = new QHBoxLayout(this);
    m_view = new GuiderImageView(m_program, this);
    m_view->referenceCross = true;
    // The picture with the movement box below it; the numbers beside them.
    auto* pictures = new QVBoxLayout;
    layout->addLayout(pictures);
    pictures->addWidget(m_view);
    m_movement = new GuidestarMovementView(m_program, this);
    pictures->addWidget(m_movement, 0, Qt::AlignHCenter);
    pictures->addStretch();

    auto* side = new QVBoxLayout;
    layout->addLayout(side);
    auto* star = new QGroupBox(QStringLiteral("Guide Star"), this);
    auto* slayout = new QGridLayout(star);
    int row = 0;
    // Two label-and-field pairs per row: row / 2 gives rows 0, 0, 1, 1 and (row % 2) * 2 gives
    // columns 0, 2, 0, 2, so x and y share the first row and dx and dy the second.
    for (const char* name : {"x", "y", "dx", "dy"}) {
        slayout->addWidget(new QLabel(QString::fromLatin1(name), star), row / 2, (row % 2) * 2);
        slayout->addWidget(namedField(QString::fromLatin1(name), star), row / 2, (row % 2) * 2 + 1);
        ++row;
    }
    slayout->addWidget(new QLabel(QStringLiteral("Slew time x axis"), star), 2, 0, 1, 2);
    slayout->addWidget(namedField(QStringLiteral("Slew time x axis"), star), 2, 2);
    // Narrow, as it holds a single direction letter.
    slayout->addWidget(namedField(QStringLiteral("ra direction"), star, 24), 2, 3);
    slayout->addWidget(new QLabel(QStringLiteral("Slew time y axis"), star), 3, 0, 1, 2);
    slayout->addWidget(namedField(QStringLiteral("Slew time y axis"), star), 3, 2);
    slayout->addWidget(namedField(QStringLiteral("dec direction"), star, 24), 3, 3);
    side->addWidget(star);

    auto* ao = new QGroupBox(QStringLiteral("AO Unit"), this);
    auto* alayout = new QGridLayout(ao);
    alayout->addWidget(new QLabel(QStringLiteral("x pos"), ao), 0, 0);
    alayout->addWidget(namedField(QStringLiteral("x pos"), ao), 0, 1);
    alayout->addWidget(new QLabel(QStringLiteral("y pos"), ao), 0, 2);
    alayout->addWidget(namedField(QStringLiteral("y pos"), ao), 0, 3);
    alayout->addWidget(new QLabel(QStringLiteral("moving mount"), ao), 1, 0, 1, 2);
    alayout->addWidget(namedField(QStringLiteral("moving mount"), ao, 24), 1, 2);
    side->addWidget(ao);

    auto* rms = new QGroupBox(QStringLiteral("RMS error (pixels)"), this);
    auto* rlayout = new QGridLayout(rms);
    int column = 0;
    for (const char* name : {"RA", "Dec", "Total"}) {
        rlayout->addWidget(new QLabel(QString::fromLatin1(name), rms), 0, column);
        rlayout->addWidget(namedField(QStringLiteral("RMS %1").arg(QString::fromLatin1(name)), rms), 1, column);
        ++column;
    }
    rlayout->addWidget(new QLabel(QStringLiteral("Frames"), rms), 2, 0);
    rlayout->addWidget(namedField(QStringLiteral("frames"), rms), 2, 1);
    side->addWidget(rms);

    side->addStretch();
    m_stop = new QPushButton(QStringLiteral("Stop Guiding"), this);
    m_stop->setAutoDefault(false);
    side->addWidget(m_stop);
    // Only clears the flag; runGuider sees it at its next loop test, after the current frame's
    // correction has finished, and then closes the window itself through the close hook.
    connect(m_stop, &QPushButton::clicked, this, [this] { m_program.guider.guidingActive = false; });
    refresh();
}

QLineEdit* TGInfoDialog::field(const QString& name) const
{
    return findChild<QLineEdit*>(name);
}

// Every name asked for here is created in the constructor, so each field() lookup finds its box.
void TGInfoDialog::refresh()
{
    const GuiderState& g = m_program.guider;
    const StarCentre& star = m_program.measure.guiderSlot;
    // Whole pixels plus tenths: x 312 with tenthsX 7 shows 312.7.
    field(QStringLiteral("x"))->setText(oneDecimal(star.x + star.tenthsX / 10.0));
    field(QStringLiteral("y"))->setText(oneDecimal(star.y + star.tenthsY / 10.0));
    // Errors are kept in milli-pixels; 1340 shows as 1.3.
    field(QStringLiteral("dx"))->setText(oneDecimal(g.guideErrX * 0.001));
    field(QStringLiteral("dy"))->setText(oneDecimal(g.guideErrY * 0.001));
    field(QStringLiteral("Slew time x axis"))->setText(fiveWide(g.slewTimeX));
    field(QStringLiteral("Slew time y axis"))->setText(fiveWide(g.slewTimeY));
    field(QStringLiteral("ra direction"))->setText(QString(QChar::fromLatin1(g.lastRaDirection)));
    field(QStringLiteral("dec direction"))->setText(QString(QChar::fromLatin1(g.lastDecDirection)));
    const AoState& ao = m_program.ao;
    field(QStringLiteral("x pos"))->setText(fiveWide(ao.leftRight));
    field(QStringLiteral("y pos"))->setText(fiveWide(ao.upDown));
    // The bump letter is shown only while a bump has been recorded with a letter and less than
    // kBumpShownMs has passed since it.
    const bool bumpRecent =
        ao.bumped && ao.lastBumpLetter != 0 && m_program.clock.nowMs() - ao.lastBumpMs < kBumpShownMs;
    field(QStringLiteral("moving mount"))
        ->setText(bumpRecent ? QString(QChar::fromLatin1(ao.lastBumpLetter)) : QString());
    // The same running figures the guide log and the command line report.
    const GuideFigures figures = guideFigures(g);
    // With no frames yet the RMS boxes are left empty rather than showing figures from an empty
    // run.
    if (figures.frames > 0) {
        field(QStringLiteral("RMS RA"))->setText(QString::asprintf("%.2f", figures.ra));
        field(QStringLiteral("RMS Dec"))->setText(QString::asprintf("%.2f", figures.dec));
        field(QStringLiteral("RMS Total"))->setText(QString::asprintf("%.2f", figures.total));
    } else {
        for (const char* name : {"RMS RA", "RMS Dec", "RMS Total"})
            field(QString::fromLatin1(name))->clear();
    }
    field(QStringLiteral("frames"))->setText(QString::number(g.framesGuided));
    // The loops take the frames; the picture of the last one is drawn here.
    const BitmapResult written = writeGuiderPicture(m_program);
    // Only a successful write replaces the shown picture; after a failure the previous picture
    // stays.
    if (written == BitmapResult::Ok)
        m_view->setPicture(loadGuiderPicture(m_program));
    else if (!m_pictureFailureShown) {
        m_pictureFailureShown = true; // once a run: the guiding goes on without the picture
        ShowMessage(m_program.messages, bitmapFailureMessage(written));
    }
    // Repaints the movement box, which reads the current errors through crossOffset.
    m_movement->update();
}

TInfoDialog::TInfoDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Guiding Info"));
    setModal(false);
    auto* layout = new QGridLayout(this);
    int row = 0;
    for (const char* name : {"x", "y", "dx", "dy"}) {
        layout->addWidget(new QLabel(QString::fromLatin1(name), this), row, 0);
        layout->addWidget(namedField(QString::fromLatin1(name), this), row, 1);
        ++row;
    }
}

// Shows the dialog on every call, so each refresh also brings it up; runMain passes the
// main-camera errors already divided by its info divisor.
void TInfoDialog::showValues(double x, double y, double dx, double dy)
{
    field(QStringLiteral("x"))->setText(oneDecimal(x));
    field(QStringLiteral("y"))->setText(oneDecimal(y));
    field(QStringLiteral("dx"))->setText(oneDecimal(dx));
    field(QStringLiteral("dy"))->setText(oneDecimal(dy));
    QDialog::show();
}

QLineEdit* TInfoDialog::field(const QString& name) const
{
    return findChild<QLineEdit*>(name);
}

void installGuidingWindows(Program& program, QWidget* parent)
{
    GuiderState& g = program.guider;
    // Each hook holds a copy of the same shared pointer, so all of them see one dialog; the
    // QPointer turns null when the dialog is deleted on close.
    auto guiding = std::make_shared<QPointer<TGInfoDialog>>();
    auto info = std::make_shared<QPointer<TInfoDialog>>();
    // The windows take the user's input between frames, so they are painted at once.
    const auto paintNow = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };

    // Refreshing before showing makes the first paint carry the current values instead of empty
    // boxes.
    g.openGuidingWindow = [&program, parent, guiding, paintNow] {
        if (!*guiding) {
            *guiding = new TGInfoDialog(program, parent);
            (*guiding)->setAttribute(Qt::WA_DeleteOnClose);
        }
        (*guiding)->refresh();
        (*guiding)->show();
        (*guiding)->raise();
        paintNow();
    };
    g.setGuidingTitle = [guiding, paintNow](const char* title) {
        if (*guiding) {
            (*guiding)->setWindowTitle(QString::fromLatin1(title));
            paintNow();
        }
    };
    g.refreshGuidingWindow = [guiding, paintNow] {
        if (*guiding) {
            (*guiding)->refresh();
            paintNow();
        }
    };
    g.closeGuidingWindow = [&program, guiding] {
        // Cleared even when no window exists, so a run ended through this hook is always seen as
        // stopped.
        program.guider.guidingActive = false;
        if (*guiding)
            (*guiding)->close();
    };
    // Starts at zeros; runMain calls this once the reference is found, before the first
    // correction.
    g.openMainGuidingInfo = [parent, info, paintNow] {
        if (!*info) {
            *info = new TInfoDialog(parent);
            (*info)->setAttribute(Qt::WA_DeleteOnClose);
        }
        (*info)->showValues(0, 0, 0, 0);
        paintNow();
    };
    g.refreshMainGuidingInfo = [info, paintNow](double x, double y, double dx, double dy) {
        if (*info) {
            (*info)->showValues(x, y, dx, dy);
            paintNow();
        }
    };
    g.closeMainGuidingInfo = [info] {
        if (*info)
            (*info)->close();
    };
    // The windows' parent going takes the hooks with it.
    QObject::connect(parent, &QObject::destroyed, [&g] {
        g.openGuidingWindow = nullptr;
        g.setGuidingTitle = nullptr;
        g.refreshGuidingWindow = nullptr;
        g.closeGuidingWindow = nullptr;
        g.openMainGuidingInfo = nullptr;
        g.refreshMainGuidingInfo = nullptr;
        g.closeMainGuidingInfo = nullptr;
    });
}

} // namespace kor
