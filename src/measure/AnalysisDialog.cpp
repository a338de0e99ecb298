/*
 * Builds the four modeless analysis windows: histogram, 3-D plot, row profile and pixel values.
 * TAnalysisWindowDialog sets a flag in program.measure while a window lives. releaseOnce clears
 * that flag and runs the release callback, triggered by whichever of closeEvent, done or the
 * destructor comes first. Each plot is a PlotView that paints through a callable from its dialog:
 * the histogram is redrawn from the workspace counters on every paint, the row profile from an
 * image captured at construction, and the 3-D plot is copied from a picture that build() draws
 * once. The row and values windows install hooks in program.measure, and their release callbacks
 * set those hooks back to null.
 */
#include "measure/AnalysisDialog.h"

#include "messages/Messages.h"
#include "program/Program.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kor {

namespace {

// The first colour is for histogram bars that fit, the profile line and level or falling 3-D
// segments; the second is for cut bars and rising segments.
const QColor kFirstColour(0, 0, 160);
const QColor kSecondColour(200, 0, 0);

// A fixed-size area that paints through `paint`, in the client coordinates the
// plots are given in.
class PlotView : public QWidget {
public:
    // The fixed size lets the dialogs' SetFixedSize layouts fit the window around the plot;
    // `paint` draws in this widget's own coordinates.
    PlotView(QSize size, std::function<void(QPainter&)> paint, QWidget* parent)
        : QWidget(parent), m_paint(std::move(paint))
    {
        setFixedSize(size);
        setObjectName("plot");
    }

protected:
    // Nothing is cached here, so whatever the callable reads is read again on each paint event.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_paint(painter);
    }

private:
    std::function<void(QPainter&)> m_paint;
};

QPushButton* button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    // Without this, a button in a QDialog becomes the default when focused and Enter would press
    // it.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* readOut(const char* name, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setReadOnly(true);
    field->setFixedWidth(80);
    return field;
}

} // namespace

// ---- Common --------------------------------------------------------------------

TAnalysisWindowDialog::TAnalysisWindowDialog(Program& program, bool& flag, std::function<void()> release,
                                             QWidget* parent)
    : QDialog(parent), m_program(program), m_flag(flag), m_release(std::move(release))
{
    // With WA_DeleteOnClose, close() deletes the window, and the flag and hooks it set are then
    // taken back by releaseOnce.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // `flag` is a reference into program.measure, so Program must outlive the dialog.
    m_flag = true;
}

TAnalysisWindowDialog::~TAnalysisWindowDialog()
{
    releaseOnce();
}

void TAnalysisWindowDialog::releaseOnce()
{
    // closeEvent, done and the destructor can all reach this for one window, for example a close
    // followed by deletion; the guard keeps the flag clearing and `release` to a single run.
    if (m_released)
        return;
    m_released = true;
    m_flag = false;
    if (m_release)
        m_release();
}

void TAnalysisWindowDialog::closeEvent(QCloseEvent* event)
{
    releaseOnce();
    // Releasing before the base handler means the hooks are gone by the time WA_DeleteOnClose
    // deletes the window.
    QDialog::closeEvent(event);
}

void TAnalysisWindowDialog::done(int result)
{
    releaseOnce();
    // done() only hides the window, so without deleteLater an Escape would leave a hidden dialog
    // alive with its flag already cleared.
    QDialog::done(result);
    deleteLater(); // Escape hides a dialog without closing it
}

QWidget* TAnalysisWindowDialog::helpAndClose(const QString& caption, const QString& text)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* help = button("Help", row);
    help->setObjectName("help");
    auto* close = button("Close", row);
    close->setObjectName("close");
    layout->addStretch();
    layout->addWidget(help);
    layout->addWidget(close);
    // caption and text are captured by value, since the QString arguments do not outlive this
    // call.
    connect(help, &QPushButton::clicked, this,
            [this, caption, text] { ShowFreeText(m_program.messages, caption.toStdString(), text.toStdString()); });
    // close() goes through closeEvent, so the Close button releases and deletes like the title-bar
    // close.
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    return row;
}

// ---- Histogram -------------------------------------------------------------------

THistDialog::THistDialog(Program& program, QWidget* parent)
    : TAnalysisWindowDialog(program, program.measure.histogramOpen, {}, parent)
{
    setWindowTitle("Histogram of Current Image");
    // The counts listing goes at the right of the bars; drawText wraps nothing and starts at the
    // top-left corner of this rectangle.
    const QRect listingArea(QPoint(270, 2), QPoint(390, 270));
    auto* view = new PlotView(
        QSize(400, 275),
        [this, listingArea](QPainter& painter) {
            // The whole widget is repainted from scratch each time, so it is first cleared to the
            // dialog background.
            painter.fillRect(painter.window(), palette().window());
            // The picture is recomputed from Histogram256 on every paint, so a repaint shows the
            // counters as they are then.
            const HistogramPicture picture = histogramPicture(m_program.workspace.Histogram256.data());
            painter.setPen(Qt::black);
            for (const PlotSegment& s : histogramAxes())
                painter.drawLine(s.from.x, s.from.y, s.to.x, s.to.y);
            for (const HistogramBar& bar : picture.bars) {
                painter.setPen(bar.cut ? kSecondColour : kFirstColour);
                // Each bar is a vertical line from the common base up to its top; a cut bar's top
                // is where it was cut.
                painter.drawLine(bar.x, kHistogramBarBase, bar.x, bar.top);
            }
            QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setPointSize(8);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(listingArea, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(picture.listing));
        },
        this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view);
    layout->addWidget(helpAndClose(
        "TarnA - Display Histogram",
        "The histogram shows how many pixels of the current image have each brightness, from black at the left "
        "to white at the right; each bar stands for 256 levels of the 16-bit image.\n\nBars taller than the "
        "window are cut at the top and drawn in red, and the first 15 of them are listed at the right with "
        "their counts."));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// ---- 3-D plot ----------------------------------------------------------------------

T3DDialog::T3DDialog(Program& program, QWidget* parent)
    : TAnalysisWindowDialog(program, program.measure.plot3dOpen, {}, parent),
      m_image(capturePlotImage(program.workspace))
{
    setWindowTitle("3-D Intensity Plot");
    const QSize size(900, 320);
    // Traces only ever add lines, so the picture starts white and accumulates them.
    m_picture = QImage(size, QImage::Format_RGB32);
    m_picture.fill(Qt::white);
    m_view = new PlotView(
        size, [this](QPainter& painter) { painter.drawImage(0, 0, m_picture); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    layout->addWidget(helpAndClose(
        "KOR_T53K_USB - 3-D Intensity Plot",
        "The plot shows the image as a landscape seen from below its bottom edge: every 16th row (every 8th "
        "of a binned image) is drawn as a line whose height follows the brightness, the nearest row in front.\n\n"
        "Rising parts are drawn in red, level and falling parts in blue. The plot shows the image as it was when "
        "the window opened."));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void T3DDialog::build()
{
    // Level ground in blue, so that what rises out of it stands out in red.
    const QPen rising(kSecondColour), falling(kFirstColour);
    for (const PlotTrace& trace : plot3dTraces(m_image)) {
        {
            // The painter lives only inside this block, so it has ended its work on m_picture
            // before repaint copies the picture.
            QPainter painter(&m_picture);
            for (std::size_t j = 1; j < trace.points.size(); ++j) {
                const TracePoint& a = trace.points[j - 1];
                const TracePoint& b = trace.points[j];
                // Segment j takes its colour from its end point, so a segment climbing to b is
                // red.
                painter.setPen(b.rising ? rising : falling);
                painter.drawLine(a.x, a.y, b.x, b.y);
            }
        }
        // repaint draws at once rather than queueing like update, so each trace shows as it is
        // drawn even though build() does not return to the event loop in between; a hidden view is
        // skipped.
        if (m_view->isVisible())
            m_view->repaint();
    }
}

// ---- Row profile --------------------------------------------------------------------

TRowDialog::TRowDialog(Program& program, std::function<void()> restoreCursor, QWidget* parent)
    : TAnalysisWindowDialog(
          program, program.measure.rowPlotMode,
          [&program, restoreCursor = std::move(restoreCursor)] {
              // Clearing the hook stops clicks after closing from reaching a deleted dialog;
              // `restoreCursor` may be empty.
              program.measure.rowPlotClick = nullptr;
              if (restoreCursor)
                  restoreCursor();
          },
          parent),
      m_image(capturePlotImage(program.workspace))
{
    setWindowTitle("INTENSITY PROFILE OF ONE ROW");
    m_rowField = readOut("row", this);
    m_view = new PlotView(
        QSize(904, 204),
        [this](QPainter& painter) {
            // Only the plot rectangle inside the widget is cleared before the line is drawn again.
            painter.fillRect(QRect(QPoint(2, 2), QPoint(900, 200)), palette().window());
            // The line is rebuilt on each paint from the captured image and the current row, so
            // chooseRow only has to schedule a paint.
            const std::vector<PlotPoint> line = polyline();
            std::vector<QPoint> points;
            points.reserve(line.size());
            for (const PlotPoint& p : line)
                points.emplace_back(p.x, p.y);
            painter.setPen(kFirstColour);
            painter.drawPolyline(points.data(), int(points.size()));
        },
        this);
    auto* rowLine = new QHBoxLayout;
    rowLine->addWidget(new QLabel("Row", this));
    rowLine->addWidget(m_rowField);
    rowLine->addWidget(new QLabel("Click on the image to choose the row", this));
    rowLine->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rowLine);
    layout->addWidget(m_view);
    layout->addWidget(helpAndClose(
        "KOR_T53K_USB - Row Intensity Plot",
        "The plot shows the brightness along one row of the image, from its left edge at the left; the higher "
        "the line, the brighter the image.\n\nClick on the image with the left mouse button to choose the row. "
        "The plot shows the image as it was when the window opened."));
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The hook gets a picture position; only its row is used. chooseRow below shows the starting
    // row kFirstProfileRow in the field and plot.
    program.measure.rowPlotClick = [this](int, int y) { chooseRow(y); };
    chooseRow(m_profileRow);
}

void TRowDialog::chooseRow(int pictureRow)
{
    m_profileRow = pictureRow;
    m_rowField->setText(QString::number(m_profileRow));
    // update queues a paint, which rebuilds the polyline for the new row.
    m_view->update();
}

std::vector<PlotPoint> TRowDialog::polyline() const
{
    // The start point comes first, so the line has at least one point even when rowProfile returns
    // no samples.
    std::vector<PlotPoint> line{kProfileStart};
    // profileImageRow turns the picture row into an image row, taking BinDisplay into account.
    for (const ProfileSample& s : rowProfile(m_image, profileImageRow(m_profileRow, m_program.workspace.BinDisplay)))
        line.push_back(s.point);
    return line;
}

// ---- Pixel values --------------------------------------------------------------------

TValuesDialog::TValuesDialog(Program& program, std::function<QPoint()> scrollOffset,
                             std::function<void(PlaneChoice)> choosePlane, QWidget* parent)
    : TAnalysisWindowDialog(
          program, program.measure.valuesOpen, [&program] { program.measure.valuesMove = nullptr; }, parent),
      m_scrollOffset(std::move(scrollOffset)), m_x(readOut("x", this)), m_y(readOut("y", this)),
      m_red(readOut("red", this)), m_green(readOut("green", this)), m_blue(readOut("blue", this)),
      m_luminance(readOut("luminance", this))
{
    setWindowTitle("Pixel Value");
    // A fixed-pitch font keeps the luminance text aligned from one reading to the next.
    m_luminance->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* form = new QFormLayout;
    form->addRow("X", m_x);
    form->addRow("Y", m_y);
    form->addRow("Lumens", m_luminance);
    form->addRow("R", m_red);
    form->addRow("G", m_green);
    form->addRow("B", m_blue);

    auto* planes = new QHBoxLayout;
    const std::pair<const char*, PlaneChoice> choices[] = {{"Red", PlaneChoice::Red},
                                                           {"Green", PlaneChoice::Green},
                                                           {"Blue", PlaneChoice::Blue},
                                                           {"Lumens", PlaneChoice::Luminance},
                                                           {"Normal", PlaneChoice::Normal}};
    for (const auto& [text, choice] : choices) {
        auto* b = button(text, this);
        // The init-capture copies `choice`, because C++17 lambdas cannot capture a structured
        // binding by name.
        connect(b, &QPushButton::clicked, this, [choosePlane, choice = choice] { choosePlane(choice); });
        planes->addWidget(b);
    }

    auto* bottom = new QHBoxLayout;
    auto* help = button("Help", this);
    help->setObjectName("help");
    auto* finished = button("Finished", this);
    bottom->addStretch();
    bottom->addWidget(help);
    bottom->addWidget(finished);
    connect(help, &QPushButton::clicked, this, [this] {
        ShowFreeText(m_program.messages, "KOR_T53K_USB - Pixel Values",
                     "Move the pointer over the image to see the values of the pixel under it: its position, its "
                     "brightness (Lumens) and, on a colour image, its red, green and blue.\n\nRed, Green, Blue and "
                     "Lumens show that plane of a colour image alone in grey; Normal shows the colours again. "
                     "Finished shows the colours again and closes the window.");
    });
    connect(finished, &QPushButton::clicked, this, [this, choosePlane] {
        // The colours are restored before closing, so the display does not stay on one plane after
        // the window goes.
        choosePlane(PlaneChoice::Normal);
        close();
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(planes);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The hook receives picture positions from the main picture until release sets it back to
    // null.
    program.measure.valuesMove = [this](int x, int y) { pointerAt(QPoint(x, y)); };
}

void TValuesDialog::pointerAt(QPoint picturePosition)
{
    // A missing scroll callback counts as no scroll.
    const QPoint scroll = m_scrollOffset ? m_scrollOffset() : QPoint();
    // For example, picture (300, 200) with scroll (100, 50) gives client (200, 150); both the
    // client position and the scroll go to pixelValuesUnderPointer.
    const QPoint client = picturePosition - scroll;
    const std::optional<PixelValues> values =
        pixelValuesUnderPointer(m_program.workspace, client.x(), client.y(), scroll.x(), scroll.y());
    // An empty result leaves every field with its last text.
    if (!values)
        return;
    m_x->setText(QString::number(values->x));
    m_y->setText(QString::number(values->y));
    m_red->setText(QString::number(values->red));
    m_green->setText(QString::number(values->green));
    m_blue->setText(QString::number(values->blue));
    m_luminance->setText(QString::fromStdString(luminanceText(values->luminance)));
}

} // namespace kor
