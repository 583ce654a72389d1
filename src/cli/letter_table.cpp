#include "cli/letter_table.h"

#include <array>

namespace vuk {

namespace {

struct CommandLetters {
  char command;  // 0 before any command
  std::string_view letters;
};

constexpr std::array<CommandLetters, 8> kAcceptedLetters = {{
    {0, "ivjSsGgkw"},
    {'j', "ivhqzaxofmbcln"},
    {'S', "ivhlL3rqfmnoct"},
    {'s', "ivhtmox"},
    {'G', "ivholn"},
    {'g', "ivto"},
    {'k', "ivo"},
    {'w', "ivhtnlL1prmefycxzq"},
}};

}  // namespace

bool isCommandLetter(char letter) { return kCommandLetters.find(letter) != std::string_view::npos; }

std::string_view acceptedLetters(char command) {
  for (const CommandLetters& entry : kAcceptedLetters) {
    if (entry.command == command) return entry.letters;
  }
  return {};
}

bool acceptsLetter(char command, char letter) {
  if (letter == '?' || letter == '@') return true;
  return acceptedLetters(command).find(letter) != std::string_view::npos;
}

}  // namespace vuk
