#pragma once

#include <QColor>
#include <QImage>

#include <filesystem>
#include <string>

namespace kor {

class Paths;

// "Night Vision": the whole application red on black, so the screen does not
// spoil the eyes' dark adaptation at the telescope. The choice is kept in a
// small file of its own beside the settings file ("NightVision=1" or
// "NightVision=0"), so the settings file keeps its fixed layout.

inline constexpr const char* kNightVisionFileName = "KOR_T53K.night";
std::filesystem::path nightVisionFile(const Paths& paths);

// The remembered choice; off when the file is missing or says anything else.
bool loadNightVision(const Paths& paths);
// Writes the choice (through a temporary file renamed over the old one). An
// empty result is success; otherwise the reason it could not be written.
std::string saveNightVision(const Paths& paths, bool on);

// Turns the application's palette and style sheet to red on black, or back to
// what they were before. Every window, open or opened later (message boxes
// too), follows.
void applyNightVision(bool on);
bool nightVisionOn();

// A picture for the screen in night vision: each pixel becomes red at the
// brightness of its brightest colour. In place; the image must be 32-bit RGB.
void toNightImage(QImage& image);
// The red a mark of this colour is drawn in under night vision.
QColor nightColour(const QColor& colour);

} // namespace kor
