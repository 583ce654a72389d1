// Which option letters each command accepts.
#pragma once

#include <string_view>

namespace vuk {

// The letters that select a command: -j join, -S split for MapSource, -s
// split maps, -G split mapsets by Family ID, -g split into subfiles, -k split
// into empty maps, -w write changes.
inline constexpr std::string_view kCommandLetters = "jSsGgkw";

bool isCommandLetter(char letter);

// The letters the command accepts beside "?" and "@"; command 0 stands for
// the words before any command, which accept i, v and the command letters.
// Empty for a letter that is no command.
std::string_view acceptedLetters(char command);

// "?" and "@" are accepted everywhere, any other letter when it is among the
// accepted letters of the command.
bool acceptsLetter(char command, char letter);

}  // namespace vuk
