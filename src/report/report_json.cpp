#include "report/report_json.h"

#include "img/map_bounds.h"
#include "io/platform.h"
#include "report/report_facts.h"

namespace vuk {

namespace {

using namespace report;

// A name the report pads with blanks, without them.
std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

void writeIds(JsonWriter& json, const std::optional<ProductPair>& ids) {
  if (!ids) {
    json.key("familyId").null();
    json.key("productId").null();
    return;
  }
  json.key("familyId").number(ids->familyId);
  json.key("productId").number(ids->productId);
}

void writeTexts(JsonWriter& json, const MapTexts& texts, uint32_t codePage) {
  const auto text = [&](const char* name, const MapTexts::Text& t) {
    if (t.counts)
      json.key(name).text(decodedText(codePage, t.text));
    else
      json.key(name).null();
  };
  text("mapsetName", texts.first);
  text("description", texts.second);
  text("thirdText", texts.third);
}

void writeHeader(JsonWriter& json, const ImgFile& file) {
  const std::optional<HeaderFacts> header = headerFacts(file);
  json.key("header");
  if (!header) return json.null();
  json.beginObject();
  json.key("date").text(header->date);
  json.key("signature").text(decodedText(0, header->signature));
  json.key("xor").number(uint32_t{header->scrambleByte});
  json.key("versionMajor").number(uint32_t{header->versionMajor});
  json.key("versionMinor").number(uint32_t{header->versionMinor});
  json.key("mapSourceFlag").number(uint32_t{header->mapSourceFlag});
  json.key("productCode").text(decodedText(0, header->productCode));
  json.key("description").text(decodedText(file.fileCodePage, header->description));
  json.key("blockSize").number(file.blockSize);
  json.key("checksumByte").number(uint32_t{file.headerArea.size() > 0x0f ? file.headerArea[0x0f] : uint8_t{0}});
  json.key("mapCount").number(static_cast<uint64_t>(file.maps.size()));
  json.key("subfileCount").number(static_cast<uint64_t>(file.subfiles.size()));
  json.endObject();
}

void writeSubfiles(JsonWriter& json, const ImgFile& file) {
  json.key("subfiles").beginArray();
  for (const SubfileFacts& subfile : subfileFacts(file)) {
    json.beginObject();
    json.key("entryOffset").number(subfile.dirOffset);
    if (subfile.made) {
      json.key("name").text(decodedText(0, trimmed(subfile.name)));
      json.key("type").text(decodedText(0, subfile.type));
      json.key("kind").text(trimmed(kindName(subfile.kind)));
      json.key("size").number(subfile.size);
      json.key("firstBlock").number(subfile.firstBlock);
      json.key("parts").number(subfile.parts);
      json.key("scrambled").boolean(subfile.scrambled);
      json.key("damaged").boolean(subfile.damaged);
    } else {
      json.key("name").null();
    }
    json.endObject();
  }
  json.endArray();
}

void writeMaps(JsonWriter& json, const ImgFile& file) {
  json.key("maps").beginArray();
  for (const MapFacts& map : mapFacts(file)) {
    const uint32_t codePage = map.codePage != 0 ? map.codePage : file.fileCodePage;
    json.beginObject();
    json.key("name").text(decodedText(0, trimmed(map.name)));
    json.key("class").text(trimmed(className(map.mapClass)));
    json.key("mapNumber").number(map.mapNumber);
    json.key("size").number(map.totalSize);
    json.key("damaged").boolean(map.badData);
    json.key("codePage").number(map.codePage);
    if (map.hasTre) {
      json.key("priority").number(uint32_t{map.drawPriority});
      json.key("transparent").boolean(map.transparent);
      json.key("signed").boolean(map.signedMap);
    } else {
      json.key("priority").null();
      json.key("transparent").null();
      json.key("signed").null();
    }
    writeIds(json, map.ids);
    if (map.texts) writeTexts(json, *map.texts, codePage);
    json.key("levelBits").beginArray();
    for (uint8_t bits : map.levelBits) json.number(uint32_t{bits});
    json.endArray();
    json.key("bounds");
    if (map.hasBounds) {
      json.beginObject();
      const std::pair<const char*, int32_t> sides[] = {
          {"north", map.bounds.north}, {"east", map.bounds.east}, {"south", map.bounds.south}, {"west", map.bounds.west}};
      for (const auto& [name, units] : sides) json.key(name).number(unitsToDegrees(units));
      json.key("units").beginObject();
      for (const auto& [name, units] : sides) json.key(name).number(units);
      json.endObject();
      json.endObject();
    } else {
      json.null();
    }
    json.key("subfiles").beginArray();
    for (const Subfile& subfile : file.subfilesOf(file.maps[map.index])) json.text(decodedText(0, subfile.nameType()));
    json.endArray();
    json.key("routable").boolean(map.routable);
    json.key("dem").boolean(map.dem);
    json.endObject();
  }
  json.endArray();
}

void writeStandalone(JsonWriter& json, const ImgFile& file) {
  const std::optional<StandaloneFacts> solo = standaloneFacts(file);
  json.key("standalone");
  if (!solo) return json.null();
  json.beginObject();
  json.key("kind").text(trimmed(solo->kindName));
  json.key("size").number(solo->size);
  json.key("familyId").number(solo->familyId);
  json.key("productId").number(solo->productId);
  json.key("codePage").number(solo->codePage);
  json.endObject();
}

void writeMpsRecords(JsonWriter& json, const ImgFile& file) {
  json.key("mps");
  if (file.mpsLength == 0 || file.mpsData.empty()) return json.null();
  json.beginArray();
  for (const MpsRecordFacts& r : mpsRecordFacts(file)) {
    json.beginObject();
    json.key("kind").text(std::string(1, static_cast<char>(r.letter)));
    json.key("length").number(r.length);
    if (r.ids) writeIds(json, r.ids);
    if (r.name) json.key("name").text(decodedText(file.fileCodePage, *r.name));
    if (r.lastByte) json.key("lastByte").number(uint32_t{*r.lastByte});
    if (r.mapId) json.key("mapId").number(*r.mapId);
    if (r.mapNumber) json.key("mapNumber").number(*r.mapNumber);
    if (r.lastValue) json.key("lastValue").number(*r.lastValue);
    if (r.texts) writeTexts(json, *r.texts, file.fileCodePage);
    if (r.levels) {
      json.key("levels").beginArray();
      json.number(uint32_t{r.levels->first});
      json.number(uint32_t{r.levels->second});
      json.endArray();
      json.key("levelValue").number(*r.levelValue);
    }
    if (r.values) {
      json.key("values").beginArray();
      for (uint16_t value : *r.values) json.number(uint32_t{value});
      json.endArray();
    }
    json.endObject();
  }
  json.endArray();
}

// Decodes the bytes from at: one, else two (a lead and a trail byte of an
// East Asian code page); none when neither decodes.
size_t decodeAt(uint32_t codePage, const std::string& bytes, size_t at, std::string& out) {
  for (size_t length = 1; length <= 2 && at + length <= bytes.size(); ++length) {
    std::string utf8;
    if (codePageToUtf8(codePage, bytes.substr(at, length), utf8)) {
      out += utf8;
      return length;
    }
  }
  return 0;
}

}  // namespace

std::string decodedText(uint32_t codePage, const std::string& bytes) {
  std::string out;
  if (codePage != 0 && codePageToUtf8(codePage, bytes, out)) return out;
  out.clear();
  for (size_t at = 0; at < bytes.size();) {
    const auto c = static_cast<uint8_t>(bytes[at]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++at;
    } else if (const size_t length = codePage != 0 ? decodeAt(codePage, bytes, at, out) : 0) {
      at += length;
    } else {
      appendByteEscape(out, c);
      ++at;
    }
  }
  return out;
}

void writeJsonReport(JsonWriter& json, const ImgFile& file, const std::vector<std::string>& messages,
                     const std::string& error) {
  json.beginObject();
  json.key("path").text(file.path);
  json.key("size").number(file.fileSize);
  if (!error.empty()) {
    json.key("error").text(error);
  } else {
    json.key("error").null();
  }
  json.key("formatErrors").number(file.loadStatus);
  json.key("messages").beginArray();
  for (const std::string& line : messages) json.text(line);
  json.endArray();
  if (error.empty()) {
    writeHeader(json, file);
    writeSubfiles(json, file);
    writeMaps(json, file);
    writeStandalone(json, file);
    writeMpsRecords(json, file);
  }
  json.endObject();
}

}  // namespace vuk
