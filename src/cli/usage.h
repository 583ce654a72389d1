// The usage and help texts, printed into a message sink.
#pragma once

#include "io/messages.h"

namespace vuk {

// command 0 prints the general usage; 'i', 'j', 'S', 's', 'G', 'g', 'k' or
// 'w' the usage of that command.
void printUsage(char command, Messages& messages);

// The full help: every command with all of its options.
void printFullHelp(Messages& messages);

}  // namespace vuk
