// The facts of a report, collected once from the model: the text report and
// the JSON document are both made from them, so the two cannot disagree.
// Texts are kept as the file holds them (bytes of its code page); each form
// makes them fit for its reader.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "img/img_file.h"
#include "img/map_bounds.h"

namespace vuk::report {

struct HeaderFacts {
  std::string date;         // 05.03.2015 14:07:09
  std::string signature;    // 6 characters as stored
  uint8_t scrambleByte = 0;
  uint8_t versionMajor = 0;
  uint8_t versionMinor = 0;
  uint8_t mapSourceFlag = 0;
  std::string productCode;  // empty when none
  std::string description;  // the mapset description
};
// None for a file without a header area.
std::optional<HeaderFacts> headerFacts(const ImgFile& file);

// Family and Product ID as a map row knows them.
struct ProductPair {
  uint32_t familyId = 0;
  uint32_t productId = 0;
};

// The three texts of an 'L' record: from offset 11 one behind the other, each
// ended by a zero byte that lies before end. A text counts when it is found
// and not empty; behind a text that is not found none is found.
struct MapTexts {
  struct Text {
    bool counts = false;
    std::string text;  // as stored
  };
  Text first;   // the mapset name as written
  Text second;  // the map's description
  Text third;
};

struct MapFacts {
  uint32_t index = 0;  // in ImgFile::maps
  std::string name;    // 8 characters as stored
  uint32_t mapClass = 0;
  uint32_t mapNumber = 0;
  uint32_t totalSize = 0;
  uint32_t subfileCount = 0;
  bool badData = false;
  uint32_t codePage = 0;  // 0 for none
  bool hasTre = false;
  uint8_t drawPriority = 0;  // these three with a TRE only
  bool transparent = false;
  bool signedMap = false;
  std::optional<ProductPair> ids;  // the IDs the row shows
  bool hasRecord = false;          // an MPS map record is linked
  std::optional<MapTexts> texts;   // of a record long enough to hold them
  std::vector<uint8_t> levelBits;  // bits per coordinate of each level
  bool hasBounds = false;
  MapBounds bounds;
  bool routable = false;
  bool dem = false;
};
std::vector<MapFacts> mapFacts(const ImgFile& file);

struct SubfileFacts {
  std::string name;  // 8 characters as stored
  std::string type;  // 3 characters as stored
  uint32_t kind = kindNone;
  uint32_t size = 0;
  uint32_t dirOffset = 0;  // 0 with made false
  uint32_t firstBlock = 0;
  uint32_t parts = 0;      // directory entries
  bool scrambled = false;  // its product records are keyed
  bool damaged = false;
  bool made = true;        // false: the entry makes no subfile
};
std::vector<SubfileFacts> subfileFacts(const ImgFile& file);

struct StandaloneFacts {
  std::string kindName;  // TYP, MDR, " ? ", ...
  uint64_t size = 0;
  uint32_t familyId = 0;
  uint32_t productId = 0;
  uint32_t codePage = 0;
  std::string name;  // of the file
};
std::optional<StandaloneFacts> standaloneFacts(const ImgFile& file);

// One MPS record with the fields its length holds; a field it does not hold
// stays none.
struct MpsRecordFacts {
  uint8_t letter = 0;
  uint32_t length = 0;  // payload length + 3
  std::optional<ProductPair> ids;  // F, L, P
  std::optional<std::string> name;  // F: the product name, V: the mapset name (as stored)
  std::optional<uint8_t> lastByte;  // V: the byte behind a name not ended in place
  std::optional<uint32_t> mapId;    // L, M
  std::optional<uint32_t> mapNumber;  // L
  std::optional<uint32_t> lastValue;  // L
  std::optional<MapTexts> texts;      // L
  std::optional<std::pair<uint8_t, uint8_t>> levels;  // D, M
  std::optional<uint32_t> levelValue;  // D, M
  std::optional<std::array<uint16_t, 3>> values;  // P
};
std::vector<MpsRecordFacts> mpsRecordFacts(const ImgFile& file);

}  // namespace vuk::report
