#include "cli/Cli.h"

namespace kor::cli {

// Verbs for focus mode on the camera.
void addFocusVerbs(VerbTable& verbs)
{
    (void)verbs;
}

} // namespace kor::cli
