#include "cli/Cli.h"

namespace kor::cli {

// Verbs for centroid, focus-measure and photometry.
void addMeasureVerbs(VerbTable& verbs)
{
    (void)verbs;
}

} // namespace kor::cli
