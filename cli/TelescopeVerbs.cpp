#include "cli/Cli.h"

namespace kor::cli {

// Verbs for the mount: goto, pulses, moves, focuser and its information.
void addTelescopeVerbs(VerbTable& verbs)
{
    (void)verbs;
}

} // namespace kor::cli
