/*
 * Sends the mount's "#:..#" text commands and guide pulses over whichever serial route
 * serialCommandsToPcPort selects, and reads their replies. withLine builds a fresh
 * CameraSerialLine or PcSerialLine for each call, while the PC port's state persists in
 * program.telescope.pc. The goto sequences depend on strict order: clear the input, send, wait,
 * read exactly the expected reply, then clear again. This keeps stale bytes from being taken for
 * the next answer. Guide pulses are timed against the program clock, either as start/stop commands
 * to the mount or as output lines held on the guide port.
 */
#include "telescope/Telescope.h"

#include "camera/CameraCommands.h"
#include "messages/Messages.h"
#include "program/Program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kor {

namespace {

// Waits of the command sequences, in milliseconds.
constexpr std::uint32_t kPcQuietAfterCommandMs = 50;
constexpr std::uint32_t kPcSendSettleMs = 2;
constexpr std::uint32_t kPcSendDrainMs = 10;
constexpr std::uint32_t kGuideRateLeadMs = 20;
constexpr std::uint32_t kAfterPulseMs = 4;
constexpr std::uint32_t kSocketLeadMs = 10;
constexpr std::uint32_t kSocketRecoveryMs = 300;
constexpr std::uint32_t kHoldLeadMs = 1;
constexpr std::uint32_t kInfoReplyWaitMs = 200;
constexpr std::uint32_t kCatalogueSlewReplyWaitMs = 500;
constexpr std::uint32_t kCoordinateSlewReplyWaitMs = 1;
// How many further bytes a slew refusal is read for on the camera route, which cannot stop at '#'.
constexpr std::size_t kSlewTextReadBytes = 33;

void waitMs(Program& program, std::uint32_t ms)
{
    program.clock.sleepMs(ms);
}

void waitUntil(Program& program, std::uint32_t deadline)
{
    // Signed difference: right across the clock's wrap.
    const auto left = std::int32_t(deadline - program.clock.nowMs());
    if (left > 0)
        program.clock.sleepMs(std::uint32_t(left));
}

bool pcRoute(const Program& program)
{
    return serialCommandsToPcPort(program);
}

// Runs `f` on the serial line the route selects.
template <typename F> auto withLine(Program& program, int port, F f)
{
    if (pcRoute(program)) {
        PcSerialLine line(program, program.telescope.pc);
        // The second argument tells the callback whether it is on the PC route, where replies end
        // at '#' and extra pauses apply.
        return f(line, true);
    }
    CameraSerialLine line(program, port);
    return f(line, false);
}

// A reply as text a person can read: up to the first '#', control and
// non-ASCII bytes shown as '?'.
std::string replyText(const std::string& reply, std::size_t most)
{
    // find returns npos when there is no '#', so the min falls back to `most`: "M31 Galaxy#xx"
    // becomes "M31 Galaxy".
    std::string text = reply.substr(0, std::min(reply.find('#'), most));
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            c = '?';
    return text;
}

void showNoAnswer(Program& program, const std::string& device, const char* what)
{
    ShowMessage(program.messages, kMsgOwnText, std::string("The mount did not answer ") + what + " on " + device + ".");
}

std::uint8_t socketBit(char letter)
{
    switch (letter) {
    case 'n': return kGuideNorth;
    case 'e': return kGuideEast;
    case 'w': return kGuideWest;
    case 's': return kGuideSouth;
    default: return 0;
    }
}

// Sends a 5-character command; false (already shown) when it could not be sent.
bool send5(Program& program, std::string_view command)
{
    return SendPortCommand(program, program.telescope.telescopePort, command, kCommandLength);
}

// Reads the '1' or '0' that answers a target-setting command. Ok when accepted.
ScopeResult readTargetReply(Program& program, const char* coordinateName, const std::string& shown)
{
    return withLine(program, program.telescope.telescopePort, [&](SerialLine& line, bool) {
        const SerialReply reply = line.receive(1, -1);
        // A link failure returns without a further message here. A reply with no bytes, such as a
        // timeout, is shown as no answer instead.
        if (reply.status == SerialStatus::Failed || reply.status == SerialStatus::NotOpen)
            return ScopeResult::LinkFailed;
        if (!reply.answered()) {
            showNoAnswer(program, line.name(), (std::string("when given the ") + coordinateName).c_str());
            return ScopeResult::NoAnswer;
        }
        // Only the first byte decides the result: '1' accepts, '0' is a plain refusal, and
        // anything else is shown as an unexpected reply.
        if (reply.text[0] == '1')
            return ScopeResult::Ok;
        if (reply.text[0] == '0')
            ShowMessage(program.messages, kMsgOwnText,
                        std::string("The mount refused the ") + coordinateName + " " + shown);
        else
            ShowMessage(program.messages, kMsgOwnText,
                        std::string("The mount gave the reply \"") + replyText(reply.text, kReceiveBufferBytes) +
                            "\" to the " + coordinateName + " " + shown + " instead of accepting it");
        return ScopeResult::Refused;
    });
}

void clearInput(Program& program)
{
    withLine(program, program.telescope.telescopePort, [](SerialLine& line, bool) {
        line.clearInput();
        return 0;
    });
}

} // namespace

char driveMethod(const Program& program)
{
    const char forRun = program.telescope.driveMethodForRun;
    // A drive method set for the run takes precedence over the saved telescope type.
    return forRun != 0 ? forRun : program.settings.telescopeType;
}

bool serialCommandsToPcPort(const Program& program)
{
    // A --serial device given for the run sends everything to the PC port, whatever aoPortSelect
    // says.
    return program.settings.aoPortSelect >= kRouteToPcPort || !program.telescope.pc.deviceOverride.empty();
}

DirectionLetters directionLetters(const Settings& settings)
{
    DirectionLetters letters;
    letters.north = settings.driveDirections[0];
    letters.south = settings.driveDirections[1];
    letters.east = settings.driveDirections[2];
    letters.west = settings.driveDirections[3];
    return letters;
}

void ConnectTelescope(Program& program)
{
    TelescopeLink& scope = program.telescope;
    if (scope.connected)
        return;
    // The port is fixed at the first connection: setting '1' gives camera port 0, and any other
    // value gives port 1. Later calls return early, so a changed setting has no effect during the
    // run.
    scope.telescopePort = program.settings.telescopeComPort == '1' ? 0 : 1;
    scope.connected = true;
}

bool SendPortCommand(Program& program, int port, std::string_view text, std::size_t length)
{
    // A `length` longer than the text is cut to the text.
    length = std::min(length, text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return withLine(program, port, [&](SerialLine& line, bool pc) {
        if (!line.send({bytes, length}))
            return false;
        // The camera route returns straight after the send, with no pauses; callers such as AoSend
        // add their own.
        if (!pc)
            return true;
        // On the PC route each command is followed by 2 + 10 + 50 = 62 ms of waiting before
        // anything else is sent or read.
        waitMs(program, kPcSendSettleMs);
        waitMs(program, kPcSendDrainMs);
        waitMs(program, kPcQuietAfterCommandMs);
        if (length > 0 && text[0] == 'H') {
            // The adaptive-optics unit echoes 'H'; anything else is worth showing.
            SerialReply reply = line.receive(1, -1);
            if (reply.status != SerialStatus::Failed && !(reply.answered() && reply.text[0] == 'H')) {
                if (reply.answered())
                    reply.text += line.receive(kReceiveBufferBytes - 1, '#').text;
                ShowMessage(program.messages, kMsgOwnText,
                            "Return from AO - " + replyText(reply.text, kReceiveBufferBytes));
            }
            // The input is emptied after every 'H' command, echoed or not, so the echo cannot be
            // taken for a later reply.
            line.clearInput();
        }
        return true;
    });
}

SerialReply ReadPortReply(Program& program, int port, std::size_t count)
{
    return withLine(program, port, [&](SerialLine& line, bool pc) {
        // Only the PC route can stop at '#'; the camera route reads the full count.
        SerialReply reply = line.receive(std::min(count, kReceiveBufferBytes), pc ? '#' : -1);
        if (pc)
            line.clearInput();
        // Any read of exactly the information length also refreshes the stored information text,
        // including the one after GotoCoordinates.
        if (count == kInfoReplyLength)
            program.telescope.scopeInfoText = replyText(reply.text, kInfoReplyLength);
        return reply;
    });
}

SlewResult ReadSlewReply(Program& program, int port)
{
    TelescopeLink& scope = program.telescope;
    return withLine(program, port, [&](SerialLine& line, bool pc) {
        SerialReply reply = line.receive(1, -1);
        // A '0' means the slew was accepted and is read alone. Any other first byte begins a text,
        // read on up to '#' on the PC route or for 33 more bytes on the camera route.
        if (reply.answered() && reply.text[0] != '0')
            reply.text += line.receive(pc ? kReceiveBufferBytes - 1 : kSlewTextReadBytes, '#').text;
        if (pc)
            line.clearInput();
        if (!reply.answered()) {
            // A link failure returns NoAnswer without this message.
            if (reply.status != SerialStatus::Failed && reply.status != SerialStatus::NotOpen)
                showNoAnswer(program, line.name(), "the slew command");
            return SlewResult::NoAnswer;
        }
        if (reply.text[0] == '0') {
            scope.scopeSlewText.clear();
            return SlewResult::Accepted;
        }
        scope.scopeSlewText = replyText(reply.text, kReceiveBufferBytes);
        return SlewResult::NotAccepted;
    });
}

void PulseMount(Program& program)
{
    TelescopeLink& scope = program.telescope;
    if (driveMethod(program) == 'b') {
        PulseGuidePort(program);
        return;
    }
    const char letter = scope.guideDirection;
    if (letter != 'e' && letter != 'w' && letter != 'n' && letter != 's')
        return;
    const std::string move = std::string("#:M") + letter + "#";
    const std::string stop = std::string("#:Q") + letter + "#";
    // The 20 ms lead is counted from before the guide-rate command, so the time that send takes is
    // part of it.
    const std::uint32_t t0 = program.clock.nowMs() + kGuideRateLeadMs;
    if (!send5(program, "#:RG#"))
        return;
    waitUntil(program, t0);
    // The pulse length is measured from just before the move command, so the time that send takes
    // is part of the pulse. A negative pulse length counts as 0.
    const std::uint32_t t1 = program.clock.nowMs();
    if (!send5(program, move))
        return;
    // A failure sending the rate or move command abandons the pulse, and no later command is sent.
    waitUntil(program, t1 + std::uint32_t(std::max(0, scope.guidePulseMs)));
    send5(program, stop);
    waitMs(program, kAfterPulseMs);
}

void PulseGuidePort(Program& program)
{
    TelescopeLink& scope = program.telescope;
    waitMs(program, kSocketLeadMs);
    const std::uint32_t t1 = program.clock.nowMs();
    // An unknown direction gives byte 0, so nothing is held during the pulse, but the timing and
    // the 300 ms recovery still run.
    scope.guideOutputByte = socketBit(scope.guideDirection);
    SetGuidePortOutputs(program);
    waitUntil(program, t1 + std::uint32_t(std::max(0, scope.guidePulseMs)));
    scope.guideOutputByte = 0;
    SetGuidePortOutputs(program);
    waitMs(program, kSocketRecoveryMs);
}

void HoldGuidePort(Program& program, char direction)
{
    waitMs(program, kHoldLeadMs);
    program.telescope.guideOutputByte = socketBit(direction);
    // The line stays held until ReleaseGuidePort.
    SetGuidePortOutputs(program);
}

void ReleaseGuidePort(Program& program)
{
    program.telescope.guideOutputByte = 0;
    SetGuidePortOutputs(program);
}

void SetGuidePortOutputs(Program& program)
{
    const std::uint8_t byte = program.telescope.guideOutputByte;
    // The guide byte goes straight to the PC port only when the camera interface is bypassed on
    // the PC route. Otherwise the camera sets the outputs.
    if (pcRoute(program) && program.bypassCameraInterface) {
        PcSerialLine line(program, program.telescope.pc);
        // The 12 ms of waiting follows only a successful send.
        if (line.send({&byte, 1})) {
            waitMs(program, kPcSendSettleMs);
            waitMs(program, kPcSendDrainMs);
        }
        return;
    }
    SendGuideOutputs(program, byte);
}

std::string objectCommand(char kind, int number)
{
    // 'm' and 's' pick their own lists, and any other kind falls back to "#:LC ". Kind 'm' with
    // number 31 gives "#:LM 0031#".
    const char* select = kind == 'm' ? "#:LM " : kind == 's' ? "#:LS " : "#:LC ";
    char text[32];
    std::snprintf(text, sizeof text, "%s%04d#", select, number);
    return text;
}

std::string raCommand(int hours, int minutes)
{
    char text[48];
    // 5 h 30 m gives "#:Sr 05:30.0#"; characters 5–9 ("05:30") are what the messages quote.
    std::snprintf(text, sizeof text, "#:Sr %02d:%02d.0#", hours, minutes);
    return text;
}

std::string decCommand(int degrees, int minutes, bool south)
{
    char text[48];
    // `south` forces the minus sign, so that 0° 30′ south gives "#:Sd -00*30#", which a negative
    // zero could not express. −5, 30 gives "#:Sd -05*30#".
    std::snprintf(text, sizeof text, "#:Sd %c%02d*%02d#", degrees < 0 || south ? '-' : '+', std::abs(degrees), minutes);
    return text;
}

ScopeResult ReadObjectInfo(Program& program)
{
    TelescopeLink& scope = program.telescope;
    // The old text is dropped first, so a failed request leaves none on the panel.
    scope.scopeInfoText.clear();
    clearInput(program);
    if (!send5(program, "#:LI#"))
        return ScopeResult::LinkFailed;
    waitMs(program, kInfoReplyWaitMs);
    // A read of the information length also stores the text, so success here leaves it in
    // scopeInfoText.
    const SerialReply reply = ReadPortReply(program, scope.telescopePort, kInfoReplyLength);
    if (reply.status == SerialStatus::Failed || reply.status == SerialStatus::NotOpen)
        return ScopeResult::LinkFailed;
    if (!reply.answered()) {
        showNoAnswer(program,
                     pcRoute(program) ? PcSerialLine(program, scope.pc).name()
                                      : CameraSerialLine(program, scope.telescopePort).name(),
                     "the information request");
        return ScopeResult::NoAnswer;
    }
    return ScopeResult::Ok;
}

ScopeResult GotoCatalogObject(Program& program, char kind, int number)
{
    TelescopeLink& scope = program.telescope;
    scope.scopeInfoText.clear();
    // The range check matches the four digits of the object command.
    if (number < 0 || number > 9999) {
        ShowMessage(program.messages, kMsgOwnText, "Object number " + std::to_string(number) + " is outside 0 to 9999");
        return ScopeResult::BadInput;
    }
    if (!SendPortCommand(program, scope.telescopePort, objectCommand(kind, number), kObjectCommandLength))
        return ScopeResult::LinkFailed;
    // The object's information is read before the slew, and any failure stops the sequence before
    // "#:MS#" is sent.
    if (const ScopeResult info = ReadObjectInfo(program); info != ScopeResult::Ok)
        return info;
    program.messages.beep();
    clearInput(program);
    if (!send5(program, "#:MS#"))
        return ScopeResult::LinkFailed;
    waitMs(program, kCatalogueSlewReplyWaitMs);
    // A refused slew still returns Ok; its text is left in scopeSlewText for the caller to show.
    return ReadSlewReply(program, scope.telescopePort) == SlewResult::NoAnswer ? ScopeResult::NoAnswer
                                                                               : ScopeResult::Ok;
}

ScopeResult GotoCoordinates(Program& program, int raHours, int raMinutes, int decDegrees, int decMinutes, bool south)
{
    TelescopeLink& scope = program.telescope;
    scope.scopeInfoText.clear();
    const std::string ra = raCommand(raHours, raMinutes);
    const std::string dec = decCommand(decDegrees, decMinutes, south);
    // The mount answers a target command once its closing '#' arrives, which
    // is the leading '#' of the command after it: the right ascension is
    // answered after the declination is sent, the declination after "#:LI#".
    clearInput(program);
    if (!SendPortCommand(program, scope.telescopePort, ra, kRaCommandLength))
        return ScopeResult::LinkFailed;
    if (!SendPortCommand(program, scope.telescopePort, dec, kDecCommandLength))
        return ScopeResult::LinkFailed;
    if (const ScopeResult r = readTargetReply(program, "right ascension", ra.substr(5, 5)); r != ScopeResult::Ok)
        return r;
    if (!send5(program, "#:LI#"))
        return ScopeResult::LinkFailed;
    if (const ScopeResult r = readTargetReply(program, "declination", dec.substr(5, 6)); r != ScopeResult::Ok)
        return r;
    // The information text that "#:LI#" brought comes next; it is read (and
    // kept for the panel) so that it cannot be taken for the slew reply.
    ReadPortReply(program, scope.telescopePort, kInfoReplyLength);
    program.messages.beep();
    clearInput(program);
    if (!send5(program, "#:MS#"))
        return ScopeResult::LinkFailed;
    // The coordinate slew's reply is read after only 1 ms, compared with 500 ms for a catalogue
    // slew.
    waitMs(program, kCoordinateSlewReplyWaitMs);
    return ReadSlewReply(program, scope.telescopePort) == SlewResult::NoAnswer ? ScopeResult::NoAnswer
                                                                               : ScopeResult::Ok;
}

void SendSlewStart(Program& program)
{
    // The move command goes out only when the rate command was sent.
    if (send5(program, program.telescope.slewRateCommand))
        send5(program, program.telescope.moveCommand);
}

void SendSlewStop(Program& program)
{
    // All four directions are stopped, since the active one is not known here; the loop stops at
    // the first send that fails.
    for (const char* stop : {"#:Qn#", "#:Qs#", "#:Qe#", "#:Qw#"})
        if (!send5(program, stop))
            return;
}

void SendFocusStart(Program& program)
{
    // The move command goes out only after the speed command was sent.
    if (send5(program, program.telescope.focusSpeedCommand))
        send5(program, program.telescope.focusMoveCommand);
}

void SendFocusStop(Program& program)
{
    send5(program, "#:FQ#");
}

} // namespace kor
