/*
 * Maps tool-bar commands to icon names and draws those icons from SVG resources in a single ink
 * colour. Names come from a fixed table or, for two-state buttons, from a switch. toolBarIcon
 * renders the named drawing at two sizes, each in full ink for the normal mode and faded ink for
 * the disabled mode.
 */
#include "shell/ToolIcons.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <utility>

namespace kor {

namespace {

using C = CommandId;

// Searched linearly; the first entry for a command wins, and a command absent here gets no icon.
constexpr std::pair<CommandId, const char*> kIconNames[] = {
    {C::FileSave, "save"},
    {C::FileSaveFits, "save-fits"},
    {C::FileOpen, "open"},
    {C::CameraInterface, "camera"},
    {C::AutoGuiderCamera, "guider"},
    {C::BinHighResDisplay, "bin"},
    {C::UseDisplayStretch, "display-stretch"},
    {C::DontUseDisplayStretch, "display-stretch-on"},
    {C::MaxPaletteStretch, "palette-stretch"},
    {C::SetProgramDefaults, "settings"},
    {C::Photometry, "photometry"},
    {C::ShowValues, "values"},
    {C::SynthesizeColour, "colour"},
    {C::SetColourBalance, "balance"},
    {C::AntiAliasFilter, "antialias"},
    {C::LowPassColourFilter, "lowpass"},
    {C::NormalStretch, "normal-stretch"},
    {C::NonLinearStretch, "nonlinear"},
    {C::PowerLawStretch, "power-law"},
    {C::RemoveBackground, "remove-background"},
    {C::UnsharpMask, "unsharp"},
    {C::MedianFilter, "median"},
    {C::SubtractDarkFrame, "dark"},
    {C::ApplyFlatField, "flat"},
    {C::MergeImages, "merge"},
    {C::TelescopeControl, "telescope"},
};

constexpr int kIconSide = 24;
// The disabled ink's alpha multiplies with the drawing's coverage, so a fully covered pixel ends
// at 35% opacity.
constexpr double kDisabledInkAlpha = 0.35;

QPixmap drawn(QSvgRenderer& renderer, int side, const QColor& ink)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, side, side));
    // The drawing's coverage, in the ink.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), ink);
    p.end();
    return QPixmap::fromImage(image);
}

} // namespace

const char* toolBarIconName(CommandId id)
{
    for (const auto& [command, name] : kIconNames)
        if (command == id)
            return name;
    return nullptr;
}

const char* toolBarOnIconName(CommandId id)
{
    switch (id) {
    case C::BinHighResDisplay: return "bin-on";
    case C::UseDisplayStretch: return "display-stretch-on";
    default: return nullptr;
    }
}

QIcon toolBarIcon(const char* name, const QColor& ink)
{
    if (!name)
        return {};
    QSvgRenderer renderer(QStringLiteral(":/toolbar/%1.svg").arg(QString::fromLatin1(name)));
    // A missing resource or an unreadable drawing gives a null icon, the same as a null name.
    if (!renderer.isValid())
        return {};
    QColor faded = ink;
    faded.setAlphaF(float(kDisabledInkAlpha));
    QIcon icon;
    for (int scale : {1, 2}) {
        icon.addPixmap(drawn(renderer, kIconSide * scale, ink), QIcon::Normal);
        icon.addPixmap(drawn(renderer, kIconSide * scale, faded), QIcon::Disabled);
    }
    return icon;
}

} // namespace kor
