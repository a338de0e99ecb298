#include "cli/Cli.h"

namespace kor::cli {

// Verbs for the adaptive-optics unit.
void addAoVerbs(VerbTable& verbs)
{
    (void)verbs;
}

} // namespace kor::cli
