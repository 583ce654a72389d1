/*
 * Walks the argument words once, left to right: option words go letter by letter through an
 * acceptance check to their action, other words join the input list. One ParseState is shared by
 * these steps, so earlier words affect how later ones are treated. The first nonzero result ends
 * the walk.
 */
#include "cli/command_line.h"

#include <new>

#include "cli/letter_actions.h"
#include "cli/letter_table.h"
#include "cli/usage.h"

namespace vuk {

namespace {

int addInput(ParseState& state, const std::string& name) {
  try {
    state.inputPaths.push_back(name);
  } catch (const std::bad_alloc&) {
    state.messages.outOfMemory();
    return 2;
  }
  // Uses the options as parsed so far, so names ahead of the verbose letter are not echoed.
  if (state.options.verbose) state.messages.message("Input file: %s.\n", name.c_str());
  return 0;
}

// False, after printing why, when the current command does not accept the
// letter: the message, then the usage.
bool letterAccepted(ParseState& state, char letter) {
  if (acceptsLetter(state.options.command, letter)) return true;
  if (state.options.command == 0) {
    state.messages.message("Wrong command -%c\n", letter);
    printUsage(0, state.messages);
  } else {
    state.messages.message("Wrong option -%c for command -%c\n", letter, state.options.command);
    printUsage(state.options.command, state.messages);
  }
  return false;
}

// The letters of one option word, behind its "-".
int applyOptionWord(ParseState& state, const std::string& word) {
  for (size_t i = 1; i < word.size(); ++i) {
    if (!letterAccepted(state, word[i])) return 1;
    // For -mo this is 0 at m and 'm' at o; it does not carry over from the word before.
    state.previousLetter = i > 1 ? word[i - 1] : 0;
    if (int result = applyLetter(state, word[i])) return result;
  }
  return 0;
}

}  // namespace

int parseCommandLine(const std::vector<std::string>& args, RunOptions& options,
                     std::vector<std::string>& inputPaths, Messages& messages) {
  if (args.empty()) {
    printUsage(0, messages);
    return 1;
  }
  ParseState state(args, options, inputPaths, messages);
  for (; state.wordIndex < args.size(); ++state.wordIndex) {
    const std::string& word = args[state.wordIndex];
    if (word == "-") continue;
    // An empty word fails the size test and is added as an input name.
    const bool optionWord = word.size() >= 2 && word[0] == '-';
    if (int result = optionWord ? applyOptionWord(state, word) : addInput(state, word)) return result;
  }
  // -J makes standard output one JSON document: no command may print there.
  if (options.jsonReport && options.command != 0) {
    messages.message("Wrong option -%c for command -%c\n", 'J', options.command);
    printUsage(options.command, messages);
    return 1;
  }
  // Only a name given as empty gets the default; an unset one stays unset.
  if (options.mapsetFilesName && options.mapsetFilesName->empty()) options.mapsetFilesName = "mapset";
  return 0;
}

}  // namespace vuk
