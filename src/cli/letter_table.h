// Which option letters each command accepts, as the command table gives
// them.
#pragma once

#include "cli/commands.h"

namespace vuk {

bool isCommandLetter(char letter);

// "?" and "@" are accepted everywhere, any other letter when it is among the
// letters the command accepts; command 0 stands for the words before any
// command, which accept i, v, J and the command letters.
bool acceptsLetter(char command, char letter);

}  // namespace vuk
