/*
 * Drives the adaptive-optics unit in one of two modes chosen by settings. Serial mode sends text
 * commands through the telescope's serial route (SendPortCommand/ReadPortReply) and tracks the
 * plate offset in program.ao. Parallel mode holds guide-output lines through SetGuidePortOutputs
 * and does not track an offset. AoMove is the guiding entry point: it updates the offset, refuses
 * moves past the limit and then calls bumpMount, which pushes the mount back when the offset grows
 * large. The centring calls end every sequence by zeroing the stored offset, whether or not the
 * commands got through.
 */
#include "telescope/AoUnit.h"

#include "messages/Messages.h"
#include "program/Program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace kor {

namespace {

// Milliseconds of silence after each serial command on the camera route; the PC route gets its own
// pause inside SendPortCommand.
constexpr std::uint32_t kAoQuietMs = 50;
constexpr std::uint32_t kParallelLeadMs = 10;
constexpr std::uint32_t kParallelRecoveryMs = 300;
constexpr std::uint32_t kCentreHoldMs = 100;
constexpr std::uint32_t kAfterBumpMs = 100;
constexpr std::uint32_t kAfterRecentreMoveMs = 300;
// Pixels one mount bump aims to cover; aoBumpCount divides it by the guider rate.
constexpr int kBumpPixels = 400;

constexpr std::uint8_t kLinesEast = 7, kLinesNorth = 11, kLinesSouth = 13, kLinesWest = 14;
constexpr std::uint8_t kLinesReleased = 15, kLinesCentre = 0;

bool parallel(const Program& program)
{
    return isSet(program.settings.aoParallelMode);
}

bool serialToPc(const Program& program)
{
    return serialCommandsToPcPort(program);
}

void waitUntil(Program& program, std::uint32_t deadline)
{
    // The cast to a signed value keeps this right across the clock's wrap. A deadline already
    // passed gives a negative value, so there is no sleep.
    const auto left = std::int32_t(deadline - program.clock.nowMs());
    if (left > 0)
        program.clock.sleepMs(std::uint32_t(left));
}

bool sendLines(Program& program, std::uint8_t byte)
{
    program.telescope.guideOutputByte = byte;
    SetGuidePortOutputs(program);
    // Counts as sent only when a camera is present or the commands go to the PC port; the lines
    // themselves are set either way.
    return program.camera.CameraPresent || serialToPc(program);
}

// A position after a move, held within 16 bits rather than wrapping round.
std::int16_t moved(std::int16_t position, long steps)
{
    // Clamping instead of wrapping: 32760 plus 20 gives 32767, not a negative position.
    return std::int16_t(std::clamp<long>(position + steps, std::numeric_limits<std::int16_t>::min(),
                                         std::numeric_limits<std::int16_t>::max()));
}

// The serial command letter of a direction letter, and the position update.
char applySerialMove(AoState& ao, char letter, int steps)
{
    switch (letter) {
    // East is sent as 'T', while the stored position letter stays 'e'.
    case 'e': ao.leftRight = moved(ao.leftRight, steps); return 'T';
    case 'w': ao.leftRight = moved(ao.leftRight, -long(steps)); return 'W';
    case 'n': ao.upDown = moved(ao.upDown, steps); return 'N';
    case 's': ao.upDown = moved(ao.upDown, -long(steps)); return 'S';
    // An unknown letter leaves the position alone and returns 0, which the callers treat as
    // "nothing to send".
    default: return 0;
    }
}

std::uint8_t parallelLines(char letter)
{
    switch (letter) {
    case 'e': return kLinesEast;
    case 'n': return kLinesNorth;
    case 's': return kLinesSouth;
    case 'w': return kLinesWest;
    default: return 0;
    }
}

// A line held low for `ms`, then all released.
bool parallelMove(Program& program, char letter, int ms)
{
    const std::uint8_t lines = parallelLines(letter);
    // An unknown letter sends nothing and counts as success.
    if (lines == 0)
        return true;
    // Timing starts after the lead pause, so the hold lasts `ms` from just before the lines are
    // set. A negative `ms` gives no hold at all. The 300 ms recovery follows the release.
    program.clock.sleepMs(kParallelLeadMs);
    const std::uint32_t t = program.clock.nowMs();
    const bool held = sendLines(program, lines);
    waitUntil(program, t + std::uint32_t(std::max(0, ms)));
    const bool released = sendLines(program, kLinesReleased);
    program.clock.sleepMs(kParallelRecoveryMs);
    return held && released;
}

// Pushes the mount when the plate has gone far from centre, at most once
// every 700 ms.
bool bumpMount(Program& program)
{
    AoState& ao = program.ao;
    // Within ±50 on both axes there is nothing to do.
    if (std::abs(ao.upDown) <= kAoBumpSteps && std::abs(ao.leftRight) <= kAoBumpSteps)
        return true;
    const std::uint32_t now = program.clock.nowMs();
    // With the last bump at 1000 ms, a call at 1600 gives −100 and is skipped, while a call at
    // 1701 gives 1 and bumps. The signed cast handles the clock's wrap.
    if (ao.bumped && std::int32_t(now - (ao.lastBumpMs + kAoBumpIntervalMs)) <= 0)
        return true;
    ao.bumped = true;
    ao.lastBumpMs = now;
    // The mount follows the direction of the plate's offset: a plate far north bumps with the
    // north letter. A bump leaves ao.upDown and ao.leftRight unchanged.
    const BumpLetters letters = bumpLetters(program.settings);
    const bool half = isSet(program.settings.aoHalfRate);
    if (std::abs(ao.upDown) > kAoBumpSteps) {
        const char letter = ao.upDown > kAoBumpSteps ? letters.north : letters.south;
        ao.lastBumpLetter = letter;
        // The north–south bump uses the RA pixel rate and the east–west bump the Dec rate. For
        // example, a rate of 8 gives 400/8 = 50, or 25 at half rate.
        if (!AoSend(program, aoCommand('M', letter, aoBumpCount(program.settings.guiderRaPixelsPerSecond, half))))
            return false;
        // When both axes are out, both are bumped in one call. North–south goes first with a 100
        // ms gap, so lastBumpLetter ends as the east–west letter.
        program.clock.sleepMs(kAfterBumpMs);
    }
    if (std::abs(ao.leftRight) > kAoBumpSteps) {
        const char letter = ao.leftRight > kAoBumpSteps ? letters.east : letters.west;
        ao.lastBumpLetter = letter;
        return AoSend(program, aoCommand('M', letter, aoBumpCount(program.settings.guiderDecPixelsPerSecond, half)));
    }
    return true;
}

} // namespace

AoLetters aoLetters(const Settings& settings)
{
    return {settings.guiderDirections[0], settings.guiderDirections[1], settings.guiderDirections[2],
            settings.guiderDirections[3]};
}

BumpLetters bumpLetters(const Settings& settings)
{
    return {settings.directionLetters[0], settings.directionLetters[1], settings.directionLetters[2],
            settings.directionLetters[3]};
}

std::string aoCommand(char command, char direction, int count)
{
    char text[24];
    // %.5d pads to five digits, and the clamp keeps the count within them: 'G', 'N', 1 gives
    // "GN00001", and a count of 123456 gives "GN99999".
    std::snprintf(text, sizeof text, "%c%c%.5d", command, direction, std::clamp(count, 0, 99999));
    return text;
}

int aoBumpCount(int pixelsPerSecond, bool halfRate)
{
    // A rate of 0 or below is treated as 1, so this never divides by zero.
    const int count = kBumpPixels / std::max(1, pixelsPerSecond);
    return halfRate ? count / 2 : count;
}

bool AoSend(Program& program, const std::string& command)
{
    if (command.empty())
        return true;
    if (parallel(program))
        return sendLines(program, std::uint8_t(command[0]));
    const int port = program.settings.aoPortSelect;
    if (!SendPortCommand(program, port, command, command.size()))
        return false;
    if (serialToPc(program))
        return true; // the PC route has had its quiet and its 'H' check
    program.clock.sleepMs(kAoQuietMs);
    if (command[0] == 'H') {
        // On the camera route the one echo byte is read here, after the 50 ms quiet. Any byte
        // other than 'H', or no byte at all, is shown with control bytes as '?'. A link failure is
        // not shown here.
        const SerialReply reply = ReadPortReply(program, port, 1);
        if (reply.status != SerialStatus::Failed && !(reply.answered() && reply.text[0] == 'H')) {
            std::string shown = reply.text;
            for (char& c : shown)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
                    c = '?';
            ShowMessage(program.messages, kMsgOwnText, "Return from AO - " + shown);
        }
    }
    return true;
}

bool AoMove(Program& program, char letter, int steps)
{
    // A negative count is a no-op that reports success.
    if (steps < 0)
        return true;
    if (parallel(program))
        return parallelMove(program, letter, steps);
    AoState& ao = program.ao;
    // The offset changes before the limit check. A refused move keeps it: 75 east plus 10 leaves
    // leftRight at 85 with atLimit set and nothing sent.
    const char direction = applySerialMove(ao, letter, steps);
    if (direction == 0)
        return true;
    if (std::abs(ao.upDown) > kAoLimitSteps || std::abs(ao.leftRight) > kAoLimitSteps) {
        ao.atLimit = true;
    } else {
        if (!AoSend(program, aoCommand('G', direction, steps)))
            return false;
        ao.atLimit = false;
    }
    // This runs after a refused move too, so an offset past the limit still gets the mount pushed.
    return bumpMount(program);
}

bool AoMountMove(Program& program, char letter, int count)
{
    if (count < 0)
        return true;
    if (parallel(program))
        return parallelMove(program, letter, count);
    // The stored offset is updated here as for a tilt move, and the command goes out with 'M'
    // instead of 'G'.
    const char direction = applySerialMove(program.ao, letter, count);
    return direction == 0 || AoSend(program, aoCommand('M', direction, count));
}

bool CentreAo(Program& program)
{
    bool sent;
    if (parallel(program)) {
        // Parallel centring releases every line, waits 100 ms, then sets the centre pattern. Both
        // are sent even if the first fails, and either failure gives false.
        sent = sendLines(program, kLinesReleased);
        program.clock.sleepMs(kCentreHoldMs);
        sent = sendLines(program, kLinesCentre) && sent;
    } else {
        sent = AoSend(program, "K");
    }
    // The offset is zeroed even when the centring command failed.
    program.ao.upDown = program.ao.leftRight = 0;
    return sent;
}

bool CentreAoAfterExposure(Program& program)
{
    AoState& ao = program.ao;
    bool sent = true;
    if (parallel(program)) {
        sent = sendLines(program, kLinesCentre);
    } else {
        if (ao.upDown != 0) {
            // Each axis moves opposite to its offset: upDown −12 sends "GN00012", and +12 sends
            // "GS00012". Placing `sent` after && still sends the later move when an earlier one
            // failed.
            sent = AoSend(program, aoCommand('G', ao.upDown <= 0 ? 'N' : 'S', std::abs(ao.upDown))) && sent;
            // A 300 ms pause follows each move before the next command.
            program.clock.sleepMs(kAfterRecentreMoveMs);
        }
        if (ao.leftRight != 0) {
            sent = AoSend(program, aoCommand('G', ao.leftRight <= 0 ? 'T' : 'W', std::abs(ao.leftRight))) && sent;
            program.clock.sleepMs(kAfterRecentreMoveMs);
        }
    }
    ao.upDown = ao.leftRight = 0;
    return sent;
}

} // namespace kor
