#include "cli/Cli.h"

namespace kor::cli {

// Verbs for histogram, row profile and pixel values.
void addAnalysisVerbs(VerbTable& verbs)
{
    (void)verbs;
}

} // namespace kor::cli
