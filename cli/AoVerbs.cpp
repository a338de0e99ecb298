/*
 * Adds two verbs for the adaptive-optics unit: ao-move and ao-centre. Both run only when the unit
 * can be reached, then print the unit's y and x position from program.ao. ao-move checks its
 * direction and step count when the line is planned. When it runs, it turns the direction into the
 * unit's command letter through the swap settings and reports any new mount bump that AoMove
 * caused.
 */
#include "cli/Cli.h"

#include "camera/CameraLink.h"
#include "messages/Messages.h"
#include "telescope/AoUnit.h"

namespace kor::cli {

namespace {

// The unit is reached through the camera unless every serial command goes
// to the PC port (and the unit is not on the guide-output lines).
bool reachable(Context& ctx)
{
    // Only the serial-to-PC-port case without parallel mode skips the camera search; every other
    // setup needs CameraFoundOrSaid to succeed.
    Program& program = ctx.program;
    if (serialCommandsToPcPort(program) && !isSet(program.settings.aoParallelMode))
        return true;
    return CameraFoundOrSaid(program);
}

void printPosition(Context& ctx)
{
    const AoState& ao = ctx.program.ao;
    std::fprintf(ctx.out, "ao y pos %d x pos %d\n", ao.upDown, ao.leftRight);
}

} // namespace

// Verbs for the adaptive-optics unit.
void addAoVerbs(VerbTable& verbs)
{
    verbs.push_back(
        {"ao-move",
         {"n|s|e|w", "STEPS"},
         "tilt the adaptive-optics unit STEPS (0 to 99999; in parallel mode milliseconds) toward a direction, "
         "through the swap settings, then print 'ao y pos Y x pos X'. A move that would take the unit more than "
         "80 steps from centre is not sent and stops the pipeline; beyond 50 the mount is moved through the unit "
         "('moving mount L' is printed). Positions start at 0 in each run",
         [](const Words& w) -> Step {
             if (w[0] != "n" && w[0] != "s" && w[0] != "e" && w[0] != "w")
                 throw UsageError{"'" + w[0] + "' is not n, s, e or w"};
             const char direction = w[0][0];
             // The count is checked while the line is planned, so a bad value such as 100000 ends
             // the run with status 2 before any step runs.
             const int steps = int(wholeNumber(w[1], 0, 99999));
             return [direction, steps](Context& ctx) {
                 Program& program = ctx.program;
                 if (!reachable(ctx))
                     return false;
                 const AoLetters letters = aoLetters(program.settings);
                 const char letter = direction == 'n'   ? letters.north
                                     : direction == 's' ? letters.south
                                     : direction == 'e' ? letters.east
                                                        : letters.west;
                 // The bump state is read before the move so that a bump left from an earlier step
                 // is not printed again. A new bump shows as bumped turning on, or as a changed
                 // lastBumpMs.
                 const bool bumpedBefore = program.ao.bumped;
                 const std::uint32_t lastBump = program.ao.lastBumpMs;
                 if (!AoMove(program, letter, steps))
                     return false;
                 if (program.ao.bumped && (!bumpedBefore || program.ao.lastBumpMs != lastBump))
                     std::fprintf(ctx.out, "moving mount %c\n", program.ao.lastBumpLetter);
                 printPosition(ctx);
                 // The position is printed even when the limit was hit. Only outside parallel mode
                 // does the limit add the message and stop the pipeline.
                 if (program.ao.atLimit && !isSet(program.settings.aoParallelMode)) {
                     ShowMessage(program.messages, kMsgOwnText,
                                 "The AO unit did not move: it would be more than " + std::to_string(kAoLimitSteps) +
                                     " steps from centre");
                     return false;
                 }
                 return true;
             };
         }});
    verbs.push_back(plainVerb("ao-centre", "centre the adaptive-optics unit (\"Centralise AO\") and print its position",
                              [](Context& ctx) {
                                  // Short-circuit order: when the unit cannot be reached, CentreAo
                                  // is never called.
                                  if (!reachable(ctx) || !CentreAo(ctx.program))
                                      return false;
                                  printPosition(ctx);
                                  return true;
                              }));
}

} // namespace kor::cli
