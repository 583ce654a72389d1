#include "writer/mps_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "img/header_sector.h"
#include "img/map_numbers.h"
#include "io/bytes.h"
#include "io/messages.h"

namespace vuk {

namespace {

constexpr uint32_t recordHeaderLength = 3;

std::string cutName(const std::string& name) { return name.substr(0, std::min(name.size(), maxMpsNameLength)); }

bool appendBytes(std::vector<uint8_t>& out, const uint8_t* data, size_t length) {
  try {
    out.insert(out.end(), data, data + length);
  } catch (const std::bad_alloc&) {
    outOfMemory();
    return false;
  }
  return true;
}

// Collects one record and appends it to the buffer in one piece.
class RecordBuilder {
 public:
  explicit RecordBuilder(char letter) { bytes_.assign({static_cast<uint8_t>(letter), 0, 0}); }
  RecordBuilder& u16(uint32_t v) {
    uint8_t b[2];
    writeU16(b, static_cast<uint16_t>(v));
    bytes_.insert(bytes_.end(), b, b + 2);
    return *this;
  }
  RecordBuilder& u32(uint32_t v) {
    uint8_t b[4];
    writeU32(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
    return *this;
  }
  RecordBuilder& text(const uint8_t* data, size_t length) {
    bytes_.insert(bytes_.end(), data, data + length);
    bytes_.push_back(0);
    return *this;
  }
  RecordBuilder& text(const std::string& s) { return text(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  RecordBuilder& zero() {
    bytes_.push_back(0);
    return *this;
  }
  bool appendTo(std::vector<uint8_t>& out) {
    writeU16(bytes_.data() + 1, static_cast<uint16_t>(bytes_.size() - recordHeaderLength));
    return appendBytes(out, bytes_.data(), bytes_.size());
  }

 private:
  std::vector<uint8_t> bytes_;
};

bool appendGeneratedMapRecord(ImageWriter& writer, uint32_t productId, uint32_t familyId, uint32_t number,
                              const uint8_t* description, size_t descriptionLength) {
  const std::string mapset = cutName(writer.mapsetName);
  try {
    return RecordBuilder('L')
        .u16(productId)
        .u16(familyId)
        .u32(number)
        .text(mapset)
        .text(description, descriptionLength)
        .text(mapset)
        .u32(number)
        .u32(0)
        .appendTo(writer.mpsBuffer);
  } catch (const std::bad_alloc&) {
    outOfMemory();
    return false;
  }
}

bool appendProductRecords(ImageWriter& writer, uint32_t productId, uint32_t familyId, const std::string& name) {
  try {
    return RecordBuilder('P').u16(productId).u16(familyId).u16(0).u16(0).u16(0).appendTo(writer.mpsBuffer) &&
           RecordBuilder('F').u16(productId).u16(familyId).text(cutName(name)).appendTo(writer.mpsBuffer);
  } catch (const std::bad_alloc&) {
    outOfMemory();
    return false;
  }
}

bool appendMapsetRecord(ImageWriter& writer, const std::string& name) {
  try {
    return RecordBuilder('V').text(cutName(name)).zero().appendTo(writer.mpsBuffer);
  } catch (const std::bad_alloc&) {
    outOfMemory();
    return false;
  }
}

// Appends the records of an input's MPS that the test accepts, in their order.
template <typename Test>
bool appendInputRecords(ImageWriter& writer, const ImgFile& file, Test test) {
  for (const MpsRecordRef& record : file.mpsRecords) {
    if (!test(record.letter)) continue;
    if (static_cast<uint64_t>(record.offset) + record.length > file.mpsData.size()) continue;
    if (!appendBytes(writer.mpsBuffer, file.mpsData.data() + record.offset, record.length)) return false;
  }
  return true;
}

// Writes the collected records as the MPS subfile.
bool writeMpsSubfile(ImageWriter& writer, bool blueChart) {
  if (!removeDuplicateProducts(writer.mpsBuffer)) return false;
  const std::array<char, 8> name = blueChart ? std::array<char, 8>{'B', 'L', 'U', 'C', 'H', 'A', 'R', 'T'}
                                             : std::array<char, 8>{'M', 'A', 'P', 'S', 'O', 'U', 'R', 'C'};
  const uint32_t length = static_cast<uint32_t>(writer.mpsBuffer.size());
  return writer.append(writer.mpsBuffer.data(), length) && writer.padToBlock() &&
         writer.addDirectoryEntries(length, directoryName(name, {'M', 'P', 'S'}));
}

bool blueChartName(uint8_t mpsFileName, bool anyInputBlueChart) {
  if (mpsFileName == 2) return true;   // -l
  if (mpsFileName == 1) return false;  // -n
  return anyInputBlueChart;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string headerDescription(const ImgFile& file) {
  namespace hs = headersector;
  std::string text;
  if (file.headerArea.size() < hs::descriptionSecond + 30) return text;
  text.append(reinterpret_cast<const char*>(file.headerArea.data() + hs::descriptionFirst), 20);
  text.append(reinterpret_cast<const char*>(file.headerArea.data() + hs::descriptionSecond), 30);
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= 0x20) text.pop_back();
  return text;
}

uint32_t recordMapNumber(const ImgFile& file, const ImgMap& map) {
  const TreInfo* tre = file.tre(map);
  if (tre != nullptr && tre->mapId >= 1 && tre->mapId <= highestMapNumber) return tre->mapId;
  // "I" and seven hexadecimal digits may spell a number above 99999999.
  if (map.name[0] == 'I' && std::all_of(map.name.begin() + 1, map.name.end(), isHexDigit)) {
    uint32_t value = 0;
    for (size_t i = 1; i < map.name.size(); ++i) {
      char c = map.name[i];
      value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return value;
  }
  return mapNumberFromName(map.name);
}

bool appendMapRecord(ImageWriter& writer, const ImgFile& file, const ImgMap& map, const RunOptions& options) {
  if (map.mpsRecord >= 0 && static_cast<size_t>(map.mpsRecord) < file.mpsRecords.size()) {
    const MpsRecordRef& record = file.mpsRecords[static_cast<size_t>(map.mpsRecord)];
    if (static_cast<uint64_t>(record.offset) + record.length > file.mpsData.size()) return true;
    return appendBytes(writer.mpsBuffer, file.mpsData.data() + record.offset, record.length);
  }
  if (map.mapClass != classNt && map.mapClass != classMpc) return true;
  const uint32_t number = recordMapNumber(file, map);
  if (number == 0) return true;
  uint32_t familyId = options.familyId;
  uint32_t productId = options.productId;
  const TreInfo* tre = file.tre(map);
  if (tre != nullptr && tre->product.present() && tre->product.recordSize >= 3 && tre->product.records.size() >= 3) {
    familyId = readU16(tre->product.records.data());
    productId = tre->product.records[2];
  }
  const std::string description = headerDescription(file);
  return appendGeneratedMapRecord(writer, productId, familyId, number,
                                  reinterpret_cast<const uint8_t*>(description.data()), description.size());
}

bool appendStandaloneMapRecord(ImageWriter& writer, const ImgFile& file, const RunOptions& options) {
  if (file.solo == nullptr || file.solo->tre == nullptr || file.solo->tre->mapId == 0) return true;
  uint32_t familyId = options.familyId;
  uint32_t productId = options.productId;
  if (file.soloFamilyId != 0 || file.soloProductId != 0) {
    familyId = file.soloFamilyId;
    productId = file.soloProductId;
  }
  const auto& name = file.solo->name;
  return appendGeneratedMapRecord(writer, productId, familyId, file.solo->tre->mapId,
                                  reinterpret_cast<const uint8_t*>(name.data()), name.size());
}

bool writeJoinMps(ImageWriter& writer, std::span<const ImgFile> inputs, const RunOptions& options) {
  writer.setDescription(cutName(writer.mapsetName));
  if (options.noMpsSubfile) return true;
  if (!appendMapsetRecord(writer, writer.mapsetName)) return false;
  if ((options.familyId != 0 || options.productId != 0) &&
      !appendProductRecords(writer, options.productId, options.familyId, writer.mapsetName))
    return false;
  line("Writing: data MPS");
  bool anyBlueChart = false;
  for (const ImgFile& file : inputs) {
    anyBlueChart = anyBlueChart || file.mpsIsBlueChart;
    if (!appendInputRecords(writer, file, [](uint8_t letter) { return letter == 'F'; })) return false;
  }
  for (const ImgFile& file : inputs)
    if (!appendInputRecords(writer, file, [](uint8_t l) { return l != 'V' && l != 'L' && l != 'F'; })) return false;
  return writeMpsSubfile(writer, blueChartName(options.mpsFileName, anyBlueChart));
}

bool writeFamilyMps(ImageWriter& writer, const ImgFile& file, uint32_t familyId, uint32_t productId,
                    const std::string& familyName, const RunOptions& options) {
  if (!appendMapsetRecord(writer, familyName)) return false;
  writer.setDescription(cutName(familyName));
  if (!appendProductRecords(writer, productId, familyId, familyName)) return false;
  line("Writing: data MPS");
  if (!appendInputRecords(writer, file, [](uint8_t l) { return l != 'V' && l != 'L' && l != 'F' && l != 'P'; }))
    return false;
  if (!writeMpsSubfile(writer, blueChartName(options.mpsFileName, file.mpsIsBlueChart))) return false;
  line("Writing: header");
  return writer.finishImage();
}

bool removeDuplicateProducts(std::vector<uint8_t>& records) {
  struct Record {
    size_t offset;
    size_t length;
    uint32_t family;
    uint32_t product;
  };
  auto fieldAt = [&](const Record& r, size_t at) -> uint32_t {
    uint32_t v = 0;
    if (at < r.length) v |= records[r.offset + at];
    if (at + 1 < r.length) v |= static_cast<uint32_t>(records[r.offset + at + 1]) << 8;
    return v;
  };
  std::vector<Record> products[2];  // 'F', 'P'
  std::vector<uint8_t> removed;
  try {
    size_t count = 0;
    for (size_t at = 0; at + recordHeaderLength <= records.size(); ++count) {
      size_t length = recordHeaderLength + readU16(records.data() + at + 1);
      if (at + length > records.size()) break;
      const uint8_t letter = records[at];
      if (letter == 'F' || letter == 'P') {
        Record r{at, length, 0, 0};
        r.product = fieldAt(r, 3);
        r.family = fieldAt(r, 5);
        products[letter == 'F' ? 0 : 1].push_back(r);
      }
      at += length;
    }
    if (products[0].size() <= 1 && products[1].size() <= 1) return true;
    removed.assign(records.size(), 0);
  } catch (const std::bad_alloc&) {
    outOfMemory();
    return false;
  }
  for (auto& list : products) {
    if (list.size() < 2) continue;
    std::stable_sort(list.begin(), list.end(), [](const Record& a, const Record& b) {
      return a.family != b.family ? a.family < b.family : a.product < b.product;
    });
    for (size_t i = 1; i < list.size(); ++i)
      if (list[i].family == list[i - 1].family && list[i].product == list[i - 1].product)
        removed[list[i].offset] = 1;
  }
  // Compact: removed records disappear, the others keep their order.
  size_t out = 0;
  for (size_t at = 0; at < records.size();) {
    size_t length = at + recordHeaderLength <= records.size() ? recordHeaderLength + readU16(records.data() + at + 1)
                                                             : records.size() - at;
    length = std::min(length, records.size() - at);
    if (!removed[at]) {
      std::memmove(records.data() + out, records.data() + at, length);
      out += length;
    }
    at += length;
  }
  records.resize(out);
  return true;
}

}  // namespace vuk
