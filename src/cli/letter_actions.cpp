#include "cli/letter_actions.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "cli/letter_table.h"
#include "cli/list_file.h"
#include "cli/usage.h"
#include "cli/value_grammar.h"

namespace vuk {

namespace {

// -w -p 255 stands for no priority given; -S -c 0 for no code page.
constexpr uint8_t kNoPriority = 255;
constexpr uint32_t kNoCodePage = 0;

// Prints the general usage, then text as one line; returns 1.
int usageFirst(ParseState& state, const char* text) {
  printUsage(0, state.messages);
  state.messages.line("%s", text);
  return 1;
}

// Prints a value error alone; returns 1.
int valueError(ParseState& state, const char* text) {
  state.messages.line("%s", text);
  return 1;
}

// Letters without an argument that set one field to a fixed value.
template <auto field, auto value>
int setValue(ParseState& state) {
  state.options.*field = value;
  return 0;
}

template <bool RunOptions::*field>
int setFlag(ParseState& state) {
  return setValue<field, true>(state);
}

// -?: inside a command its usage; before a command the usage of -i for the
// word -i?, the full help otherwise.
int help(ParseState& state) {
  // previousLetter reaches back only within one word, so -i? prints the usage of -i, while -i -?
  // as two words prints the full help.
  if (state.options.command != 0) {
    printUsage(state.options.command, state.messages);
  } else if (state.previousLetter == 'i') {
    printUsage('i', state.messages);
  } else {
    printFullHelp(state.messages);
  }
  return 1;
}

// -@ list: the names of the list file join the inputs here.
int listFile(ParseState& state) {
  const std::string* path = state.takeArgument();
  if (!path) return usageFirst(state, "File list missing, opion -@.");
  return readListFile(*path, state.options.verbose, state.inputPaths, state.messages) ? 0 : 1;
}

int blockSize(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "Size missing, opion -b.");
  if (state.options.blockSizeKb) return usageFirst(state, "Multiple option -b.");
  uint32_t sizeKb = 0;
  if (!parseBlockSize(*text, sizeKb)) {
    state.messages.message("Wrong block size %s.\n", text->c_str());
    return 1;
  }
  state.options.blockSizeKb = sizeKb;
  return 0;
}

// -j -p: parts of at most SIZE MiB.
int partSize(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "Size missing, opion -p.");
  if (state.options.partSizeMib) return usageFirst(state, "Multiple option -p.");
  uint32_t sizeMib = 0;
  if (!parsePartSize(*text, sizeMib)) {
    state.messages.message("Wrong part size %s, from %u to %u MiB.\n", text->c_str(), kMinPartSizeMib,
                           kMaxPartSizeMib);
    return 1;
  }
  state.options.partSizeMib = sizeMib;
  return 0;
}

// -c of -j and -w.
int version(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "Version number missing, opion -c.");
  if (state.options.version.any()) return usageFirst(state, "Multiple option -c.");
  VersionValues values;
  if (!parseVersion(*text, values)) return valueError(state, "Wrong version number.");
  state.options.version = values;
  return 0;
}

// -c of -S.
int mapsetCodePage(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "CodePage missing, opion -c.");
  if (state.options.mapsetCodePage) return usageFirst(state, "Multiple option -c.");
  uint32_t codePage = 0;
  if (!parseNumber(*text, kMaxId, codePage)) {
    state.messages.message("Wrong CodePage %s.\n", text->c_str());
    return 1;
  }
  if (codePage != kNoCodePage) state.options.mapsetCodePage = codePage;
  return 0;
}

int mapId(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "ID number missing, opion -e.");
  if (state.options.mapIdMode != MapIdMode::none) return usageFirst(state, "Multiple option -e.");
  MapIdArgument argument;
  if (!parseMapIdArgument(*text, argument)) {
    state.messages.message("Wrong map ID number %s.\n", text->c_str() + argument.signLength);
    return 1;
  }
  state.options.mapIdMode = argument.mode;
  state.options.mapId = argument.id;
  return 0;
}

// -f and -w -z: FID[,PID] into ids; a first value of 0,0 counts as not
// given.
int idPair(ParseState& state, const char* missing, const char* multiple, std::optional<IdPair>& ids) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, missing);
  if (ids && (ids->familyId != 0 || ids->productId != 0)) return usageFirst(state, multiple);
  IdPair pair;
  switch (parseIdPair(*text, pair)) {
    case IdError::none:
      ids = pair;
      return 0;
    case IdError::familyIdTooLarge:
      return valueError(state, "Wrong Family ID.");
    default:
      return valueError(state, "Wrong Family ID or Product ID.");
  }
}

int familyId(ParseState& state) {
  return idPair(state, "ID missing, opion -f.", "Multiple option -f.", state.options.ids);
}

int mpsIds(ParseState& state) {
  return idPair(state, "Number missing, opion -z.", "Multiple option -z.", state.options.mpsIds);
}

// A name argument that may be given once.
int name(ParseState& state, const char* missing, const char* multiple, std::optional<std::string>& target) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, missing);
  if (target) return usageFirst(state, multiple);
  target = *text;
  return 0;
}

int mapsetName(ParseState& state) {
  return name(state, "Name missing, opion -m.", "Multiple option -m.", state.options.mapsetName);
}

int newMapName(ParseState& state) {
  return name(state, "Name missing, opion -r.", "Multiple option -r.", state.options.newMapName);
}

// -S -n.
int mapsetFilesName(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "Name missing, opion -n.");
  if (state.options.mapsetFilesName) return usageFirst(state, "Multiple option -n.");
  if (!isValidMapSourceFilesName(*text)) {
    printUsage(0, state.messages);
    state.messages.message("Wrong charactes in file name: %s\n", text->c_str());
    return 1;
  }
  state.options.mapsetFilesName = *text;
  return 0;
}

// -o: its errors come behind the usage of the current command.
int outputName(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text || state.options.outputName) {
    printUsage(state.options.command, state.messages);
    state.messages.line("%s", text ? "Multiple option -o." : "Name missing, opion -o.");
    return 1;
  }
  state.options.outputName = *text;
  return 0;
}

int priority(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "Priority missing, opion -p.");
  if (state.options.priority) return usageFirst(state, "Multiple option -p.");
  uint32_t value = 0;
  if (!parseNumber(*text, kMaxByte, value)) {
    state.messages.message("Wrong priority %s.\n", text->c_str());
    return 1;
  }
  if (value != kNoPriority) state.options.priority = static_cast<uint8_t>(value);
  return 0;
}

// -w -q; a second one replaces the first.
int treParams(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "Missing parameters, opion -q.");
  std::array<std::optional<uint8_t>, 4> values;
  if (!parseTreParams(*text, values)) {
    state.messages.message("Wrong parameters TRE %s.\n", text->c_str());
    return 1;
  }
  state.options.treParameters = values;
  return 0;
}

// -j -q.
int leaveOutDemAndRouting(ParseState& state) {
  state.options.noDem = true;
  state.options.noRouting = true;
  return 0;
}

// -w -x.
int replaceTyp(ParseState& state) {
  if (state.options.typCorrection) return usageFirst(state, "Excluding options -x and -y.");
  state.options.replaceTyp = true;
  return 0;
}

// -w -y.
int typCorrection(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "ID missing, opion -y.");
  RunOptions& options = state.options;
  // One that corrects nothing counts as not given.
  if (options.typCorrection && options.typCorrection->correctsAny()) return usageFirst(state, "Multiple option -y.");
  if (options.replaceTyp) return usageFirst(state, "Excluding options -x and -y.");
  TypCorrection correction;
  switch (parseTypCorrection(*text, correction)) {
    case IdError::none:
      break;
    case IdError::malformed:
      return valueError(state, "Wrong parameters for TYP file.");
    case IdError::familyIdTooLarge:
      return valueError(state, "Wrong Family ID.");
    case IdError::idTooLarge:
      return valueError(state, "Wrong Family ID or Product ID.");
    case IdError::codePageTooLarge:
      return valueError(state, "Wrong CodePage.");
  }
  options.typCorrection = correction;
  return 0;
}

// -S -L: the map itself as well as its preview.
int limitMapLongitude(ParseState& state) {
  state.options.limitMapLongitude = true;
  state.options.limitPreviewLongitude = true;
  return 0;
}

using LetterHandler = int (*)(ParseState&);

// What a letter does under some commands.
struct LetterAction {
  char letter;
  // The command letters, for a letter that does different things under
  // different commands; empty: wherever the letter is accepted.
  std::string_view commands;
  // A nonzero result ends the parse and becomes the return value of parseCommandLine.
  LetterHandler handler;
};

// Empty by default construction, which findAction reads as the sign to ask acceptsLetter instead
// of searching a list.
constexpr std::string_view kWhereAccepted;

using O = RunOptions;  // keeps the table one entry a line

// The letters of every command first, then the others alphabetically; the
// entries of one letter name each command at most once. Which command takes
// a letter is the command table's to say; a list of commands here only picks
// among the meanings of a letter.
constexpr std::array kLetterActions = std::to_array<LetterAction>({
    {'?', kWhereAccepted, help},
    {'@', kWhereAccepted, listFile},
    {'i', kWhereAccepted, setFlag<&O::infoReport>},
    {'J', kWhereAccepted, setFlag<&O::jsonReport>},
    {'v', kWhereAccepted, setFlag<&O::verbose>},
    {'a', kWhereAccepted, setFlag<&O::useOtherData>},
    {'b', kWhereAccepted, blockSize},
    {'c', "jw", version},
    {'c', "SB", mapsetCodePage},
    {'e', kWhereAccepted, mapId},
    {'f', kWhereAccepted, familyId},
    {'h', "jSsGB", setFlag<&O::shortHeader>},
    {'h', "w", setFlag<&O::refreshHeaderDate>},
    {'L', "SB", limitMapLongitude},
    {'L', "w", setValue<&O::labelCase, LabelCase::upper>},
    {'l', "jG", setValue<&O::mpsFileName, MpsFileName::blueChart>},
    {'l', "SB", setFlag<&O::limitPreviewLongitude>},
    {'l', "w", setValue<&O::labelCase, LabelCase::lower>},
    {'1', kWhereAccepted, setValue<&O::labelCase, LabelCase::wordStart>},
    {'3', kWhereAccepted, setFlag<&O::tdbVersion3>},
    {'m', kWhereAccepted, mapsetName},
    {'n', "jG", setValue<&O::mpsFileName, MpsFileName::mapSource>},
    {'n', "SB", mapsetFilesName},
    {'n', "w", setValue<&O::transparency, Transparency::opaque>},
    {'o', kWhereAccepted, outputName},
    {'p', "j", partSize},
    {'p', "w", priority},
    {'q', "j", leaveOutDemAndRouting},
    {'q', "SB", setFlag<&O::addEmptyDem>},
    {'q', "w", treParams},
    {'r', "SB", setFlag<&O::marineTdb>},
    {'r', "w", newMapName},
    {'t', "Ssg", setFlag<&O::writeSplitList>},
    {'t', "w", setValue<&O::transparency, Transparency::transparent>},
    {'x', "j", setFlag<&O::noMpsSubfile>},
    {'x', "s", setFlag<&O::typOnly>},
    {'x', "w", replaceTyp},
    {'y', kWhereAccepted, typCorrection},
    {'z', "j", setFlag<&O::convertToNt>},
    {'z', "w", mpsIds},
});

// Whether an entry of the table is the meaning of the letter under the
// command; one for wherever the letter is accepted is its meaning under
// every command that accepts it.
constexpr bool listed(const LetterAction& action, char command, char letter) {
  return action.letter == letter && (action.commands.empty() || action.commands.find(command) != std::string_view::npos);
}

// Every letter a command accepts does something under it, and so does every
// letter accepted before a command that selects none.
static_assert([] {
  auto hasAction = [](char command, char letter) {
    for (const LetterAction& action : kLetterActions)
      if (listed(action, command, letter)) return true;
    return false;
  };
  for (const Command& command : kCommands)
    for (char letter : command.letters)
      if (!hasAction(command.letter, letter)) return false;
  // The command letters select their command.
  for (char letter : commandletters::beforeCommand) {
    bool selects = false;
    for (const Command& command : kCommands) selects |= command.letter == letter;
    if (!selects && !hasAction(0, letter)) return false;
  }
  return hasAction(0, '?') && hasAction(0, '@');
}());

const LetterAction* findAction(char command, char letter) {
  for (const LetterAction& action : kLetterActions)
    if (listed(action, command, letter)) return &action;
  return nullptr;
}

}  // namespace

// Moves the shared index, which is how the parse loop skips the word. With the words -j -mo a b,
// the m moves the index from 1 to 2 and the o from 2 to 3, and the loop then ends at 4. The next
// word is taken whatever it looks like: in -o -v the name is "-v". At the end of the words the
// index stays put and the result is null.
const std::string* ParseState::takeArgument() {
  if (wordIndex + 1 >= words.size()) return nullptr;
  ++wordIndex;
  return &words[wordIndex];
}

int applyLetter(ParseState& state, char letter) {
  // Holds only while no command is set, so the first command letter stays in force; a later one is
  // looked up like an option.
  if (state.options.command == 0 && isCommandLetter(letter)) {
    state.options.command = letter;
    return 0;
  }
  const LetterAction* action = findAction(state.options.command, letter);
  // A letter without an action is passed over silently with 0. The parse relies on letterAccepted
  // having refused unknown letters before this call.
  return action ? action->handler(state) : 0;
}

}  // namespace vuk
