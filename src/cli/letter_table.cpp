#include "cli/letter_table.h"

namespace vuk {

bool isCommandLetter(char letter) { return findCommand(letter) != nullptr; }

namespace {

// Empty for a letter that is no command.
std::string_view acceptedLetters(char command) {
  if (command == 0) {
    return std::string_view(commandletters::beforeCommand.data(), commandletters::beforeCommand.size());
  }
  const Command* found = findCommand(command);
  return found ? found->letters : std::string_view();
}

}  // namespace

bool acceptsLetter(char command, char letter) {
  if (letter == '?' || letter == '@') return true;
  // An unknown command yields an empty view, so the search misses and the answer is false.
  return acceptedLetters(command).find(letter) != std::string_view::npos;
}

}  // namespace vuk
