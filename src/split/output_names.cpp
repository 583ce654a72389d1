/*
 * Builds output names from the names and numbers an input carries. Names taken from map or subfile
 * text lose their padding, gain an ending and pass through safeFileName; image names made from a
 * number skip that step, as they hold only digits and fixed text. The box list is named after the
 * input path instead. imageFileName also advances the caller's counter, so the order in which maps
 * are named decides their numbers.
 */
#include "split/output_names.h"

#include <cstdio>

#include "img/map_numbers.h"
#include "io/format.h"
#include "io/platform.h"

namespace vuk {

namespace {

constexpr size_t longestListBaseName = 80;

// The name without its trailing blanks; the first character always stays.
std::string withoutTrailingBlanks(std::span<const char> name) {
  // Only blanks go here, whereas trimmedName drops control bytes too. Zero padding therefore stays
  // and becomes '_' in safeFileName.
  size_t length = name.size();
  while (length > 1 && name[length - 1] == ' ') --length;
  return std::string(name.data(), length);
}

// "-n" for the n-th repeat of a map name; empty for the first.
std::string sequenceMark(const ImgMap& map) {
  if (map.sequence == 0) return std::string();
  std::string mark(1, '-');
  mark += std::to_string(map.sequence);
  return mark;
}

std::string numberText(const char* format, uint32_t number) {
  // A uint32_t has at most ten digits, so the text and its closing zero fit.
  char text[16];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

}  // namespace

std::string safeFileName(std::string name) {
  for (char& c : name) {
    // Where char is signed, a byte such as 0xE9 would be negative and pass for a control byte
    // without this cast.
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7f || c == '/' || c == '\\' || c == ':') c = '_';
  }
  if (name == "." || name == "..") name.assign(name.size(), '_');
  return storableFileName(std::move(name));
}

std::string trimmedName(std::span<const char> name) {
  size_t length = name.size();
  while (length > 1 && static_cast<uint8_t>(name[length - 1]) <= ' ') --length;
  return std::string(name.data(), length);
}

ImageFileName imageFileName(const ImgFile& file, const ImgMap& map, uint32_t& nextFreeNumber) {
  const char* suffix = map.mapClass == classSrt ? "_srt" : map.mapClass == classIndex ? "_mdr" : "";
  const std::string part = sequenceMark(map);
  ImageFileName result;
  const TreInfo* tre = file.tre(map);
  // The TRE number wins over the map name: 12345 gives "00012345.img", and with sequence 1
  // "00012345-1.img". A number out of range falls through to the name.
  if (tre != nullptr && tre->mapId >= 1 && tre->mapId <= highestMapNumber) {
    result.number = tre->mapId;
    result.name = numberText("%08u", result.number) + part + ".img";
    return result;
  }
  result.number = mapNumberFromName(map.name);
  // The counter moves only when it supplies the number: starting at 8388608, the next map without
  // a number gets 8388609.
  if (result.number == 0 && nextFreeNumber != 0) result.number = nextFreeNumber++;
  if (result.number != 0) {
    // The widths are minimums, so longer numbers are not cut. An index map numbered 12 becomes
    // "0012_mdr.img", a map without suffix "00000012.img".
    result.name = numberText(*suffix ? "%04u" : "%08u", result.number) + part + suffix + ".img";
    return result;
  }
  result.name = safeFileName(withoutTrailingBlanks(map.name) + part + suffix + ".img");
  return result;
}

std::string dataFileName(const ImgMap& map) {
  std::string name = trimmedName(map.name) + sequenceMark(map);
  switch (map.mapClass) {
    case classTrf: name += ".TRF"; break;
    case classTyp: name += ".TYP"; break;
    case classMmr: name += ".MMR"; break;
    case classMd2: name += ".MD2"; break;
    case classMps: name += ".MPS"; break;
    case classOther:
      name += '.';
      name += trimmedName(map.typeName);
      break;
    default: name += ".dat"; break;
  }
  return safeFileName(std::move(name));
}

std::string subfileFileName(const Subfile& subfile) {
  std::string type;
  for (char c : subfile.type) {
    // The type ends at its first blank or control byte, even if more characters follow.
    if (static_cast<uint8_t>(c) <= ' ') break;
    type += c;
  }
  std::string name = trimmedName(subfile.name);
  name += '.';
  name += type;
  return safeFileName(std::move(name));
}

std::string mapSourceFileName(const std::array<char, 8>& mapName) {
  return safeFileName(trimmedName(mapName) + ".mp");
}

std::string boxListFileName(const std::string& inputPath) {
  const std::string base = baseName(inputPath);
  if (base.size() > longestListBaseName) return std::string();
  // Only the last ending goes: "a.b.img" becomes "a.b.list".
  const size_t dot = base.rfind('.');
  return (dot == std::string::npos ? base : base.substr(0, dot)) + ".list";
}

}  // namespace vuk
