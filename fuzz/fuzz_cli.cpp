// The command line's parsing: the program's own options, and every verb's
// parameters and options as the verb binds them into a step (nothing runs).
// The input is the words of a command line, each ended by a NUL byte.
#include "cli/Cli.h"
#include "cli/SimulatorOptions.h"

#include <cstdint>
#include <string>

using namespace kor;
using namespace kor::cli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const VerbTable verbs = allVerbs();
    Words words;
    std::string word;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(char(data[i]));
        }
    }
    if (!word.empty())
        words.push_back(word);
    if (words.empty())
        return 0;

    // The simulator's options, wherever they stand.
    for (std::size_t i = 0; i < words.size(); ++i) {
        SimulatorOptions options;
        try {
            takeSimulatorOption(words, i, options);
        } catch (const UsageError&) {
        }
    }
    // The first word names the verb, then its parameters and options, grouped
    // as the pipeline groups them: an option is taken only with all its values.
    for (const Verb& verb : verbs) {
        if (verb.name != words[0])
            continue;
        std::size_t i = 1;
        if (words.size() - i < verb.params.size())
            break;
        Words given(words.begin() + long(i), words.begin() + long(i + verb.params.size()));
        i += verb.params.size();
        while (i < words.size()) {
            const VerbOption* option = nullptr;
            for (const VerbOption& o : verb.options)
                if (o.name == words[i])
                    option = &o;
            if (!option || words.size() - i - 1 < option->values.size())
                break;
            given.insert(given.end(), words.begin() + long(i), words.begin() + long(i + 1 + option->values.size()));
            i += 1 + option->values.size();
        }
        try {
            const Step step = verb.plan(given);
            (void)step;
        } catch (const UsageError&) {
        }
        break;
    }
    try {
        wholeNumber(words.back(), -100000, 100000);
    } catch (const UsageError&) {
    }
    return 0;
}
