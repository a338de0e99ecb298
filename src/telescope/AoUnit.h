#pragma once

#include <string>

namespace kor {

class Program;
struct Settings;

// The adaptive-optics unit: a tip-tilt plate between telescope and camera,
// with a mount-guiding output of its own. It is moved in steps; its offset
// from centre is kept in program.ao, the mount is pushed when the offset grows
// large, and the plate is re-centred. In serial mode it takes 7-character
// commands ('G' tilt or 'M' mount, a direction 'N', 'S', 'T' (east) or 'W',
// five digits) and "K" to centre, on the serial route of the telescope
// commands; in parallel mode single bytes on the guide-output lines (east 7,
// north 11, south 13, west 14, all released 15, and 0). Every wait goes
// through the program's Clock.

inline constexpr int kAoLimitSteps = 80; // a move beyond this from centre is refused
inline constexpr int kAoBumpSteps = 50;  // beyond this the mount is pushed
inline constexpr unsigned kAoBumpIntervalMs = 700;

// The tip-tilt's direction letters. "Swap AO Up/Down" exchanges 'n' and 's',
// "Swap AO Left/Right" 'e' and 'w'; callers pick a letter through them.
struct AoLetters {
    char north = 'n', south = 's', east = 'e', west = 'w';
};
AoLetters aoLetters(const Settings& settings);

// The mount-bump letters. "Swap Mount N/S" exchanges 'N' and 'S', "Swap
// Mount E/W" 'T' and 'W'.
struct BumpLetters {
    char north = 'N', south = 'S', east = 'T', west = 'W';
};
BumpLetters bumpLetters(const Settings& settings);

// "G", "M" with a direction and a count of five digits ("GN00001").
std::string aoCommand(char command, char direction, int count);
// The count of a mount bump: 400 / rate (a rate below 1 counts as 1), halved
// again when half rate is chosen.
int aoBumpCount(int pixelsPerSecond, bool halfRate);

// Sends a command to the unit: in parallel mode its first byte as the guide
// outputs, else the characters on the serial route followed by 50 ms of
// quiet (a command beginning with 'H' must be echoed with 'H'). False when
// it could not be sent (the failure has been shown).
bool AoSend(Program& program, const std::string& command);

// One tip-tilt correction of `steps` toward the direction letter 'n', 's',
// 'e' or 'w'. In serial mode the position changes first; a position beyond
// ±80 is refused (ao.atLimit set, nothing sent), and beyond ±50 the mount is
// pushed back through the unit, at most once every 700 ms.
// Each returns false when a command could not be sent (the failure has been
// shown); a move refused at the limit is not a failure.
bool AoMove(Program& program, char letter, int steps);
// A mount move through the unit (the guider panel's arrows, count 100).
bool AoMountMove(Program& program, char letter, int count);
// "Centralise AO": the plate to centre, the positions to 0.
bool CentreAo(Program& program);
// After a guided exposure: the plate walked back to centre by the opposite moves.
bool CentreAoAfterExposure(Program& program);

} // namespace kor
