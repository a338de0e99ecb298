/*
 * Switches the whole application between its normal look and a red-on-black night look, and keeps
 * that choice in a one-line file. Turning on saves the day palette and style sheet, then installs
 * a red palette and appends extra style rules; turning off restores both. A proxy style, installed
 * on the first change, recolours the style's standard icons while the shared flag is on. Loading
 * and saving only touch the file, so callers must apply what they load. toNightImage and
 * nightColour give pictures and marks the same red treatment outside the palette.
 */
#include "shell/NightVision.h"

#include "platform/Paths.h"

#include <QApplication>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

namespace kor {

namespace {

constexpr const char* kOnLine = "NightVision=1";
constexpr const char* kOffLine = "NightVision=0";

// Only applyNightVision sets this, and the style reads it on every icon request, so icons made
// later follow the current mode.
bool g_on = false;
// What the application looked like before night vision, to go back to.
std::optional<QPalette> g_dayPalette;
QString g_dayStyleSheet;

// The style's own icons (the message boxes' information, warning and stop
// signs, the file dialog's) are pictures the palette does not reach: under
// night vision they are handed out in red.
class NightStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override
    {
        const QIcon day = QProxyStyle::standardIcon(icon, option, widget);
        // A null icon passes through unchanged rather than being turned into empty pixmaps.
        if (!g_on || day.isNull())
            return day;
        QIcon night;
        // Several sizes are added so the icon can choose the nearest one; QIcon may return a
        // pixmap smaller than the side requested.
        for (int side : {16, 24, 32, 48, 64, 96, 128}) {
            QImage image = day.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    row[x] = qRgba(std::max({qRed(row[x]), qGreen(row[x]), qBlue(row[x])}), 0, 0, qAlpha(row[x]));
            }
            night.addPixmap(QPixmap::fromImage(image));
        }
        return night;
    }
};

QPalette nightPalette()
{
    const QColor black(0, 0, 0);
    const QColor base(12, 0, 0);
    const QColor button(28, 0, 0);
    const QColor text(210, 0, 0);
    const QColor dimText(110, 0, 0);
    QPalette p;
    // All three groups are filled so inactive windows match active ones; only the disabled group
    // uses the dimmer text.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor fore = disabled ? dimText : text;
        p.setColor(group, QPalette::Window, black);
        p.setColor(group, QPalette::WindowText, fore);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, QColor(20, 0, 0));
        p.setColor(group, QPalette::Text, fore);
        p.setColor(group, QPalette::PlaceholderText, dimText);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, fore);
        p.setColor(group, QPalette::BrightText, QColor(255, 40, 40));
        p.setColor(group, QPalette::ToolTipBase, black);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Highlight, QColor(90, 0, 0));
        p.setColor(group, QPalette::HighlightedText, QColor(255, 60, 60));
        p.setColor(group, QPalette::Link, QColor(230, 40, 40));
        p.setColor(group, QPalette::LinkVisited, QColor(160, 20, 20));
        p.setColor(group, QPalette::Light, QColor(70, 0, 0));
        p.setColor(group, QPalette::Midlight, QColor(50, 0, 0));
        p.setColor(group, QPalette::Mid, QColor(36, 0, 0));
        p.setColor(group, QPalette::Dark, QColor(20, 0, 0));
        p.setColor(group, QPalette::Shadow, black);
    }
    return p;
}

// What the palette leaves to the style: tool tips, the menu's selected item
// and the tick boxes.
constexpr const char* kNightStyleSheet =
    "QToolTip { color: #d20000; background-color: #000000; border: 1px solid #500000; }"
    "QMenu::item:selected, QMenuBar::item:selected { background-color: #5a0000; color: #ff3c3c; }"
    // The style draws the tick boxes' outlines a shade darker than the window,
    // which on black is black: they get a red outline and a red fill when set.
    "QCheckBox::indicator, QRadioButton::indicator { width: 11px; height: 11px; border: 1px solid #8c0000;"
    " background-color: #0c0000; }"
    "QRadioButton::indicator { border-radius: 6px; }"
    "QCheckBox::indicator:checked, QRadioButton::indicator:checked { background-color: #b40000; }"
    "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: #400000; }";

} // namespace

std::filesystem::path nightVisionFile(const Paths& paths)
{
    return paths.root() / kNightVisionFileName;
}

bool loadNightVision(const Paths& paths)
{
    std::ifstream in(nightVisionFile(paths));
    std::string line;
    if (!in || !std::getline(in, line))
        return false;
    // A trailing carriage return is dropped so a file with Windows line endings still matches.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line == kOnLine;
}

std::string saveNightVision(const Paths& paths, bool on)
{
    const std::filesystem::path file = nightVisionFile(paths);
    // The new content goes to a sibling file first, so a failed write leaves the old file as it
    // was.
    std::filesystem::path temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << (on ? kOnLine : kOffLine) << '\n';
        out.flush();
        // The stream is checked after the flush so that a failed write is reported before any
        // rename is tried.
        if (!out)
            return "cannot write " + temporary.string();
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    if (error) {
        // The leftover temporary is removed, and a failure to remove it is not reported.
        std::filesystem::remove(temporary, error);
        return "cannot replace " + file.string();
    }
    return {};
}

void applyNightVision(bool on)
{
    // A call with the current value does nothing, so the saved day palette is never overwritten by
    // the night one.
    if (on == g_on)
        return;
    static bool styled = false;
    if (!styled) {
        // Passes everything through while night vision is off.
        QApplication::setStyle(new NightStyle);
        styled = true;
    }
    if (on) {
        g_dayPalette = QApplication::palette();
        g_dayStyleSheet = qApp->styleSheet();
        QApplication::setPalette(nightPalette());
        // The night rules are appended, so restoring the saved sheet removes only them.
        qApp->setStyleSheet(g_dayStyleSheet + QString::fromLatin1(kNightStyleSheet));
    } else {
        qApp->setStyleSheet(g_dayStyleSheet);
        // A default palette is the fallback when none was saved.
        QApplication::setPalette(g_dayPalette.value_or(QPalette()));
    }
    g_on = on;
}

bool nightVisionOn()
{
    return g_on;
}

void toNightImage(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = row[x];
            // Alpha becomes opaque; the image must be 32-bit so that each scan line can be read as
            // QRgb values.
            row[x] = qRgb(std::max({qRed(c), qGreen(c), qBlue(c)}), 0, 0);
        }
    }
}

QColor nightColour(const QColor& colour)
{
    // The floor of 120 keeps dark marks visible: (30, 60, 10) gives red 120, while (200, 50, 0)
    // gives red 200.
    return QColor(std::max({colour.red(), colour.green(), colour.blue(), 120}), 0, 0);
}

} // namespace kor
