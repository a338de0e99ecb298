#pragma once

#include "cli/Cli.h"
#include "program/SimulatorOptions.h"

#include <cstdio>

namespace kor::cli {

// Takes the --sim-... option at args[i] with its values into `options`,
// leaving i on its last value. False when args[i] is not one of them; throws
// UsageError for a missing or bad value.
bool takeSimulatorOption(const Words& args, std::size_t& i, SimulatorOptions& options);

// The options' lines of the help text.
void printSimulatorOptionsHelp(std::FILE* out);

} // namespace kor::cli
