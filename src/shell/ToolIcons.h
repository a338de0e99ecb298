#pragma once

#include "shell/CommandMap.h"

#include <QColor>
#include <QIcon>

namespace kor {

// The tool bar's icons: simple line drawings of the program's own, kept as SVG
// in the program's resources (":/toolbar/NAME.svg") and drawn in one ink, so
// they follow the palette (dark on the day palette, red under night vision).
// Each icon holds a 24-pixel and a 48-pixel drawing for normal and doubled
// screens, and a faded ink for its disabled look.

// The icon's file stem for a tool-bar command; null for a command without one.
const char* toolBarIconName(CommandId id);
// The second look of a two-state button (the halved display and the display
// stretch when they are on); null for a command without one.
const char* toolBarOnIconName(CommandId id);

// The named icon drawn in `ink`; a null icon for a name that has no drawing.
QIcon toolBarIcon(const char* name, const QColor& ink);

} // namespace kor
