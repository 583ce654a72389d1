// The usage and help texts, printed into a message sink.
#pragma once

#include "io/messages.h"

namespace vuk {

// 'i' or a command letter prints the usage of -i or that command, anything
// else (0) the general usage.
void printUsage(char command, Messages& messages);

// The full help: every command with all of its options.
void printFullHelp(Messages& messages);

}  // namespace vuk
