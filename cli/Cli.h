#pragma once

#include "program/Program.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kor::cli {

// A run of the pipeline has two phases. The whole command line is first turned
// into a plan: each verb checks its parameters and options and binds them into
// a step, so an unknown verb, a missing parameter or a value out of its range
// ends the run (status 2) before anything was done. Then the steps run left to
// right on one program; a step that fails (a file that cannot be read, a camera
// that does not answer) stops the pipeline (status 1).

using Words = std::vector<std::string>;

// What a step works on: one program (and so one workspace) for the whole
// pipeline, and where to print.
struct Context {
    Context(Program& p, std::FILE* o, std::FILE* e) : program(p), out(o), err(e) {}

    Program& program;
    std::FILE* out;
    std::FILE* err;
    int startUpResult = 0; // the settings load result of start-up

    // Sets a FITS value now and again after every later step, so a value given
    // on the line holds for every later save whatever an opened file, an
    // exposure or a settings reload brings. A later option of the same name
    // replaces it.
    void holdFitsValue(const std::string& option, std::function<void(Program&)> set);
    // Sets every held FITS value again.
    void applyHeldFitsValues();

private:
    std::map<std::string, std::function<void(Program&)>> m_heldFitsValues;
};

// A verb with its parameters checked, ready to run. Returns false when the
// step failed (after reporting why), which stops the pipeline.
using Step = std::function<bool(Context&)>;

// A command line that cannot run. The message says what is wrong with which
// word; the front end prints it with its name and exits with status 2.
struct UsageError {
    std::string message;
};

// An option a verb takes after its parameters, with the names of its values.
struct VerbOption {
    std::string name;
    std::vector<std::string> values = {};
    bool required = false;
};

// A verb of the pipeline: its name, its parameters and options (shown by
// --help), and how it turns the words given into a step.
struct Verb {
    std::string name;
    std::vector<std::string> params;
    // What the verb does, the ranges of its parameters and the files it writes
    // of its own accord.
    std::string help;
    // Gets exactly `params.size()` words, then each option given with its
    // values, in the order given. Throws UsageError for a bad word.
    std::function<Step(const Words&)> plan;
    std::vector<VerbOption> options = {};
};

using VerbTable = std::vector<Verb>;

// Each subsystem adds its verbs here.
void addSettingsVerbs(VerbTable& verbs);
void addWorkspaceVerbs(VerbTable& verbs);
void addDisplayVerbs(VerbTable& verbs);
void addCameraVerbs(VerbTable& verbs);
void addProcessingVerbs(VerbTable& verbs);
void addColourAdjustVerbs(VerbTable& verbs);
void addFilesVerbs(VerbTable& verbs);
void addExposeVerbs(VerbTable& verbs);
void addMeasureVerbs(VerbTable& verbs);
void addAnalysisVerbs(VerbTable& verbs);
void addMergeVerbs(VerbTable& verbs);
void addFocusVerbs(VerbTable& verbs);
void addTelescopeVerbs(VerbTable& verbs);
void addAoVerbs(VerbTable& verbs);
void addGuiderVerbs(VerbTable& verbs);
void addGuideVerbs(VerbTable& verbs);

VerbTable allVerbs();

// Runs `kor-t53k-cli ARGS...`. Returns the process exit status: 0 when every
// step ran, 1 when a step failed, 2 for a command line that cannot run.
int runCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
// The same on the given clock in place of real time (tests run on the virtual clock).
int runCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, Clock& clock);

// A whole number from `min` to `max`; throws UsageError for anything else.
long wholeNumber(const std::string& text, long min, long max);

// A verb without parameters whose step is `run`.
Verb plainVerb(std::string name, std::string help, Step run);

} // namespace kor::cli
