/*
 * Adds the undo verb, which restores the image from before the last filter, and the history verb,
 * which prints each processing history line.
 */
#include "cli/Cli.h"

namespace kor::cli {

void addWorkspaceVerbs(VerbTable& verbs)
{
    verbs.push_back(plainVerb("undo", "restore the image before the last filter", [](Context& ctx) {
        ctx.program.undoLastFilter();
        return true;
    }));
    verbs.push_back(plainVerb("history", "print the processing history, one line each", [](Context& ctx) {
        const Workspace& ws = ctx.program.workspace;
        // Uses historyLineCount for the bound rather than the size of HistoryLines.
        for (int i = 0; i < ws.historyLineCount(); ++i)
            std::fprintf(ctx.out, "%s\n", ws.HistoryLines[i].c_str());
        return true;
    }));
}

} // namespace kor::cli
