/*
 * Runs the command line in two phases. Program options are taken out first, wherever they stand.
 * The remaining words are matched against the verb table and bound into steps, and any UsageError
 * exits with status 2 before a Program exists. Only then is a Program built on message, event and
 * progress sinks that write to the given streams, with the chosen clock. The steps then run in
 * order; the first failure returns 1, and the FITS values held in the Context are set again after
 * each step that succeeds. The help text is built from the same verb table, wrapped to the
 * terminal width.
 */
#include "cli/Cli.h"
#include "cli/SimulatorOptions.h"

#include "messages/MessageSink.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Paths.h"
#include "platform/ProgressReporter.h"

#include <algorithm>
#include <charconv>

namespace kor::cli {

namespace {

constexpr const char* kProgramName = "kor-t53k-cli";
constexpr const char* kVirtualTimeOption = "--virtual-time";
// The help text fits a terminal of 80 columns.
constexpr std::size_t kHelpWidth = 79;
// Descriptions of verbs with short usages start at this column.
constexpr std::size_t kUsageColumn = 22;
// When a usage is too long to share a line with its description, the description starts on the
// next line at this indent.
constexpr std::size_t kDescriptionIndent = 6;

// Progress captions go to standard error, one line per operation.
class PrintingProgressReporter final : public ProgressReporter {
public:
    explicit PrintingProgressReporter(std::FILE* stream) : m_stream(stream) {}
    // Only the caption is shown; position updates and the end of an operation print nothing.
    void begin(const std::string& caption) override { std::fprintf(m_stream, "%s\n", caption.c_str()); }
    void setPosition(int) override {}
    void end() override {}

private:
    std::FILE* m_stream;
};

// The options of the program itself. They may stand anywhere on the line and
// are never a verb's parameter.
struct ProgramOptions {
    bool help = false;
    bool simulator = false;
    bool simCovered = false;
    bool virtualTime = false; // --virtual-time: the run's clock moves only when the program waits
    std::string serialDevice; // --serial: the PC port's device for the run
    char driveMethod = 0;     // --drive: 'l' or 'b' for the run
    SimulatorOptions sim;     // --sim-...: the simulated telescope
    // Set by any --sim-... option, so runCli can reject those options when --simulator is absent.
    bool simGiven = false;
};

// Prints the words from column `indent`, wrapped between words; the first line
// continues wherever `column` already is.
void printWrapped(std::FILE* out, const std::vector<std::string>& words, std::size_t indent, std::size_t column)
{
    // lineStarted is false for the first word of each line, so that word is printed even when it
    // alone passes the width; a word is never split. Example: at column 70, a 9-letter word needs
    // 70 + 1 + 9 = 80 > 79 and moves to the next line.
    bool lineStarted = false;
    for (const auto& word : words) {
        if (lineStarted && column + 1 + word.size() > kHelpWidth) {
            std::fprintf(out, "\n%*s", int(indent), "");
            column = indent;
            lineStarted = false;
        }
        if (lineStarted) {
            std::fputc(' ', out);
            ++column;
        }
        std::fputs(word.c_str(), out);
        column += word.size();
        lineStarted = true;
    }
    std::fputc('\n', out);
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    // Splits on single spaces; runs of spaces give no empty words. Example: "a  b" gives "a" and
    // "b", because the empty span between the two spaces is skipped.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// The verb's name, its parameters and each option with its values, the
// optional ones in brackets; an option stays whole when the line is wrapped.
std::vector<std::string> usageOf(const Verb& verb)
{
    std::vector<std::string> usage = {verb.name};
    usage.insert(usage.end(), verb.params.begin(), verb.params.end());
    for (const auto& o : verb.options) {
        std::string option = o.name;
        for (const auto& v : o.values)
            option += " " + v;
        // The option and its values become one word, such as "[--start R G B]", so printWrapped
        // never breaks it across lines.
        usage.push_back(o.required ? option : "[" + option + "]");
    }
    return usage;
}

void printHelp(const VerbTable& verbs, std::FILE* out)
{
    std::fputs("Usage: kor-t53k-cli [PROGRAM OPTIONS] VERB [PARAMS...] [VERB [PARAMS...]]...\n"
               "\n"
               "Runs the verbs left to right on one image workspace. The whole line is checked\n"
               "first: an unknown verb, a missing parameter or a value out of its range exits\n"
               "with status 2 before anything is done. A step that fails (a file that cannot be\n"
               "read, a camera that does not answer) stops the pipeline with status 1.\n"
               "\n"
               "FILE arguments are relative to the current directory (or absolute). The\n"
               "program's own files live in the root directory, $KOR_T53K_HOME, else\n"
               "~/autosave: the settings file KOR_T53K.ini (written with the defaults when the\n"
               "root is new) and the files that verbs below say they write of their own accord.\n"
               "The auto-save directory is the root unless the settings name another.\n"
               "\n"
               "Program options, anywhere on the line:\n"
               "  --simulator     use the simulated camera in place of the camera on USB\n"
               "  --sim-covered   with --simulator: the simulated camera's cover is on, so it\n"
               "                  sees only bias, dark current and hot pixels (dark frames)\n"
               "  --virtual-time  with --simulator: time passes only while the program waits,\n"
               "                  so an hour of guiding or a long exposure takes seconds\n",
               out);
    printSimulatorOptionsHelp(out);
    std::fputs("  --serial PATH   use the serial device PATH as the PC port and send every\n"
               "                  serial command (mount, filter wheel) to it, for this run\n"
               "  --drive lx200|socket  the telescope drive method for this run (not stored):\n"
               "                  an LX200 mount, or the autoguider socket\n"
               "  --help          print this text and do nothing else\n"
               "\n"
               "Verbs:\n",
               out);
    // Lists either the plain verbs or the verbs whose names start with "--" (the FITS values). It
    // is called once for each group, so each group prints under its own heading.
    const auto list = [&](bool fitsValues) {
        for (const auto& verb : verbs) {
            if ((verb.name.rfind("--", 0) == 0) != fitsValues)
                continue;
            // A short usage shares its line with the description, a long one
            // has the description indented below it.
            const std::vector<std::string> usage = usageOf(verb);
            std::string oneLine;
            for (const auto& word : usage)
                oneLine += (oneLine.empty() ? "" : " ") + word;
            // A usage of fewer than 19 characters is padded to 20 after the two leading spaces, so
            // its description starts at column 22. Example: "ramp" is followed by 16 spaces.
            if (oneLine.size() < kUsageColumn - 3) {
                std::fprintf(out, "  %-*s", int(kUsageColumn - 2), oneLine.c_str());
                printWrapped(out, wordsOf(verb.help), kUsageColumn, kUsageColumn);
            } else {
                std::fputs("  ", out);
                // A long usage starts at column 2 and continues at column 4 when it wraps.
                printWrapped(out, usage, 4, 2);
                std::fprintf(out, "%*s", int(kDescriptionIndent), "");
                printWrapped(out, wordsOf(verb.help), kDescriptionIndent, kDescriptionIndent);
            }
        }
    };
    list(false);
    std::fputs("\n"
               "FITS values, anywhere between the verbs: each holds for every save after it,\n"
               "whatever verbs come between. A FITS file opened later brings its own values;\n"
               "those given on the line win over them. Texts are printable ASCII.\n",
               out);
    list(true);
}

const Verb* findVerb(const VerbTable& verbs, const std::string& name)
{
    // The first verb with that exact name wins; null lets planPipeline report the word as unknown.
    const auto it = std::find_if(verbs.begin(), verbs.end(), [&](const Verb& v) { return v.name == name; });
    return it == verbs.end() ? nullptr : &*it;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& w : words)
        text += (text.empty() ? "" : " ") + w;
    return text;
}

// The first phase: every verb of the line with its parameters and options,
// checked and bound into a step. Throws UsageError.
std::vector<Step> planPipeline(const VerbTable& verbs, const Words& words)
{
    std::vector<Step> steps;
    std::size_t i = 0;
    // Each pass takes one verb: its name, exactly its parameters, then as many of its options as
    // follow. The first word that is not one of this verb's options becomes the next verb's name.
    // Example: "chromatism 1 0 -1 0 ramp" binds four parameters, then sees that "ramp" is not an
    // option and starts a new verb.
    while (i < words.size()) {
        const std::string& name = words[i++];
        const Verb* verb = findVerb(verbs, name);
        if (!verb) {
            const bool option = name.rfind("--", 0) == 0;
            throw UsageError{std::string(option ? "unknown option '" : "unknown verb '") + name + "' (try --help)"};
        }
        // i never passes words.size(), so the unsigned subtraction cannot wrap.
        if (words.size() - i < verb->params.size())
            throw UsageError{name + " needs " + joined(verb->params)};
        Words given(words.begin() + long(i), words.begin() + long(i + verb->params.size()));
        i += verb->params.size();
        while (i < words.size()) {
            const auto option = std::find_if(verb->options.begin(), verb->options.end(),
                                             [&](const VerbOption& o) { return o.name == words[i]; });
            if (option == verb->options.end())
                break;
            if (words.size() - i - 1 < option->values.size())
                throw UsageError{name + ": " + option->name + " needs " + joined(option->values)};
            // The option word itself is kept ahead of its values, so the verb's plan can tell
            // which option each group of values belongs to.
            given.insert(given.end(), words.begin() + long(i), words.begin() + long(i + 1 + option->values.size()));
            i += 1 + option->values.size();
        }
        try {
            steps.push_back(verb->plan(given));
        } catch (const UsageError& e) {
            // The verb's name is put in front of its own message, so the user sees which verb
            // rejected the word.
            throw UsageError{name + ": " + e.message};
        }
    }
    return steps;
}

// Takes the program's own options out of the line, wherever they stand.
// Throws UsageError for an option without its value.
Words takeProgramOptions(const Words& args, ProgramOptions& options)
{
    Words rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // Advances i past the value, so the value is never read as a word of its own. The message
        // covers only --serial and --drive, the only words that call this lambda.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError{word + (word == "--serial" ? " needs PATH" : " needs lx200 or socket")};
            return args[++i];
        };
        if (word == "--serial") {
            options.serialDevice = value();
            if (options.serialDevice.empty())
                throw UsageError{"--serial needs PATH"};
        } else if (word == "--drive") {
            const std::string& method = value();
            if (method != "lx200" && method != "socket")
                throw UsageError{"--drive: '" + method + "' is not lx200 or socket"};
            // Only the single letter is kept: 'l' for lx200, 'b' for socket.
            options.driveMethod = method == "lx200" ? 'l' : 'b';
        } else if (takeSimulatorOption(args, i, options.sim)) {
            options.simGiven = true;
        } else if (word == "--help")
            options.help = true;
        else if (word == "--simulator")
            options.simulator = true;
        else if (word == "--sim-covered")
            options.simCovered = true;
        else if (word == kVirtualTimeOption)
            options.virtualTime = true;
        else
            rest.push_back(word);
    }
    return rest;
}

} // namespace

// Applies the value at once and then stores it. Because the map is keyed by option name, a second
// use of the same option replaces the first.
void Context::holdFitsValue(const std::string& option, std::function<void(Program&)> set)
{
    set(program);
    m_heldFitsValues[option] = std::move(set);
}

void Context::applyHeldFitsValues()
{
    // Values are set again in the map's key order, not in the order they were given on the line.
    for (const auto& [option, set] : m_heldFitsValues)
        set(program);
}

VerbTable allVerbs()
{
    // The order of these calls is the order of verbs in --help; when two verbs share a name,
    // findVerb finds the one added first.
    VerbTable verbs;
    addSettingsVerbs(verbs);
    addWorkspaceVerbs(verbs);
    addDisplayVerbs(verbs);
    addCameraVerbs(verbs);
    addProcessingVerbs(verbs);
    addColourAdjustVerbs(verbs);
    addFilesVerbs(verbs);
    addExposeVerbs(verbs);
    addMeasureVerbs(verbs);
    addAnalysisVerbs(verbs);
    addMergeVerbs(verbs);
    addFocusVerbs(verbs);
    addTelescopeVerbs(verbs);
    addAoVerbs(verbs);
    addGuiderVerbs(verbs);
    addGuideVerbs(verbs);
    return verbs;
}

long wholeNumber(const std::string& text, long min, long max)
{
    long v = 0;
    // from_chars takes a leading minus but no plus sign or spaces. The end check rejects trailing
    // text such as "12a". A number too large for long sets ec and gets the same error.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max)
        throw UsageError{"'" + text + "' is not a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max)};
    return v;
}

Verb plainVerb(std::string name, std::string help, Step run)
{
    // The plan ignores its words and returns the same step every time, because the verb has no
    // parameters and no options.
    return {std::move(name), {}, std::move(help), [run = std::move(run)](const Words&) { return run; }};
}

int runCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    // The clock is chosen from the raw arguments, before options are parsed; takeProgramOptions
    // later rejects --virtual-time when --simulator is absent.
    if (std::find(args.begin(), args.end(), kVirtualTimeOption) != args.end()) {
        VirtualClock clock;
        return runCli(args, out, err, clock);
    }
    SteadyClock clock;
    return runCli(args, out, err, clock);
}

int runCli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, Clock& clock)
{
    const VerbTable verbs = allVerbs();

    ProgramOptions options;
    Words words;
    try {
        words = takeProgramOptions(args, options);
    } catch (const UsageError& e) {
        std::fprintf(err, "%s: %s\n", kProgramName, e.message.c_str());
        return 2;
    }
    // --help wins over everything else on the line, including verbs, and exits with 0.
    if (options.help) {
        printHelp(verbs, out);
        return 0;
    }
    if (words.empty()) {
        // An empty pipeline is a usage error: the help goes to the error stream with status 2.
        printHelp(verbs, err);
        return 2;
    }
    std::vector<Step> steps;
    try {
        if (options.simCovered && !options.simulator)
            throw UsageError{"--sim-covered is for the simulated camera: give --simulator too"};
        if (options.virtualTime && !options.simulator)
            throw UsageError{"--virtual-time is for the simulated camera: give --simulator too"};
        if (options.simGiven && !options.simulator)
            throw UsageError{"the --sim-... options are for the simulated camera: give --simulator too"};
        steps = planPipeline(verbs, words);
    } catch (const UsageError& e) {
        std::fprintf(err, "%s: %s\n", kProgramName, e.message.c_str());
        return 2;
    }

    StreamMessageSink messages(err);
    QuietEventPump events;
    PrintingProgressReporter progress(err);
    // The Program is built only after the whole line is planned, so a usage error never touches
    // the settings files or the devices.
    Program program(Paths::fromEnvironment(), {messages, clock, events, progress});
    // These run-only choices are set before startUp is called.
    program.useSimulator = options.simulator;
    program.simCovered = options.simCovered;
    program.simulator = options.sim;
    program.telescope.pc.deviceOverride = options.serialDevice;
    program.telescope.driveMethodForRun = options.driveMethod;
    Context ctx{program, out, err};
    // The settings load result is kept for steps to read; the pipeline runs whatever it is.
    ctx.startUpResult = program.startUp();

    for (const Step& step : steps) {
        if (!step(ctx))
            return 1;
        // Held values are set again only after a step succeeds; a failed step returns 1 at once.
        ctx.applyHeldFitsValues();
    }
    return 0;
}

} // namespace kor::cli
