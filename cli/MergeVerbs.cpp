#include "cli/Cli.h"

namespace kor::cli {

// Verbs for merging two images.
void addMergeVerbs(VerbTable& verbs)
{
    (void)verbs;
}

} // namespace kor::cli
