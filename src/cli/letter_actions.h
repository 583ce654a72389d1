// What each option letter does: the argument it takes, the RunOptions
// fields it sets and the messages of its errors. The selected command is
// RunOptions::command.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/run_options.h"
#include "io/messages.h"

namespace vuk {

// One command line being parsed, as the letters see it.
struct ParseState {
  ParseState(const std::vector<std::string>& words, RunOptions& options, std::vector<std::string>& inputPaths,
             Messages& messages)
      : words(words), options(options), inputPaths(inputPaths), messages(messages) {}

  // The word behind the current one, taken as the argument of a letter; none
  // behind the last word.
  const std::string* takeArgument();

  const std::vector<std::string>& words;
  size_t wordIndex = 0;  // the word being read; taking an argument moves it on
  char previousLetter = 0;  // the letter before this one in the same word, 0 for the first
  RunOptions& options;
  std::vector<std::string>& inputPaths;
  Messages& messages;
};

// Applies a letter the current command accepts; before any command a command
// letter selects its command. Returns 0 to go on, otherwise the result of the
// parse after printing why it ends.
int applyLetter(ParseState& state, char letter);

}  // namespace vuk
