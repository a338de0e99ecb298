#pragma once

#include "telescope/Telescope.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kor {

class Program;

// What the two telescope panels do, without their widgets: the range rules of
// the goto fields, the planet numbers, the rate and focus choices kept in the
// command texts, and the arrows' rule that one move runs at a time.

inline constexpr const char* kMoveTelescopeTitle = "KOR_T53K_USB Move Telescope";
inline constexpr const char* kSocketMoveTitle = "Move Telescope";
inline constexpr const char* kObjectOutOfRange = "Object out of range - try again";
inline constexpr const char* kObjectOutOfRangeCaption = "KOR_T53K - Control Telescope";
inline constexpr const char* kInvalidCoordinates =
    "Invalid Co-ordinates set.\n\nRange is R.A. 0hr 00min, to 23hr 59mins\n"
    "        Dec  -89deg 00min, to +89deg 59mins";
inline constexpr const char* kControlTelescopeCaption = "TarnB - Control Telescope";
inline constexpr const char* kControlTelescopeHelp =
    "Enter a Messier or CNGC number and press the GoTo Object button.\n\nIf you enter both numbers the "
    "Messier will be favoured. To use CGNC numbers ensure the Messier number is 0";

inline constexpr int kLastMessier = 110;
inline constexpr int kLastCngc = 7815;

// A catalogue object as the mount selects it: kind 'm' Messier, 'c' CNGC,
// 's' the mount's star list (which also numbers the planets).
struct CatalogueTarget {
    char kind;
    int number;
    bool operator==(const CatalogueTarget&) const = default;
};

// "GoTo Object": Messier 1 to 110 wins; else CNGC 1 to 7815; else nothing
// (out of range).
std::optional<CatalogueTarget> catalogueTarget(int messier, int cngc);

// A coordinate goto as typed. `south` is a declination typed as "-0", which
// the degrees alone cannot carry.
struct CoordinateTarget {
    int raHours = 0, raMinutes = 0, decDegrees = 0, decMinutes = 0;
    bool south = false;
};
// "Go To ": right ascension 0h00m to 23h59m, declination -89 to +89 degrees
// with 0 to 59 minutes.
bool coordinatesValid(const CoordinateTarget& target);

// A whole number as typed in an edit, spaces around it allowed; nothing for
// any other text.
std::optional<int> typedNumber(std::string_view text);
// The four coordinate fields as typed; nothing when one is not a whole number
// or the values are outside the ranges. "-0" degrees is south.
std::optional<CoordinateTarget> typedCoordinates(std::string_view raHours, std::string_view raMinutes,
                                                 std::string_view decDegrees, std::string_view decMinutes);

struct Planet {
    const char* name;
    int number; // in the mount's star list
};
inline constexpr std::array<Planet, 8> kPlanets{{
    {"Mercury", 901},
    {"Venus", 902},
    {"Mars", 904},
    {"Jupiter", 905},
    {"Saturn", 906},
    {"Uranus", 907},
    {"Neptune", 908},
    {"Pluto", 909},
}};
// The planet of that name, any letter case; nothing for another name.
std::optional<Planet> planetNamed(std::string_view name);

// The rate radios "Slew", "Find", "Centre", "Guide" and their commands.
enum class MoveRate { Slew, Find, Centre, Guide };
const char* rateCommand(MoveRate rate);
// The radio shown checked for a rate command: by its fourth character.
MoveRate rateOf(const std::string& slewRateCommand);
// The focus radios "Fast" and "Slow".
const char* focusSpeedCommand(bool fast);
bool focusIsFast(const std::string& focusSpeedCommand);

// The arrows of both panels.
enum class Arrow { West, East, North, South, FocusIn, FocusOut };

// The arrows' rule: a press starts a move only when none of its kind (mount or
// focuser) is running, and the end of the press stops the running one. The
// presses a held arrow repeats send nothing. On the autoguider socket the
// mount arrows hold the socket's output instead of sending moves.
class ManualMoves {
public:
    explicit ManualMoves(bool guideSocket = false) : m_guideSocket(guideSocket) {}

    // True when the press started a move.
    bool press(Program& program, Arrow arrow);
    // True when a running move was stopped.
    bool release(Program& program, bool focuser);

    bool manualMoveActive() const { return m_moveActive; }
    bool manualFocusActive() const { return m_focusActive; }

private:
    bool m_guideSocket;
    bool m_moveActive = false;
    bool m_focusActive = false;
};

// The move command of a mount arrow: "#:Mw#" and the like, with the letter
// the direction settings give that arrow.
std::string moveCommandFor(const Program& program, Arrow arrow);

// "GoTo Object" and "Go To " with their range checks: a value out of range is
// shown in its box, nothing is sent and the result is BadInput.
ScopeResult gotoObject(Program& program, int messier, int cngc);
ScopeResult gotoTypedCoordinates(Program& program, std::string_view raHours, std::string_view raMinutes,
                                 std::string_view decDegrees, std::string_view decMinutes);

} // namespace kor
