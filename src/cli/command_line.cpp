#include "cli/command_line.h"

#include <array>
#include <cstddef>
#include <new>
#include <string_view>

#include "cli/list_file.h"
#include "cli/usage.h"
#include "io/messages.h"

namespace vuk {

namespace {

// Any number above every limit; longer digit strings stay at this value.
constexpr uint64_t kTooLarge = uint64_t{1} << 40;

constexpr uint32_t kMaxId = 65535;
constexpr uint32_t kMaxByte = 255;
constexpr uint32_t kMaxMapId = 99999999;

// Limit box of -S -l and -S -L in map units (about 89.5 and 178.5 degrees).
constexpr int32_t kLimitLatitude = 4171002;
constexpr int32_t kLimitLongitude = 8318702;

constexpr std::string_view kCommandLetters = "jSsGgkw";

// The letters each command accepts; "?" and "@" are accepted everywhere.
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

bool accepts(char command, char letter) {
  if (letter == '?' || letter == '@') return true;
  for (const CommandLetters& entry : kAcceptedLetters) {
    if (entry.command == command) return entry.letters.find(letter) != std::string_view::npos;
  }
  return false;
}

// Reads the unsigned decimal number that starts at pos and moves pos behind
// it. False when there is no digit at pos.
bool readNumber(std::string_view text, size_t& pos, uint64_t& value) {
  size_t start = pos;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    if (value < kTooLarge) value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
    if (value > kTooLarge) value = kTooLarge;
    ++pos;
  }
  return pos > start;
}

// The whole text is one number no larger than limit.
bool parseNumber(std::string_view text, uint64_t limit, uint32_t& result) {
  size_t pos = 0;
  uint64_t value = 0;
  if (!readNumber(text, pos, value) || pos != text.size() || value > limit) return false;
  result = static_cast<uint32_t>(value);
  return true;
}

// Up to four numbers joined by "," and nothing else around them.
struct NumberList {
  std::array<uint64_t, 4> values{};
  size_t count = 0;
};

bool parseNumberList(std::string_view text, NumberList& list) {
  list.count = 0;
  size_t pos = 0;
  for (;;) {
    if (list.count == list.values.size()) return false;
    if (!readNumber(text, pos, list.values[list.count])) return false;
    ++list.count;
    if (pos == text.size()) return true;
    if (text[pos] != ',') return false;
    ++pos;
  }
}

bool allAtMost(const NumberList& list, uint64_t limit) {
  for (size_t i = 0; i < list.count; ++i) {
    if (list.values[i] > limit) return false;
  }
  return true;
}

// FID[,PID] of -f and -w -z.
enum class IdPairResult { ok, wrongFamilyId, wrongPair };

IdPairResult parseIdPair(std::string_view text, uint32_t& familyId, uint32_t& productId, uint8_t& mask) {
  NumberList list;
  if (!parseNumberList(text, list) || list.count > 2) return IdPairResult::wrongPair;
  if (list.count == 1) {
    if (list.values[0] > kMaxId) return IdPairResult::wrongFamilyId;
    familyId = static_cast<uint32_t>(list.values[0]);
    productId = 1;
    mask = 1;
    return IdPairResult::ok;
  }
  if (!allAtMost(list, kMaxId)) return IdPairResult::wrongPair;
  familyId = static_cast<uint32_t>(list.values[0]);
  productId = static_cast<uint32_t>(list.values[1]);
  mask = 3;
  return IdPairResult::ok;
}

// The values of -c of -j and -w: no.no[,ms[,prod]].
struct VersionValues {
  uint8_t mask = 0;
  uint8_t major = 0;
  uint8_t minor = 0;
  uint8_t mapSourceFlag = 0;
  std::array<char, 12> productCode{};
};

bool readByte(std::string_view text, size_t& pos, uint8_t& value) {
  uint64_t number = 0;
  if (!readNumber(text, pos, number) || number > kMaxByte) return false;
  value = static_cast<uint8_t>(number);
  return true;
}

// The text behind the second comma; a single blank when it is empty.
bool readProductCode(std::string_view code, std::array<char, 12>& productCode) {
  if (code.empty()) code = " ";
  productCode.fill(' ');
  for (size_t i = 0; i < code.size() && i < productCode.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(code[i]);
    if (c < 0x20 || c > 0x5f) return false;
    productCode[i] = code[i];
  }
  return true;
}

bool parseVersion(std::string_view text, VersionValues& values) {
  if (text.empty() || text.size() > 24) return false;
  std::string_view rest = text;
  bool hasProductCode = false;
  size_t firstComma = text.find(',');
  size_t secondComma = firstComma == std::string_view::npos ? firstComma : text.find(',', firstComma + 1);
  if (secondComma != std::string_view::npos) {
    if (!readProductCode(text.substr(secondComma + 1), values.productCode)) return false;
    hasProductCode = true;
    rest = text.substr(0, secondComma);
  }
  const uint8_t codeBit = hasProductCode ? 8 : 0;

  size_t pos = 0;
  if (rest.starts_with(".,")) {
    pos = 2;
    if (pos == rest.size()) {
      // Product code alone; without one the form gives nothing to change.
      values.mask = codeBit;
      return hasProductCode;
    }
    if (!readByte(rest, pos, values.mapSourceFlag) || pos != rest.size()) return false;
    values.mask = 4 | codeBit;
    return true;
  }

  if (!readByte(rest, pos, values.major) || pos == rest.size() || rest[pos] != '.') return false;
  ++pos;
  if (!readByte(rest, pos, values.minor)) return false;
  if (pos == rest.size()) {
    values.mask = 3 | codeBit;
    return true;
  }
  if (rest[pos] != ',') return false;
  ++pos;
  if (pos == rest.size()) {
    // A.B, names no MapSource flag and is only good for a product code.
    values.mask = 3 | codeBit;
    return hasProductCode;
  }
  if (!readByte(rest, pos, values.mapSourceFlag) || pos != rest.size()) return false;
  values.mask = 7 | codeBit;
  return true;
}

// Characters a MapSource file name must not contain.
bool isBadFileNameCharacter(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  if (byte >= 0x01 && byte <= 0x1f) return true;
  return std::string_view("\"*/?\\").find(c) != std::string_view::npos;
}

class Parser {
 public:
  Parser(const std::vector<std::string>& args, RunOptions& options, std::vector<std::string>& inputPaths,
         Messages& messages)
      : args_(args), options_(options), inputPaths_(inputPaths), messages_(messages) {}

  int run();

 private:
  int addInput(const std::string& name);
  int applyLetter(char letter, char previous);
  int selectCommand(char letter);
  int help(char previous);
  int listFile();
  int blockSize();
  int version();
  int mapsetCodePage();
  int mapId();
  int familyId();
  int mapsetFilesName();
  int outputName();
  int priority();
  int treParams();
  int replaceTyp();
  int typCorrection();
  int mpsIds();
  // -f and -z: FID[,PID] into the given fields.
  int idPair(const char* missing, const char* multiple, uint32_t& familyId, uint32_t& productId, uint8_t& mask);
  void limitPreviewLongitude();
  int name(const char* missing, const char* multiple, bool& given, std::string& target);

  // The word behind the current one, taken as the argument of a letter.
  const std::string* takeArgument();

  // Prints the general usage, then text as one line; returns 1.
  int usageFirst(const char* text);

  // Prints a value error alone; returns 1.
  int valueError(const char* text);

  const std::vector<std::string>& args_;
  RunOptions& options_;
  std::vector<std::string>& inputPaths_;
  Messages& messages_;
  size_t index_ = 0;
  char command_ = 0;
};

int Parser::run() {
  if (args_.empty()) {
    printUsage(0, messages_);
    return 1;
  }
  for (index_ = 0; index_ < args_.size(); ++index_) {
    const std::string& word = args_[index_];
    if (word == "-") continue;
    if (word.size() < 2 || word[0] != '-') {
      if (int result = addInput(word)) return result;
      continue;
    }
    for (size_t i = 1; i < word.size(); ++i) {
      if (int result = applyLetter(word[i], i > 1 ? word[i - 1] : 0)) return result;
    }
  }
  if (options_.mapsetFilesName.empty()) options_.mapsetFilesName = "mapset";
  return 0;
}

int Parser::addInput(const std::string& name) {
  try {
    inputPaths_.push_back(name);
  } catch (const std::bad_alloc&) {
    messages_.outOfMemory();
    return 2;
  }
  ++options_.inputCount;
  if (options_.verbose) messages_.message("Input file: %s.\n", name.c_str());
  return 0;
}

const std::string* Parser::takeArgument() {
  if (index_ + 1 >= args_.size()) return nullptr;
  ++index_;
  return &args_[index_];
}

int Parser::usageFirst(const char* text) {
  printUsage(0, messages_);
  messages_.line("%s", text);
  return 1;
}

int Parser::valueError(const char* text) {
  messages_.line("%s", text);
  return 1;
}

int Parser::applyLetter(char letter, char previous) {
  if (!accepts(command_, letter)) {
    if (command_ == 0) {
      messages_.message("Wrong command -%c\n", letter);
      printUsage(0, messages_);
    } else {
      messages_.message("Wrong option -%c for command -%c\n", letter, command_);
      printUsage(command_, messages_);
    }
    return 1;
  }
  if (command_ == 0 && kCommandLetters.find(letter) != std::string_view::npos) return selectCommand(letter);

  const bool write = command_ == 'w';
  switch (letter) {
    case '?':
      return help(previous);
    case '@':
      return listFile();
    case 'i':
      options_.infoReport = true;
      return 0;
    case 'v':
      options_.verbose = true;
      return 0;
    case 'a':
      options_.useOtherData = true;
      return 0;
    case 'b':
      return blockSize();
    case 'c':
      return command_ == 'S' ? mapsetCodePage() : version();
    case 'e':
      return mapId();
    case 'f':
      return familyId();
    case 'h':
      (write ? options_.refreshHeaderDate : options_.shortHeader) = true;
      return 0;
    case 'L':
      if (write) {
        options_.labelCase = 1;
      } else {
        options_.limitMapLongitude = true;
        limitPreviewLongitude();
      }
      return 0;
    case 'l':
      if (write) {
        options_.labelCase = 2;
      } else if (command_ == 'S') {
        limitPreviewLongitude();
      } else {
        options_.mpsFileName = 2;
      }
      return 0;
    case '1':
      options_.labelCase = 3;
      return 0;
    case '3':
      options_.tdbVersion3 = true;
      return 0;
    case 'm':
      return name("Name missing, opion -m.", "Multiple option -m.", options_.mapsetNameGiven, options_.mapsetName);
    case 'n':
      if (command_ == 'S') return mapsetFilesName();
      if (write) {
        options_.transparency = 255;
      } else {
        options_.mpsFileName = 1;
      }
      return 0;
    case 'o':
      return outputName();
    case 'p':
      return priority();
    case 'q':
      if (write) return treParams();
      if (command_ == 'S') {
        options_.addEmptyDem = true;
      } else {
        options_.noDem = true;
        options_.noRouting = true;
      }
      return 0;
    case 'r':
      if (write) {
        return name("Name missing, opion -r.", "Multiple option -r.", options_.newMapNameGiven, options_.newMapName);
      }
      options_.marineTdb = true;
      return 0;
    case 't':
      if (write) {
        options_.transparency = 1;
      } else {
        options_.writeSplitList = true;
      }
      return 0;
    case 'x':
      if (write) return replaceTyp();
      (command_ == 's' ? options_.typOnly : options_.noMpsSubfile) = true;
      return 0;
    case 'y':
      return typCorrection();
    case 'z':
      if (write) return mpsIds();
      options_.convertToNt = true;
      return 0;
    default:
      return 0;
  }
}

int Parser::selectCommand(char letter) {
  command_ = letter;
  switch (letter) {
    case 'j':
      options_.joinCommand = true;
      break;
    case 'S':
      options_.splitMode = 2;
      options_.mapSourceSplit = true;
      break;
    case 's':
      options_.splitMode = 1;
      break;
    case 'G':
      options_.splitMode = 3;
      options_.splitByFid = true;
      break;
    case 'g':
      options_.splitMode = 4;
      options_.splitSubfiles = true;
      break;
    case 'k':
      options_.splitMode = 5;
      options_.splitEmptyMaps = true;
      break;
    case 'w':
      options_.writeCommand = true;
      break;
  }
  return 0;
}

int Parser::help(char previous) {
  if (command_ != 0) {
    printUsage(command_, messages_);
  } else if (previous == 'i') {
    printUsage('i', messages_);
  } else {
    printFullHelp(messages_);
  }
  return 1;
}

int Parser::listFile() {
  const std::string* path = takeArgument();
  if (!path) return usageFirst("File list missing, opion -@.");
  return readListFile(*path, options_.verbose, inputPaths_, options_.inputCount, messages_) ? 0 : 1;
}

int Parser::blockSize() {
  const std::string* text = takeArgument();
  if (!text) return usageFirst("Size missing, opion -b.");
  if (options_.blockSizeKb != 0) return usageFirst("Multiple option -b.");
  uint32_t size = 0;
  // A power of two from 1 to 1024.
  if (!parseNumber(*text, 1024, size) || size == 0 || (size & (size - 1)) != 0) {
    messages_.message("Wrong block size %s.\n", text->c_str());
    return 1;
  }
  options_.blockSizeKb = size;
  return 0;
}

int Parser::version() {
  const std::string* text = takeArgument();
  if (!text) return usageFirst("Version number missing, opion -c.");
  if (options_.versionMask != 0) return usageFirst("Multiple option -c.");
  VersionValues values;
  if (!parseVersion(*text, values)) return valueError("Wrong version number.");
  options_.versionMask = values.mask;
  options_.versionMajor = values.major;
  options_.versionMinor = values.minor;
  options_.mapSourceFlag = values.mapSourceFlag;
  options_.productCode = values.productCode;
  return 0;
}

int Parser::mapsetCodePage() {
  const std::string* text = takeArgument();
  if (!text) return usageFirst("CodePage missing, opion -c.");
  if (options_.mapsetCodePage != 0) return usageFirst("Multiple option -c.");
  if (!parseNumber(*text, kMaxId, options_.mapsetCodePage)) {
    messages_.message("Wrong CodePage %s.\n", text->c_str());
    return 1;
  }
  return 0;
}

int Parser::mapId() {
  const std::string* text = takeArgument();
  if (!text) return usageFirst("ID number missing, opion -e.");
  if (options_.mapIdMode != 0) return usageFirst("Multiple option -e.");
  std::string_view number = *text;
  uint8_t mode = 1;
  if (number.starts_with('+')) {
    mode = 2;
  } else if (number.starts_with('-')) {
    mode = 255;
  }
  if (mode != 1) number.remove_prefix(1);
  uint32_t id = 0;
  if (!parseNumber(number, kMaxMapId, id) || id == 0) {
    messages_.message("Wrong map ID number %s.\n", text->c_str() + (text->size() - number.size()));
    return 1;
  }
  options_.mapIdMode = mode;
  options_.newMapId = id;
  return 0;
}

int Parser::familyId() {
  return idPair("ID missing, opion -f.", "Multiple option -f.", options_.familyId, options_.productId,
                options_.idMask);
}

int Parser::mpsIds() {
  return idPair("Number missing, opion -z.", "Multiple option -z.", options_.mpsFamilyId, options_.mpsProductId,
                options_.mpsIdMask);
}

int Parser::idPair(const char* missing, const char* multiple, uint32_t& familyId, uint32_t& productId,
                   uint8_t& mask) {
  const std::string* text = takeArgument();
  if (!text) return usageFirst(missing);
  if (familyId != 0 || productId != 0) return usageFirst(multiple);
  switch (parseIdPair(*text, familyId, productId, mask)) {
    case IdPairResult::ok:
      return 0;
    case IdPairResult::wrongFamilyId:
      return valueError("Wrong Family ID.");
    case IdPairResult::wrongPair:
      break;
  }
  return valueError("Wrong Family ID or Product ID.");
}

int Parser::mapsetFilesName() {
  const std::string* text = takeArgument();
  if (!text) return usageFirst("Name missing, opion -n.");
  if (options_.mapsetFilesNameGiven) return usageFirst("Multiple option -n.");
  for (char c : *text) {
    if (isBadFileNameCharacter(c)) {
      printUsage(0, messages_);
      messages_.message("Wrong charactes in file name: %s\n", text->c_str());
      return 1;
    }
  }
  options_.mapsetFilesName = *text;
  options_.mapsetFilesNameGiven = true;
  return 0;
}

int Parser::outputName() {
  const std::string* text = takeArgument();
  if (!text || options_.outputNameGiven) {
    printUsage(command_, messages_);
    messages_.line("%s", text ? "Multiple option -o." : "Name missing, opion -o.");
    return 1;
  }
  options_.outputName = *text;
  options_.outputNameGiven = true;
  return 0;
}

int Parser::name(const char* missing, const char* multiple, bool& given, std::string& target) {
  const std::string* text = takeArgument();
  if (!text) return usageFirst(missing);
  if (given) return usageFirst(multiple);
  target = *text;
  given = true;
  return 0;
}

int Parser::priority() {
  const std::string* text = takeArgument();
  if (!text) return usageFirst("Priority missing, opion -p.");
  if (options_.priority != 255) return usageFirst("Multiple option -p.");
  uint32_t value = 0;
  if (!parseNumber(*text, kMaxByte, value)) {
    messages_.message("Wrong priority %s.\n", text->c_str());
    return 1;
  }
  options_.priority = static_cast<uint8_t>(value);
  return 0;
}

int Parser::treParams() {
  const std::string* text = takeArgument();
  if (!text) return usageFirst("Missing parameters, opion -q.");
  NumberList list;
  if (!parseNumberList(*text, list) || list.count < 3 || !allAtMost(list, kMaxByte)) {
    messages_.message("Wrong parameters TRE %s.\n", text->c_str());
    return 1;
  }
  options_.treParams.fill(0);
  for (size_t i = 0; i < list.count; ++i) options_.treParams[i] = static_cast<uint8_t>(list.values[i]);
  options_.treParamCount = list.count == 3 ? 7 : 15;
  return 0;
}

int Parser::replaceTyp() {
  if (options_.typFixMask != 0) return usageFirst("Excluding options -x and -y.");
  options_.replaceTyp = true;
  return 0;
}

int Parser::typCorrection() {
  const std::string* text = takeArgument();
  if (!text) return usageFirst("ID missing, opion -y.");
  if (options_.typFamilyId != 0 || options_.typProductId != 0 || options_.typCodePage != 0) {
    return usageFirst("Multiple option -y.");
  }
  if (options_.replaceTyp) return usageFirst("Excluding options -x and -y.");
  NumberList list;
  if (!parseNumberList(*text, list) || list.count > 3) return valueError("Wrong parameters for TYP file.");
  const uint64_t family = list.values[0];
  const uint64_t product = list.values[1];
  const uint64_t codePage = list.values[2];
  if (list.count == 1) {
    if (family > kMaxId) return valueError("Wrong Family ID.");
    options_.typFamilyId = static_cast<uint32_t>(family);
    options_.typProductId = 1;
    options_.typCodePage = 0;
    options_.typFixMask = 1;
    return 0;
  }
  if (family > kMaxId || product > kMaxId) return valueError("Wrong Family ID or Product ID.");
  uint8_t mask = (family != 0 ? 1 : 0);
  if (list.count == 2) {
    mask |= 2;
  } else {
    if (codePage > kMaxId) return valueError("Wrong CodePage.");
    mask |= 4 | (product != 0 ? 2 : 0);
  }
  options_.typFamilyId = static_cast<uint32_t>(family);
  options_.typProductId = static_cast<uint32_t>(product);
  options_.typCodePage = list.count == 3 ? static_cast<uint32_t>(codePage) : 0;
  options_.typFixMask = mask;
  return 0;
}

void Parser::limitPreviewLongitude() {
  options_.limitPreviewLongitude = true;
  options_.latMin = -kLimitLatitude;
  options_.latMax = kLimitLatitude;
  options_.lonMin = -kLimitLongitude;
  options_.lonMax = kLimitLongitude;
}

}  // namespace

int parseCommandLine(const std::vector<std::string>& args, RunOptions& options,
                     std::vector<std::string>& inputPaths, Messages& messages) {
  return Parser(args, options, inputPaths, messages).run();
}

}  // namespace vuk
