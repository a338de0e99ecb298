/*
 * Builds the two colour adjustment dialogs and the histogram picture the balance dialog shows for
 * each colour. The balance dialog gets histograms counted by its caller, draws each plane's 128
 * bins as bars two pixels wide, and reads its Start, Min and Max controls and the saturation spin
 * box back into the values ColourBalanceApply takes. The chromatism dialog lays four spin boxes in
 * a grid and returns them as ChromatismOffsets. Both make fresh controls at their defaults on each
 * construction, and only the saturation starts from the settings.
 */
#include "processing/ColourAdjustDialog.h"

#include "processing/ProcessingWidgetsQt.h"
#include "program/Program.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kor {

namespace {

const char* const kColourNames[3] = {"Red", "Green", "Blue"};

// A bar cut at the top of the picture is drawn in this colour.
const QColor kCutBarColour(255, 200, 0);

} // namespace

ColourHistogramPicture::ColourHistogramPicture(const std::array<std::uint32_t, kColourHistogramBins>& counts,
                                               QColor colour, QWidget* parent)
    : QWidget(parent), m_counts(counts), m_colour(colour)
{
    // Two pixels of width per bin give 256 in all; the extra two rows of height keep one black row
    // above the tallest bar and one below every bar.
    setFixedSize(2 * kColourHistogramBins, kMaxBarHeight + 2);
}

int ColourHistogramPicture::barHeight(std::uint32_t count)
{
    // Example: 3000 pixels give a bar of 200; 0 to 14 give 0 and draw nothing; 3165 or more would
    // pass 210 and are held at 210.
    return int(std::min<std::uint32_t>(count / kCountPerPixel, kMaxBarHeight));
}

bool ColourHistogramPicture::barCut(std::uint32_t count)
{
    // Cut only when the uncut height passes 210: counts of 3150 to 3164 reach the top of the
    // picture but keep their colour.
    return count / kCountPerPixel > std::uint32_t(kMaxBarHeight);
}

void ColourHistogramPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // A bar of height h covers rows base - h to base - 1, so the bottom row always stays black.
    const int base = height() - 1;
    for (int bin = 0; bin < kColourHistogramBins; ++bin) {
        const int h = barHeight(m_counts[bin]);
        if (h > 0)
            painter.fillRect(2 * bin, base - h, 2, h, barCut(m_counts[bin]) ? kCutBarColour : m_colour);
    }
}

TColourBalanceDialog::TColourBalanceDialog(Program& program, const ColourHistograms& histograms, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Colour Starting Balance");
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    const QColor barColours[3] = {QColor(255, 60, 60), QColor(60, 220, 60), QColor(80, 120, 255)};
    for (int c = 0; c < 3; ++c) {
        auto* box = new QGroupBox(kColourNames[c], this);
        auto* column = new QVBoxLayout(box);
        m_pictures[c] = new ColourHistogramPicture(histograms.counts[c], barColours[c], box);
        column->addWidget(m_pictures[c]);
        // The controls always start at the ColourBalance defaults, so accepting without moving
        // them gives a balance at its defaults and the planes are left alone.
        m_start[c] = new ScrollValue("Start", kBalanceStartMin, kBalanceStartMax, 0, box);
        m_min[c] = new ScrollValue("Min", 0, kBalanceLimitMax, 0, box);
        m_max[c] = new ScrollValue("Max", 0, kBalanceLimitMax, kBalanceLimitMax, box);
        for (ScrollValue* control : {m_start[c], m_min[c], m_max[c]}) {
            control->bar()->setMinimumWidth(120);
            column->addWidget(control);
        }
        columns->addWidget(box);
    }
    layout->addLayout(columns);
    auto* saturationRow = new QHBoxLayout;
    saturationRow->addWidget(new QLabel("Saturation Factor", this));
    m_saturation = new QSpinBox(this);
    m_saturation->setRange(kSaturationMin, kSaturationMax);
    // A stored value outside 1 to 9 is shown clamped into that range.
    m_saturation->setValue(std::clamp<int>(program.settings.colourSetting, kSaturationMin, kSaturationMax));
    saturationRow->addWidget(m_saturation);
    saturationRow->addStretch(1);
    layout->addLayout(saturationRow);
    layout->addWidget(addDialogButtons(
        this, program, "TARNCOL - Balance Colours",
        "Use controls to vary the starting value for each colour. You may increase the intensity of a colour by "
        "making the starting value negative.\n\nThe overall colour saturation of the image can be changed by "
        "varying the colour saturation field. A value of 2 is recommended for most images. ",
        "Apply"));
}

// Min above Max is passed on as it is; the dialog does not order the pair.
ColourBalance TColourBalanceDialog::balance() const
{
    ColourBalance b;
    for (int c = 0; c < 3; ++c) {
        b.start[c] = m_start[c]->value();
        b.min[c] = m_min[c]->value();
        b.max[c] = m_max[c]->value();
    }
    return b;
}

int TColourBalanceDialog::saturation() const
{
    return m_saturation->value();
}

TChromaticDialog::TChromaticDialog(Program& program, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("CHROMATIC ADJUSTMENT");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Left / Right", this), 0, 1);
    grid->addWidget(new QLabel("Up / Down", this), 0, 2);
    const char* rows[2] = {"Red", "Blue"};
    for (int r = 0; r < 2; ++r) {
        grid->addWidget(new QLabel(rows[r], this), r + 1, 0);
        for (int d = 0; d < 2; ++d) {
            auto* box = new QSpinBox(this);
            box->setRange(-kChromatismLimit, kChromatismLimit);
            box->setValue(0);
            box->setObjectName(QString("%1%2").arg(rows[r]).arg(d == 0 ? "Horizontal" : "Vertical"));
            // Index 2 r + d keeps the order offsetControl documents: red horizontal, red vertical,
            // blue horizontal, blue vertical.
            m_offsets[2 * r + d] = box;
            grid->addWidget(box, r + 1, d + 1);
        }
    }
    layout->addLayout(grid);
    layout->addWidget(addDialogButtons(this, program, "TARNCOL - Adjust Chromatism",
                                       "If you see chromatic fringes in your image you can attempt to remove them by "
                                       "adjusting the red and blue data sets relative to the green.\n\nTry changing "
                                       "just one pixel at a time."));
}

ChromatismOffsets TChromaticDialog::offsets() const
{
    // The braced values fill ChromatismOffsets in field order, which matches the index order of
    // m_offsets.
    return {m_offsets[0]->value(), m_offsets[1]->value(), m_offsets[2]->value(), m_offsets[3]->value()};
}

} // namespace kor
