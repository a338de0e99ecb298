/*
 * Adds the mount verbs. Most verbs parse their words at planning time, throwing UsageError for a
 * bad word, and return a Step that runs later on a Context; scope-info is a plain verb. Each step
 * first calls readyTelescope, which checks the drive method, finds the camera when commands pass
 * through it, and connects. After sending, a step checks linkStillUp or the mount's reply texts.
 * The goto verbs share gotoStep and the move and focuser verbs share holdArrow. The rate and focus
 * speed a step sets stay in the telescope state for later commands.
 */
#include "cli/Cli.h"

#include "camera/CameraLink.h"
#include "messages/Messages.h"
#include "telescope/TelescopeControl.h"

namespace kor::cli {

namespace {

constexpr long kLastStarNumber = 9999;
// The longest move, pulse or focuser run one verb makes, milliseconds.
constexpr long kLongestMoveMs = 600000;

// Printed after the no-telescope message whenever the drive method is neither 'l' nor 'b'.
const char* const kNoDriveHint =
    "The telescope drive method is None: give --drive lx200 or --drive socket, or choose one in the program "
    "defaults.";

// Readies the link before a telescope verb: a drive method must be chosen
// (the LX200 one when `lx200Use` names what needs it), and the camera must be
// there when the commands go through it (its serial port, or its guide
// outputs on the autoguider socket). False when it is not, after saying why.
bool readyTelescope(Context& ctx, const char* lx200Use = nullptr)
{
    Program& program = ctx.program;
    const char method = driveMethod(program);
    // Judging by the messages below, 'l' is the LX200 drive and 'b' the autoguider socket.
    if (method != 'l' && method != 'b') {
        ShowMessage(program.messages, kMsgNoTelescope);
        std::fprintf(ctx.err, "%s\n", kNoDriveHint);
        return false;
    }
    // Gotos, --rate, the focuser and scope-info pass a name here, so they fail on the socket drive
    // before anything is sent.
    if (lx200Use && method != 'l') {
        std::fprintf(ctx.err, "%s needs an LX200 mount: the autoguider socket only moves the mount (--drive lx200)\n",
                     lx200Use);
        return false;
    }
    // Commands go through the camera when they are not sent to the PC port, or on the socket drive
    // unless the camera interface is bypassed.
    const bool viaCamera = !serialCommandsToPcPort(program) || (method == 'b' && !program.bypassCameraInterface);
    if (viaCamera && !program.camera.CameraPresent) {
        // One search for the camera before giving up.
        FindCamera(program);
        if (!program.camera.CameraPresent) {
            ShowMessage(program.messages, kMsgOwnText, "Sorry, Camera not found");
            return false;
        }
    }
    ConnectTelescope(program);
    return true;
}

// The link still works after a command: a failure on the way has been shown
// and closed the PC port, or lost the camera.
bool linkStillUp(const Program& program)
{
    // This condition must match the routing in readyTelescope. A direct PC-port link is judged by
    // the port still being open, and every other link by the camera still being present.
    if (serialCommandsToPcPort(program) && (driveMethod(program) == 'l' || program.bypassCameraInterface))
        return program.telescope.pc.port.isOpen();
    return program.camera.CameraPresent;
}

void printTexts(Context& ctx)
{
    std::fprintf(ctx.out, "info: %s\nslew: %s\n", ctx.program.telescope.scopeInfoText.c_str(),
                 ctx.program.telescope.scopeSlewText.c_str());
}

// Runs a goto and prints what the mount said; a slew the mount did not start
// fails the step with the mount's own text.
Step gotoStep(std::function<ScopeResult(Program&)> send)
{
    return [send = std::move(send)](Context& ctx) {
        if (!readyTelescope(ctx, "a goto"))
            return false;
        // A failed send returns false without printing the texts.
        if (send(ctx.program) != ScopeResult::Ok)
            return false;
        const TelescopeLink& scope = ctx.program.telescope;
        std::fprintf(ctx.out, "info: %s\n", scope.scopeInfoText.c_str());
        // A non-empty slew text means the mount refused the slew, so an accepted goto still fails
        // the step.
        if (!scope.scopeSlewText.empty()) {
            std::fprintf(ctx.err, "The mount did not slew: %s\n", scope.scopeSlewText.c_str());
            return false;
        }
        return true;
    };
}

Step catalogueGoto(char kind, int number)
{
    // `kind` is 'm', 'c' or 's', for the Messier, CNGC and star-list verbs. Planets are sent as
    // 's' with their star-list number.
    return gotoStep([kind, number](Program& program) { return GotoCatalogObject(program, kind, number); });
}

Arrow arrowOf(const std::string& word)
{
    if (word == "n")
        return Arrow::North;
    if (word == "s")
        return Arrow::South;
    if (word == "e")
        return Arrow::East;
    if (word == "w")
        return Arrow::West;
    throw UsageError{"'" + word + "' is no direction: give n, s, e or w"};
}

MoveRate rateNamed(const std::string& word)
{
    if (word == "slew")
        return MoveRate::Slew;
    if (word == "find")
        return MoveRate::Find;
    if (word == "centre")
        return MoveRate::Centre;
    if (word == "guide")
        return MoveRate::Guide;
    throw UsageError{"--rate: '" + word + "' is not slew, find, centre or guide"};
}

// A move as the panel's arrows make it: started, held for `ms`, stopped.
bool holdArrow(Context& ctx, Arrow arrow, std::uint32_t ms)
{
    Program& program = ctx.program;
    const bool focuser = arrow == Arrow::FocusIn || arrow == Arrow::FocusOut;
    // The true flag selects socket moves.
    ManualMoves moves(driveMethod(program) == 'b');
    moves.press(program, arrow);
    // A failure on the press ends the move without waiting out `ms`.
    if (!linkStillUp(program))
        return false;
    // Sleeps on the program's clock, so a virtual clock ends the hold without real waiting.
    program.clock.sleepMs(ms);
    // `focuser` tells release which kind of move to stop.
    moves.release(program, focuser);
    return linkStillUp(program);
}

Step planGoto(const Words& w)
{
    // Returns nothing for an out-of-range coordinate, so a bad goto fails at planning time before
    // any slew is sent.
    const auto target = typedCoordinates(w[0], w[1], w[2], w[3]);
    if (!target)
        throw UsageError{"R.A. runs from 0 0 to 23 59 and Dec. from -89 0 to 89 59 (-0 30 is half a degree south)"};
    const CoordinateTarget t = *target;
    return gotoStep([t](Program& program) {
        return GotoCoordinates(program, t.raHours, t.raMinutes, t.decDegrees, t.decMinutes, t.south);
    });
}

Step planPulse(const Words& w)
{
    const Arrow arrow = arrowOf(w[0]);
    const auto ms = int(wholeNumber(w[1], 0, kLongestMoveMs));
    return [arrow, ms](Context& ctx) {
        if (!readyTelescope(ctx))
            return false;
        Program& program = ctx.program;
        const std::string move = moveCommandFor(program, arrow);
        // The pulse direction is the fourth character of the move command for the arrow, so the
        // swap settings applied by moveCommandFor carry over to pulses.
        program.telescope.guideDirection = move[3];
        program.telescope.guidePulseMs = ms;
        PulseMount(program);
        return linkStillUp(program);
    };
}

Step planMove(const Words& w)
{
    const Arrow arrow = arrowOf(w[0]);
    const auto ms = std::uint32_t(wholeNumber(w[1], 0, kLongestMoveMs));
    std::optional<MoveRate> rate;
    // Option words come in pairs after the two fixed words. When --rate is given more than once,
    // the last one wins.
    for (std::size_t i = 2; i + 1 < w.size(); i += 2)
        rate = rateNamed(w[i + 1]);
    return [arrow, ms, rate](Context& ctx) {
        // Only a step that sets a rate needs the LX200 drive; a plain move also works on the
        // socket.
        if (!readyTelescope(ctx, rate ? "--rate" : nullptr))
            return false;
        if (rate)
            ctx.program.telescope.slewRateCommand = rateCommand(*rate);
        return holdArrow(ctx, arrow, ms);
    };
}

Step planFocuser(const Words& w)
{
    if (w[0] != "in" && w[0] != "out")
        throw UsageError{"'" + w[0] + "' is not in or out"};
    const Arrow arrow = w[0] == "in" ? Arrow::FocusIn : Arrow::FocusOut;
    const auto ms = std::uint32_t(wholeNumber(w[1], 0, kLongestMoveMs));
    // Any word after MS counts as the --fast flag.
    const bool fast = w.size() > 2;
    return [arrow, ms, fast](Context& ctx) {
        if (!readyTelescope(ctx, "the focuser"))
            return false;
        // Set before every focuser run, so a run without --fast goes back to the slow speed.
        ctx.program.telescope.focusSpeedCommand = focusSpeedCommand(fast);
        return holdArrow(ctx, arrow, ms);
    };
}

// Names only, for the error text. The help text in addTelescopeVerbs also gives each planet's
// number.
std::string planetList()
{
    std::string names;
    for (const Planet& p : kPlanets)
        names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

} // namespace

// Verbs for the mount: goto, pulses, moves, focuser and its information.
void addTelescopeVerbs(VerbTable& verbs)
{
    verbs.push_back({"goto-messier",
                     {"N"},
                     "select Messier object N (1-110) on the LX200 mount, print its information text and slew "
                     "there",
                     [](const Words& w) { return catalogueGoto('m', int(wholeNumber(w[0], 1, kLastMessier))); }});
    verbs.push_back({"goto-cngc", {"N"}, "the same for CNGC object N (1-7815)", [](const Words& w) {
                         return catalogueGoto('c', int(wholeNumber(w[0], 1, kLastCngc)));
                     }});
    verbs.push_back({"goto-star", {"N"}, "the same for object N (1-9999) of the mount's star list", [](const Words& w) {
                         return catalogueGoto('s', int(wholeNumber(w[0], 1, kLastStarNumber)));
                     }});
    // Example: a planet table holding Mars with number 5 makes this "Mars 5".
    std::string planets;
    for (const Planet& p : kPlanets)
        planets += (planets.empty() ? "" : ", ") + std::string(p.name) + " " + std::to_string(p.number);
    verbs.push_back({"goto-planet",
                     {"NAME"},
                     "the same for a planet, by its number in the star list: " + planets,
                     [](const Words& w) {
                         const auto planet = planetNamed(w[0]);
                         if (!planet)
                             throw UsageError{"'" + w[0] + "' is not one of " + planetList()};
                         // A planet goto is a star-list goto by the planet's number.
                         return catalogueGoto('s', planet->number);
                     }});
    verbs.push_back({"goto",
                     {"RA_H", "RA_M", "DEC_D", "DEC_M"},
                     "slew the LX200 mount to right ascension RA_H (0-23) RA_M (0-59) and declination DEC_D "
                     "(-89 to 89; -0 for south of the equator) DEC_M (0-59); a coordinate the mount refuses is "
                     "reported and nothing slews",
                     planGoto});
    verbs.push_back({"pulse",
                     {"n|s|e|w", "MS"},
                     "a guide pulse of MS milliseconds (0-600000): guide rate and a timed move on an LX200 "
                     "mount, the output level on the autoguider socket; the swap settings apply",
                     planPulse});
    verbs.push_back({"move",
                     {"n|s|e|w", "MS"},
                     "move the mount for MS milliseconds (0-600000) as the panel's arrows do; --rate sets the "
                     "LX200 rate for this and later moves (slew at first)",
                     planMove,
                     {{"--rate", {"slew|find|centre|guide"}}}});
    verbs.push_back({"focuser",
                     {"in|out", "MS"},
                     "run the LX200 mount's focuser in or out for MS milliseconds (0-600000), slow unless "
                     "--fast",
                     planFocuser,
                     {{"--fast"}}});
    verbs.push_back(plainVerb("scope-info",
                              "ask the mount for its information text on the selected object and print it "
                              "(info:) with the reply to the last slew (slew:, empty when the slew started)",
                              [](Context& ctx) {
                                  if (!readyTelescope(ctx, "scope-info"))
                                      return false;
                                  const ScopeResult result = ReadObjectInfo(ctx.program);
                                  // The texts are printed even when the read failed, but the verb
                                  // then reports failure.
                                  printTexts(ctx);
                                  return result == ScopeResult::Ok;
                              }));
}

} // namespace kor::cli
