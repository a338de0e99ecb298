/*
 * Turns what the telescope panels receive (typed field text, catalogue numbers, arrow presses and
 * releases) into checked targets and command texts, then hands them to the link functions declared
 * in Telescope.h. Goto requests pass range checks that show a message and return BadInput before
 * anything is sent. Rate and focus choices are kept as command strings in TelescopeLink and read
 * back by their fourth character, so those strings are the state the panel and the link share.
 * ManualMoves keeps one flag for the mount and one for the focuser, so a started move must be
 * released before another of its kind can start.
 */
#include "telescope/TelescopeControl.h"

#include "messages/Messages.h"
#include "program/Program.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>

namespace kor {

namespace {

// Strips whitespace from both ends so a field typed with spaces still parses; a text of spaces
// only ends up empty.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool isFocusArrow(Arrow arrow)
{
    return arrow == Arrow::FocusIn || arrow == Arrow::FocusOut;
}

// With the "Swap e/w direction" setting on, Arrow::East gives 'w'. Only the four mount arrows may
// reach here; a focus arrow trips the assert, and returns 0 where asserts are off.
char letterFor(const Program& program, Arrow arrow)
{
    const DirectionLetters letters = directionLetters(program.settings);
    switch (arrow) {
    case Arrow::West: return letters.west;
    case Arrow::East: return letters.east;
    case Arrow::North: return letters.north;
    case Arrow::South: return letters.south;
    default: break;
    }
    assert(false && "a focus arrow has no direction letter");
    return 0;
}

} // namespace

// Messier is tried first: (31, 224) gives {'m', 31} and (0, 224) gives {'c', 224}. (111, 0) gives
// nothing, because 111 is past kLastMessier and CNGC 0 is below 1.
std::optional<CatalogueTarget> catalogueTarget(int messier, int cngc)
{
    if (messier > 0 && messier <= kLastMessier)
        return CatalogueTarget{'m', messier};
    if (cngc <= 0 || cngc > kLastCngc)
        return std::nullopt;
    return CatalogueTarget{'c', cngc};
}

bool coordinatesValid(const CoordinateTarget& t)
{
    // A southern declination of under one degree cannot show in decDegrees, which is 0; the
    // separate south flag carries it.
    return t.raHours >= 0 && t.raHours < 24 && t.raMinutes >= 0 && t.raMinutes < 60 && t.decDegrees >= -89 &&
           t.decDegrees < 90 && t.decMinutes >= 0 && t.decMinutes < 60;
}

std::optional<int> typedNumber(std::string_view text)
{
    text = trimmed(text);
    // The '+' is dropped because std::from_chars does not accept one. " +45 " gives 45 and "-3"
    // gives -3; "4x" and "" give nothing, since the whole text must be consumed.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<CoordinateTarget> typedCoordinates(std::string_view raHours, std::string_view raMinutes,
                                                 std::string_view decDegrees, std::string_view decMinutes)
{
    const auto h = typedNumber(raHours), m = typedNumber(raMinutes), d = typedNumber(decDegrees),
               n = typedNumber(decMinutes);
    if (!h || !m || !d || !n)
        return std::nullopt;
    CoordinateTarget target{*h, *m, *d, *n, false};
    // Degrees of 0 cannot say south by their value: "-0" says it by its sign.
    target.south = *d == 0 && trimmed(decDegrees).front() == '-';
    if (!coordinatesValid(target))
        return std::nullopt;
    return target;
}

std::optional<Planet> planetNamed(std::string_view name)
{
    for (const Planet& planet : kPlanets) {
        const std::string_view known = planet.name;
        // The sizes are compared first, so std::equal never reads past the end of name. "MARS"
        // matches Mars and returns number 904.
        if (known.size() == name.size() && std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return planet;
    }
    return std::nullopt;
}

const char* rateCommand(MoveRate rate)
{
    switch (rate) {
    case MoveRate::Slew: return "#:RS#";
    case MoveRate::Find: return "#:RM#";
    case MoveRate::Centre: return "#:RC#";
    case MoveRate::Guide: return "#:RG#";
    }
    // Reached only for a value outside the four enumerators; such a value falls back to the slew
    // rate.
    return "#:RS#";
}

MoveRate rateOf(const std::string& slewRateCommand)
{
    // Index 3 holds the rate letter in "#:RS#"-style commands: 'S' Slew, 'M' Find, 'C' Centre. Any
    // other letter, or a string of three characters or fewer, reads as Guide.
    const char c = slewRateCommand.size() > 3 ? slewRateCommand[3] : 0;
    return c == 'S' ? MoveRate::Slew : c == 'M' ? MoveRate::Find : c == 'C' ? MoveRate::Centre : MoveRate::Guide;
}

const char* focusSpeedCommand(bool fast)
{
    return fast ? "#:FF#" : "#:FS#";
}

bool focusIsFast(const std::string& focusSpeedCommand)
{
    // Only "#:FF#"-style text counts as fast; any other text, including a short one, shows Slow.
    return focusSpeedCommand.size() > 3 && focusSpeedCommand[3] == 'F';
}

std::string moveCommandFor(const Program& program, Arrow arrow)
{
    return std::string("#:M") + letterFor(program, arrow) + "#";
}

// A focus arrow is refused on the socket panel or while a focus move runs. The in or out command
// is stored in the link before SendFocusStart is called.
bool ManualMoves::press(Program& program, Arrow arrow)
{
    TelescopeLink& scope = program.telescope;
    if (isFocusArrow(arrow)) {
        if (m_guideSocket || m_focusActive)
            return false;
        m_focusActive = true;
        scope.focusMoveCommand = arrow == Arrow::FocusIn ? "#:F+#" : "#:F-#";
        SendFocusStart(program);
        return true;
    }
    // Each repeat of a held arrow finds this flag already set and sends nothing, so the repeats a
    // held arrow makes are absorbed here.
    if (m_moveActive)
        return false;
    m_moveActive = true;
    // The flag is set before either branch, so a later release clears it whether the socket output
    // or a slew was started.
    if (m_guideSocket) {
        HoldGuidePort(program, letterFor(program, arrow));
        return true;
    }
    scope.moveCommand = moveCommandFor(program, arrow);
    SendSlewStart(program);
    return true;
}

bool ManualMoves::release(Program& program, bool focuser)
{
    // Picks the flag for the kind named. A release with nothing running returns false and sends
    // nothing, so releasing twice sends one stop.
    bool& active = focuser ? m_focusActive : m_moveActive;
    if (!active)
        return false;
    active = false;
    if (focuser)
        SendFocusStop(program);
    else if (m_guideSocket)
        ReleaseGuidePort(program);
    else
        SendSlewStop(program);
    return true;
}

ScopeResult gotoObject(Program& program, int messier, int cngc)
{
    const auto target = catalogueTarget(messier, cngc);
    // A rejected pair shows its message and returns BadInput without calling the link.
    if (!target) {
        ShowFreeText(program.messages, kObjectOutOfRangeCaption, kObjectOutOfRange);
        return ScopeResult::BadInput;
    }
    return GotoCatalogObject(program, target->kind, target->number);
}

ScopeResult gotoTypedCoordinates(Program& program, std::string_view raHours, std::string_view raMinutes,
                                 std::string_view decDegrees, std::string_view decMinutes)
{
    const auto target = typedCoordinates(raHours, raMinutes, decDegrees, decMinutes);
    // Any field that is not a whole number, or any value out of range, ends here with nothing
    // sent.
    if (!target) {
        ShowFreeText(program.messages, kControlTelescopeCaption, kInvalidCoordinates);
        return ScopeResult::BadInput;
    }
    return GotoCoordinates(program, target->raHours, target->raMinutes, target->decDegrees, target->decMinutes,
                           target->south);
}

} // namespace kor
