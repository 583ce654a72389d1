// Which option letters each command accepts, as the command table gives
// them.
#pragma once

#include <string_view>

#include "cli/commands.h"

namespace vuk {

bool isCommandLetter(char letter);

// The letters the command accepts beside "?" and "@"; command 0 stands for
// the words before any command, which accept i, v and the command letters.
// Empty for a letter that is no command.
std::string_view acceptedLetters(char command);

// "?" and "@" are accepted everywhere, any other letter when it is among the
// accepted letters of the command.
bool acceptsLetter(char command, char letter);

}  // namespace vuk
