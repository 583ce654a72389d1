// Turns the argument words into RunOptions and the list of input file names.
#pragma once

#include <string>
#include <vector>

#include "cli/run_options.h"
#include "io/messages.h"

namespace vuk {

// args are the words behind the program name: option words ("-" and
// letters), input file names, and the arguments of the letters that take one;
// such letters take the words behind their own in turn, so -mo a b gives a to
// -m and b to -o. A lone "-" is skipped.
// Returns 0 when parsed, 1 on a usage or option error or when help was
// printed, 2 when an input record could not be allocated. Every message is
// printed here, into messages.
int parseCommandLine(const std::vector<std::string>& args, RunOptions& options,
                     std::vector<std::string>& inputPaths, Messages& messages);

}  // namespace vuk
