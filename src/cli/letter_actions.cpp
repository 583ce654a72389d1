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

// Limit box of -S -l and -S -L in map units (about 89.5 and 178.5 degrees).
constexpr int32_t kLimitLatitude = 4171002;
constexpr int32_t kLimitLongitude = 8318702;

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
template <bool RunOptions::*field>
int setFlag(ParseState& state) {
  state.options.*field = true;
  return 0;
}

template <uint8_t RunOptions::*field, uint8_t value>
int setByte(ParseState& state) {
  state.options.*field = value;
  return 0;
}

// -?: inside a command its usage; before a command the usage of -i for the
// word -i?, the full help otherwise.
int help(ParseState& state) {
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
  if (state.options.blockSizeKb != 0) return usageFirst(state, "Multiple option -b.");
  if (!parseBlockSize(*text, state.options.blockSizeKb)) {
    state.messages.message("Wrong block size %s.\n", text->c_str());
    return 1;
  }
  return 0;
}

// -j -p: parts of at most SIZE MiB.
int partSize(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "Size missing, opion -p.");
  if (state.options.partSizeMib != 0) return usageFirst(state, "Multiple option -p.");
  if (!parsePartSize(*text, state.options.partSizeMib)) {
    state.messages.message("Wrong part size %s, from %u to %u MiB.\n", text->c_str(), kMinPartSizeMib,
                           kMaxPartSizeMib);
    return 1;
  }
  return 0;
}

// -c of -j and -w.
int version(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "Version number missing, opion -c.");
  RunOptions& options = state.options;
  if (options.versionMask != 0) return usageFirst(state, "Multiple option -c.");
  VersionValues values;
  if (!parseVersion(*text, values)) return valueError(state, "Wrong version number.");
  options.versionMask = values.mask;
  options.versionMajor = values.major;
  options.versionMinor = values.minor;
  options.mapSourceFlag = values.mapSourceFlag;
  options.productCode = values.productCode;
  return 0;
}

// -c of -S.
int mapsetCodePage(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "CodePage missing, opion -c.");
  if (state.options.mapsetCodePage != 0) return usageFirst(state, "Multiple option -c.");
  if (!parseNumber(*text, kMaxId, state.options.mapsetCodePage)) {
    state.messages.message("Wrong CodePage %s.\n", text->c_str());
    return 1;
  }
  return 0;
}

int mapId(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "ID number missing, opion -e.");
  if (state.options.mapIdMode != 0) return usageFirst(state, "Multiple option -e.");
  MapIdArgument argument;
  if (!parseMapIdArgument(*text, argument)) {
    state.messages.message("Wrong map ID number %s.\n", text->c_str() + argument.signLength);
    return 1;
  }
  state.options.mapIdMode = argument.mode;
  state.options.newMapId = argument.id;
  return 0;
}

// -f and -w -z: FID[,PID] into the given fields.
int idPair(ParseState& state, const char* missing, const char* multiple, uint32_t& familyId, uint32_t& productId,
           uint8_t& mask) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, missing);
  if (familyId != 0 || productId != 0) return usageFirst(state, multiple);
  IdPair pair;
  switch (parseIdPair(*text, pair)) {
    case IdError::none:
      familyId = pair.familyId;
      productId = pair.productId;
      mask = pair.mask;
      return 0;
    case IdError::familyIdTooLarge:
      return valueError(state, "Wrong Family ID.");
    default:
      return valueError(state, "Wrong Family ID or Product ID.");
  }
}

int familyId(ParseState& state) {
  RunOptions& options = state.options;
  return idPair(state, "ID missing, opion -f.", "Multiple option -f.", options.familyId, options.productId,
                options.idMask);
}

int mpsIds(ParseState& state) {
  RunOptions& options = state.options;
  return idPair(state, "Number missing, opion -z.", "Multiple option -z.", options.mpsFamilyId, options.mpsProductId,
                options.mpsIdMask);
}

// A name argument that may be given once.
int name(ParseState& state, const char* missing, const char* multiple, bool& given, std::string& target) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, missing);
  if (given) return usageFirst(state, multiple);
  target = *text;
  given = true;
  return 0;
}

int mapsetName(ParseState& state) {
  return name(state, "Name missing, opion -m.", "Multiple option -m.", state.options.mapsetNameGiven,
              state.options.mapsetName);
}

int newMapName(ParseState& state) {
  return name(state, "Name missing, opion -r.", "Multiple option -r.", state.options.newMapNameGiven,
              state.options.newMapName);
}

// -S -n.
int mapsetFilesName(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "Name missing, opion -n.");
  if (state.options.mapsetFilesNameGiven) return usageFirst(state, "Multiple option -n.");
  if (!isValidMapSourceFilesName(*text)) {
    printUsage(0, state.messages);
    state.messages.message("Wrong charactes in file name: %s\n", text->c_str());
    return 1;
  }
  state.options.mapsetFilesName = *text;
  state.options.mapsetFilesNameGiven = true;
  return 0;
}

// -o: its errors come behind the usage of the current command.
int outputName(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text || state.options.outputNameGiven) {
    printUsage(state.options.command, state.messages);
    state.messages.line("%s", text ? "Multiple option -o." : "Name missing, opion -o.");
    return 1;
  }
  state.options.outputName = *text;
  state.options.outputNameGiven = true;
  return 0;
}

int priority(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "Priority missing, opion -p.");
  if (state.options.priority != 255) return usageFirst(state, "Multiple option -p.");
  uint32_t value = 0;
  if (!parseNumber(*text, kMaxByte, value)) {
    state.messages.message("Wrong priority %s.\n", text->c_str());
    return 1;
  }
  state.options.priority = static_cast<uint8_t>(value);
  return 0;
}

// -w -q; a second one replaces the first.
int treParams(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "Missing parameters, opion -q.");
  std::array<uint8_t, 4> values{};
  size_t count = 0;
  if (!parseTreParams(*text, values, count)) {
    state.messages.message("Wrong parameters TRE %s.\n", text->c_str());
    return 1;
  }
  state.options.treParams = values;
  state.options.treParamCount = count == 3 ? 7 : 15;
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
  if (state.options.typFixMask != 0) return usageFirst(state, "Excluding options -x and -y.");
  state.options.replaceTyp = true;
  return 0;
}

// -w -y.
int typCorrection(ParseState& state) {
  const std::string* text = state.takeArgument();
  if (!text) return usageFirst(state, "ID missing, opion -y.");
  RunOptions& options = state.options;
  if (options.typFamilyId != 0 || options.typProductId != 0 || options.typCodePage != 0) {
    return usageFirst(state, "Multiple option -y.");
  }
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
  options.typFamilyId = correction.familyId;
  options.typProductId = correction.productId;
  options.typCodePage = correction.codePage;
  options.typFixMask = correction.mask;
  return 0;
}

// -S -l.
int limitPreviewLongitude(ParseState& state) {
  RunOptions& options = state.options;
  options.limitPreviewLongitude = true;
  options.latMin = -kLimitLatitude;
  options.latMax = kLimitLatitude;
  options.lonMin = -kLimitLongitude;
  options.lonMax = kLimitLongitude;
  return 0;
}

// -S -L: the map itself as well as its preview.
int limitMapLongitude(ParseState& state) {
  state.options.limitMapLongitude = true;
  return limitPreviewLongitude(state);
}

using LetterHandler = int (*)(ParseState&);

// What a letter does under some commands.
struct LetterAction {
  char letter;
  // The command letters, for a letter that does different things under
  // different commands; empty: wherever the letter is accepted.
  std::string_view commands;
  LetterHandler handler;
};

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
    {'L', "w", setByte<&O::labelCase, 1>},
    {'l', "jG", setByte<&O::mpsFileName, 2>},
    {'l', "SB", limitPreviewLongitude},
    {'l', "w", setByte<&O::labelCase, 2>},
    {'1', kWhereAccepted, setByte<&O::labelCase, 3>},
    {'3', kWhereAccepted, setFlag<&O::tdbVersion3>},
    {'m', kWhereAccepted, mapsetName},
    {'n', "jG", setByte<&O::mpsFileName, 1>},
    {'n', "SB", mapsetFilesName},
    {'n', "w", setByte<&O::transparency, 255>},
    {'o', kWhereAccepted, outputName},
    {'p', "j", partSize},
    {'p', "w", priority},
    {'q', "j", leaveOutDemAndRouting},
    {'q', "SB", setFlag<&O::addEmptyDem>},
    {'q', "w", treParams},
    {'r', "SB", setFlag<&O::marineTdb>},
    {'r', "w", newMapName},
    {'t', "Ssg", setFlag<&O::writeSplitList>},
    {'t', "w", setByte<&O::transparency, 1>},
    {'x', "j", setFlag<&O::noMpsSubfile>},
    {'x', "s", setFlag<&O::typOnly>},
    {'x', "w", replaceTyp},
    {'y', kWhereAccepted, typCorrection},
    {'z', "j", setFlag<&O::convertToNt>},
    {'z', "w", mpsIds},
});

const LetterAction* findAction(char command, char letter) {
  for (const LetterAction& action : kLetterActions) {
    if (action.letter != letter) continue;
    const bool applies = action.commands.empty() ? acceptsLetter(command, letter)
                                                 : action.commands.find(command) != std::string_view::npos;
    if (applies) return &action;
  }
  return nullptr;
}

}  // namespace

const std::string* ParseState::takeArgument() {
  if (wordIndex + 1 >= words.size()) return nullptr;
  ++wordIndex;
  return &words[wordIndex];
}

int applyLetter(ParseState& state, char letter) {
  if (state.options.command == 0 && isCommandLetter(letter)) {
    state.options.command = letter;
    return 0;
  }
  const LetterAction* action = findAction(state.options.command, letter);
  return action ? action->handler(state) : 0;
}

bool hasLetterAction(char command, char letter) {
  return (command == 0 && isCommandLetter(letter)) || findAction(command, letter) != nullptr;
}

}  // namespace vuk
