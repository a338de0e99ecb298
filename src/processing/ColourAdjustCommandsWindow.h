#pragma once

class QWidget;

namespace kor {

class Program;

// The colour adjustment commands of the "Colour" menu. Each shows message 69
// on an image that is not colour converted (before any dialog), shows the
// wait cursor while it works and ends with Redisplay.
void colourBalanceCommand(Program& program, QWidget* parent);          // "Set Colour &Balance"
void balanceColourHistogramCommand(Program& program, QWidget* parent); // "Balance Colour &Histogram"
void adjustChromatismCommand(Program& program, QWidget* parent);       // "Adjust Chroma&tism"
void colourOverloadCommand(Program& program, QWidget* parent);         // "Colour &Overload Smoothing"
void lowPassColourCommand(Program& program, QWidget* parent);          // "&Low Pass Colour Filter "
void antiAliasCommand(Program& program, QWidget* parent);              // "&Apply Anti-Alias Filter"

} // namespace kor
