#pragma once

#include "telescope/SerialLink.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kor {

class Program;
struct Settings;

// The telescope mount's text commands, the guide pulses (timed moves or
// autoguider-socket levels) and the serial route they travel. Every wait goes
// through the program's Clock and runs on the calling thread; commands are
// issued one after another, never interleaved.

inline constexpr std::size_t kCommandLength = 5;        // "#:RG#", "#:Me#", ...
inline constexpr std::size_t kObjectCommandLength = 10; // "#:LM 0031#"
inline constexpr std::size_t kRaCommandLength = 12;     // "#:Sr 05:35.0", its '#' comes with the next command
inline constexpr std::size_t kDecCommandLength = 11;    // "#:Sd -05*30", likewise
inline constexpr std::size_t kInfoReplyLength = 33;     // "#:LI#" reply, up to its '#'

// Autoguider-socket output bits.
inline constexpr std::uint8_t kGuideWest = 1, kGuideSouth = 2, kGuideNorth = 4, kGuideEast = 8;

// The letters every move picks its command by. "Swap e/w direction" and
// "Swap n/s direction" exchange a pair, so a correction toward east with the
// swap sends the west commands.
struct DirectionLetters {
    char east = 'e', west = 'w', north = 'n', south = 's';
};
DirectionLetters directionLetters(const Settings& settings);

// Run-time state of the link, kept for the life of the program.
struct TelescopeLink {
    bool connected = false;
    int telescopePort = 0;     // camera serial port of the mount: 0 "Com1", 1 "Com2"
    char guideDirection = 'e'; // letter of the move in progress
    int guidePulseMs = 0;
    std::uint8_t guideOutputByte = 0;
    std::string scopeInfoText; // reply to "#:LI#", without its '#'
    std::string scopeSlewText; // reply to "#:MS#" when it was not '0'
    std::string slewRateCommand = "#:RS#";
    std::string focusSpeedCommand = "#:FS#";
    std::string moveCommand = "#:Mn#";
    std::string focusMoveCommand = "#:F+#";
    PcSerialState pc;
    // The drive method chosen for this run (the command line's --drive): 'l'
    // LX200 or 'b' autoguider socket, never stored; 0 follows the settings.
    char driveMethodForRun = 0;
};

// The drive method in force: 'n' none, 'l' LX200, 'b' autoguider socket.
char driveMethod(const Program& program);
// Whether the serial commands go to the PC's own port: the settings route
// them there, or a device was chosen for the run (the command line's --serial).
bool serialCommandsToPcPort(const Program& program);

enum class ScopeResult {
    Ok,
    LinkFailed, // the command could not be sent; the failure has been shown
    NoAnswer,   // the mount did not answer; shown
    Refused,    // the mount refused a target coordinate; shown, nothing slewed
    BadInput,   // a value the command cannot carry; shown
};

enum class SlewResult {
    Accepted,    // reply '0'; scopeSlewText emptied
    NotAccepted, // the mount's own text is in scopeSlewText
    NoAnswer,    // shown
};

// Once per run, before any guiding or telescope panel use: the camera serial
// port of the mount from the "Com Port for telescope" setting.
void ConnectTelescope(Program& program);

// Sends exactly `length` characters of `text` (never more than it holds) to
// camera serial port `port`, or to the PC port when the route says so. On the
// PC port the command is followed by 50 ms of quiet, and a command beginning
// with 'H' (the adaptive-optics unit) must be echoed: another reply is shown
// as "Return from AO - " with the reply.
bool SendPortCommand(Program& program, int port, std::string_view text, std::size_t length);
// Reads a reply of `count` bytes; with count 33 the reply up to its '#' is
// the object information text.
SerialReply ReadPortReply(Program& program, int port, std::size_t count);
// Reads the reply to "#:MS#": '0' when the slew started, else the mount's text.
SlewResult ReadSlewReply(Program& program, int port);

// A guide pulse of guidePulseMs in guideDirection: timed moves at guide rate,
// or the autoguider socket for that drive method.
void PulseMount(Program& program);
void PulseGuidePort(Program& program);
// Manual move on the autoguider socket: the letter's output stays set until released.
void HoldGuidePort(Program& program, char direction);
void ReleaseGuidePort(Program& program);
// Sends guideOutputByte to the socket: through the camera's guide outputs, or
// as one character on the PC port when the camera's interface is bypassed.
void SetGuidePortOutputs(Program& program);

// Selects a catalogue object (kind 'm' Messier, 's' the mount's star list and
// planets, anything else CNGC), reads its information text and slews to it.
ScopeResult GotoCatalogObject(Program& program, char kind, int number);
// Sets the target right ascension and declination and slews there. The mount
// answers each coordinate with '1' (accepted) or '0' (refused); a refused
// coordinate is shown in plain words and no slew is asked for. The
// information text that follows is kept in scopeInfoText. Declination
// is south when decDegrees is negative or `south` is set (for -00*30).
ScopeResult GotoCoordinates(Program& program, int raHours, int raMinutes, int decDegrees, int decMinutes,
                            bool south = false);
// Empties scopeInfoText, sends "#:LI#", waits 200 ms and reads the text.
ScopeResult ReadObjectInfo(Program& program);

void SendSlewStart(Program& program);
void SendSlewStop(Program& program);
void SendFocusStart(Program& program);
void SendFocusStop(Program& program);

// The commands as sent, for callers and tests.
std::string objectCommand(char kind, int number);
std::string raCommand(int hours, int minutes);
std::string decCommand(int degrees, int minutes, bool south = false);

} // namespace kor
