#pragma once

#include "processing/ColourAdjust.h"

#include <QDialog>
#include <QWidget>

#include <array>

class QSpinBox;

namespace kor {

class Program;
class ScrollValue;

// One colour's histogram picture in the colour balance dialog: 128 bars of
// count / 15 pixels, cut at 210 and then drawn in a warning colour.
class ColourHistogramPicture : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCountPerPixel = 15;
    static constexpr int kMaxBarHeight = 210;

    ColourHistogramPicture(const std::array<std::uint32_t, kColourHistogramBins>& counts, QColor colour,
                           QWidget* parent = nullptr);

    // The height drawn for a bin, and whether it was cut.
    static int barHeight(std::uint32_t count);
    static bool barCut(std::uint32_t count);
    const std::array<std::uint32_t, kColourHistogramBins>& counts() const { return m_counts; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::array<std::uint32_t, kColourHistogramBins> m_counts;
    QColor m_colour;
};

// "Colour Starting Balance": per colour a histogram picture and the Start,
// Min and Max controls (reset to their defaults every time it opens), and the
// "Saturation Factor" kept in the settings file.
class TColourBalanceDialog : public QDialog {
    Q_OBJECT
public:
    TColourBalanceDialog(Program& program, const ColourHistograms& histograms, QWidget* parent = nullptr);

    ColourBalance balance() const;
    int saturation() const;

    ScrollValue* startControl(int colour) const { return m_start[colour]; }
    ScrollValue* minControl(int colour) const { return m_min[colour]; }
    ScrollValue* maxControl(int colour) const { return m_max[colour]; }
    QSpinBox* saturationControl() const { return m_saturation; }
    ColourHistogramPicture* picture(int colour) const { return m_pictures[colour]; }

private:
    std::array<ScrollValue*, 3> m_start{}, m_min{}, m_max{};
    std::array<ColourHistogramPicture*, 3> m_pictures{};
    QSpinBox* m_saturation = nullptr;
};

// "CHROMATIC ADJUSTMENT": the red and blue planes' offsets against green,
// each -3 to 3, zero every time it opens.
class TChromaticDialog : public QDialog {
    Q_OBJECT
public:
    explicit TChromaticDialog(Program& program, QWidget* parent = nullptr);

    ChromatismOffsets offsets() const;

    // 0 red horizontal, 1 red vertical, 2 blue horizontal, 3 blue vertical.
    QSpinBox* offsetControl(int which) const { return m_offsets[which]; }

private:
    std::array<QSpinBox*, 4> m_offsets{};
};

} // namespace kor
