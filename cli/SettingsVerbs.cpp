/*
 * Adds the settings verb, which reports the settings file's path and its start-up load result on
 * the error stream, then lists every field on the output stream.
 */
#include "cli/Cli.h"

#include "settings/SettingsFile.h"

namespace kor::cli {

void addSettingsVerbs(VerbTable& verbs)
{
    verbs.push_back(plainVerb("settings", "print every settings field as '<number> <name> <value>'", [](Context& ctx) {
        std::fprintf(ctx.err, "settings file %s: load result %d\n", ctx.program.paths.settingsFile().c_str(),
                     ctx.startUpResult);
        std::fputs(listSettings(ctx.program.settings).c_str(), ctx.out);
        return true;
    }));
}

} // namespace kor::cli
