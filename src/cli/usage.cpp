#include "cli/usage.h"

#include <span>

#include "cli/commands.h"
#include "io/messages.h"

namespace vuk {

namespace {

using Lines = std::span<const char* const>;

// -i is no command but has a text of its own, first in the help.
constexpr const char* kInfoSynopsis[] = {"Information about files (-i):", "  vuk -i [-v] [-J] file..."};
constexpr const char* kInfoOptions[] = {"", "\t-v - verbose", "\t-J - report as JSON"};
constexpr CommandUsage kInfoUsage{kInfoSynopsis, kInfoOptions};

constexpr const char* kOptionHead[] = {"", "\t-i - information", "\t-v - verbose", ""};

constexpr const char* kTail[] = {"", "You can provide input file list using option -@ list.txt.", ""};

constexpr const char* kGeneralTail[] = {"", "Use command with -? to get dscription of its options, example:",
                                        "  vuk -j?"};

// The texts of the help in their order: -i, then every command.
template <typename Print>
void forEachUsage(Print print) {
  print(kInfoUsage);
  for (const Command& command : kCommands) print(command.usage);
}

void printLines(const Lines& lines, Messages& messages) {
  for (const char* text : lines) messages.line("%s", text);
}

// The option list of a command; -i has no options of its own beside -v.
void printOptionList(const CommandUsage& usage, Messages& messages) {
  if (&usage != &kInfoUsage) printLines(kOptionHead, messages);
  printLines(usage.options, messages);
}

}  // namespace

void printUsage(char command, Messages& messages) {
  const Command* found = findCommand(command);
  const CommandUsage* usage = command == 'i' ? &kInfoUsage : found ? &found->usage : nullptr;
  if (usage == nullptr) {
    messages.line("usage:");
    forEachUsage([&](const CommandUsage& text) {
      messages.emptyLine();
      printLines(text.synopsis, messages);
    });
    printLines(kGeneralTail, messages);
    printLines(kTail, messages);
    return;
  }
  messages.emptyLine();
  printLines(usage->synopsis, messages);
  printOptionList(*usage, messages);
  printLines(kTail, messages);
}

void printFullHelp(Messages& messages) {
  messages.line("usage:");
  forEachUsage([&](const CommandUsage& text) {
    messages.emptyLine();
    printLines(text.synopsis, messages);
    printOptionList(text, messages);
  });
  printLines(kTail, messages);
}

}  // namespace vuk
