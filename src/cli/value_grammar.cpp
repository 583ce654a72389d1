#include "cli/value_grammar.h"

namespace vuk {

namespace {

// Any number above every limit; longer digit strings stay at this value.
constexpr uint64_t kTooLarge = uint64_t{1} << 40;

constexpr uint32_t kMaxBlockSizeKb = 1024;

// Reads the number that starts at pos and moves pos behind it. False when
// there is no digit at pos.
bool readNumber(std::string_view text, size_t& pos, uint64_t& value) {
  size_t start = pos;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // The value multiplied is below 2^40, so the product cannot overflow 64 bits. Once the cap is
    // reached, further digits are consumed without changing it.
    if (value < kTooLarge) value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
    if (value > kTooLarge) value = kTooLarge;
    ++pos;
  }
  return pos > start;
}

bool readByte(std::string_view text, size_t& pos, std::optional<uint8_t>& value) {
  uint64_t number = 0;
  if (!readNumber(text, pos, number) || number > kMaxByte) return false;
  value = static_cast<uint8_t>(number);
  return true;
}

// Up to four numbers joined by "," and nothing else around them. Values that
// were not given are 0.
struct NumberList {
  std::array<uint64_t, 4> values{};
  size_t count = 0;
};

bool parseNumberList(std::string_view text, NumberList& list) {
  // Only the count is reset; numbers not given read as 0 because callers pass a fresh list.
  list.count = 0;
  size_t pos = 0;
  for (;;) {
    // Tested before each read, so a fifth number fails instead of landing behind the array. A
    // trailing comma fails in the next read, which finds no digit.
    if (list.count == list.values.size()) return false;
    if (!readNumber(text, pos, list.values[list.count])) return false;
    ++list.count;
    if (pos == text.size()) return true;
    if (text[pos] != ',') return false;
    ++pos;
  }
}

// Every number of the list is no larger than limit.
bool allAtMost(const NumberList& list, uint64_t limit) {
  for (size_t i = 0; i < list.count; ++i) {
    if (list.values[i] > limit) return false;
  }
  return true;
}

// A product code as given: an empty text is a single blank, a shorter code is
// padded with blanks, a longer one cut to 12 characters. False when one of
// the characters kept lies outside 0x20 to 0x5f.
bool parseProductCode(std::string_view text, ProductCode& code) {
  if (text.empty()) text = " ";
  code.fill(' ');
  // Characters behind the twelfth are neither copied nor checked. After a failure code holds the
  // characters before the bad one and blanks.
  for (size_t i = 0; i < text.size() && i < code.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c > 0x5f) return false;
    code[i] = text[i];
  }
  return true;
}

// The part of the -c argument before the product code: "A.B", "A.B,",
// "A.B,MS", ".," or ".,MS"; the product code is read already.
bool parseVersionNumbers(std::string_view text, VersionValues& values) {
  const bool hasProductCode = values.productCode.has_value();
  size_t pos = 0;
  if (text.starts_with(".,")) {
    pos = 2;
    // Product code alone; without one the form gives nothing to change.
    if (pos == text.size()) return hasProductCode;
    return readByte(text, pos, values.mapSourceFlag) && pos == text.size();
  }

  if (!readByte(text, pos, values.major) || pos == text.size() || text[pos] != '.') return false;
  ++pos;
  if (!readByte(text, pos, values.minor)) return false;
  if (pos == text.size()) return true;
  if (text[pos] != ',') return false;
  ++pos;
  // A.B, names no MapSource flag and is only good for a product code.
  if (pos == text.size()) return hasProductCode;
  return readByte(text, pos, values.mapSourceFlag) && pos == text.size();
}

}  // namespace

// The limit must fit in 32 bits, or the cast would drop high bits. The result is written only on
// success.
bool parseNumber(std::string_view text, uint64_t limit, uint32_t& result) {
  size_t pos = 0;
  uint64_t value = 0;
  if (!readNumber(text, pos, value) || pos != text.size() || value > limit) return false;
  result = static_cast<uint32_t>(value);
  return true;
}

bool parseBlockSize(std::string_view text, uint32_t& sizeKb) {
  uint32_t size = 0;
  // A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. Zero would pass that
  // test too and is refused separately.
  if (!parseNumber(text, kMaxBlockSizeKb, size) || size == 0 || (size & (size - 1)) != 0) return false;
  sizeKb = size;
  return true;
}

bool parsePartSize(std::string_view text, uint32_t& sizeMib) {
  uint32_t size = 0;
  if (!parseNumber(text, kMaxPartSizeMib, size) || size < kMinPartSizeMib) return false;
  sizeMib = size;
  return true;
}

bool parseMapIdArgument(std::string_view text, MapIdArgument& argument) {
  argument.mode = MapIdMode::set;
  if (text.starts_with('+')) {
    argument.mode = MapIdMode::add;
  } else if (text.starts_with('-')) {
    argument.mode = MapIdMode::subtract;
  }
  argument.signLength = argument.mode == MapIdMode::set ? 0 : 1;
  uint32_t id = 0;
  if (!parseNumber(text.substr(argument.signLength), kMaxMapId, id) || id == 0) return false;
  argument.id = id;
  return true;
}

IdError parseIdPair(std::string_view text, IdPair& pair) {
  NumberList list;
  if (!parseNumberList(text, list) || list.count > 2) return IdError::malformed;
  if (list.count == 1) {
    if (list.values[0] > kMaxId) return IdError::familyIdTooLarge;
    pair.familyId = static_cast<uint32_t>(list.values[0]);
    pair.productId = 1;
    pair.productIdGiven = false;
    return IdError::none;
  }
  if (!allAtMost(list, kMaxId)) return IdError::idTooLarge;
  pair.familyId = static_cast<uint32_t>(list.values[0]);
  pair.productId = static_cast<uint32_t>(list.values[1]);
  pair.productIdGiven = true;
  return IdError::none;
}

IdError parseTypCorrection(std::string_view text, TypCorrection& correction) {
  NumberList list;
  if (!parseNumberList(text, list) || list.count > 3) return IdError::malformed;
  const uint64_t family = list.values[0];
  const uint64_t product = list.values[1];
  const uint64_t codePage = list.values[2];
  correction = TypCorrection{};
  if (list.count == 1) {
    if (family > kMaxId) return IdError::familyIdTooLarge;
    correction.familyId = static_cast<uint32_t>(family);
    return IdError::none;
  }
  if (family > kMaxId || product > kMaxId) return IdError::idTooLarge;
  if (list.count == 3 && codePage > kMaxId) return IdError::codePageTooLarge;
  if (family == 0 && product == 0 && codePage == 0) return IdError::none;
  if (family != 0) correction.familyId = static_cast<uint32_t>(family);
  if (list.count == 2 || product != 0) correction.productId = static_cast<uint32_t>(product);
  if (list.count == 3) correction.codePage = static_cast<uint32_t>(codePage);
  return IdError::none;
}

bool parseTreParams(std::string_view text, std::array<std::optional<uint8_t>, 4>& values) {
  NumberList list;
  if (!parseNumberList(text, list) || list.count < 3 || !allAtMost(list, kMaxByte)) return false;
  values = {};
  for (size_t i = 0; i < list.count; ++i) values[i] = static_cast<uint8_t>(list.values[i]);
  return true;
}

bool parseVersion(std::string_view text, VersionValues& values) {
  if (text.empty() || text.size() > 24) return false;
  values = VersionValues{};
  std::string_view numbers = text;
  size_t firstComma = text.find(',');
  size_t secondComma = firstComma == std::string_view::npos ? firstComma : text.find(',', firstComma + 1);
  if (secondComma != std::string_view::npos) {
    ProductCode code;
    if (!parseProductCode(text.substr(secondComma + 1), code)) return false;
    values.productCode = code;
    numbers = text.substr(0, secondComma);
  }
  return parseVersionNumbers(numbers, values);
}

bool isValidMapSourceFilesName(std::string_view name) {
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass both tests, and so does an empty name. The unsigned copy keeps the
    // range test independent of the sign of char.
    if (byte >= 0x01 && byte <= 0x1f) return false;
    if (std::string_view("\"*/?\\").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace vuk
