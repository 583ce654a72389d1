/*
 * Looks up the parts of a read input that the writers need, where a stored index or offset that
 * falls outside the data gives null or empty instead of a read past its end.
 */
#include "writer/model_reads.h"

#include <algorithm>

#include "img/header_sector.h"

namespace vuk {

namespace {

constexpr size_t descriptionFirstLength = 20;
constexpr size_t descriptionSecondLength = 30;

}  // namespace

const ImgMap* mapOfSubfile(const ImgFile& file, const Subfile& subfile) {
  if (subfile.map < 0 || static_cast<size_t>(subfile.map) >= file.maps.size()) return nullptr;
  return &file.maps[static_cast<size_t>(subfile.map)];
}

// A header area too short for the second part gives an empty text. The trim compares unsigned
// bytes, so characters from 0x80 up stay.
std::string headerDescription(const ImgFile& file) {
  namespace hs = headersector;
  std::string text;
  if (file.headerArea.size() < hs::descriptionSecond + descriptionSecondLength) return text;
  text.append(reinterpret_cast<const char*>(file.headerArea.data() + hs::descriptionFirst), descriptionFirstLength);
  text.append(reinterpret_cast<const char*>(file.headerArea.data() + hs::descriptionSecond), descriptionSecondLength);
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= 0x20) text.pop_back();
  return text;
}

std::span<const uint8_t> mpsRecordBytes(const ImgFile& file, const MpsRecordRef& record) {
  // The sum is formed in 64 bits, so a large offset cannot wrap around and pass the test.
  if (static_cast<uint64_t>(record.offset) + record.length > file.mpsData.size()) return {};
  return std::span<const uint8_t>(file.mpsData).subspan(record.offset, record.length);
}

const MpsRecordRef* linkedMapRecord(const ImgFile& file, const ImgMap& map) {
  if (map.mpsRecord < 0 || static_cast<size_t>(map.mpsRecord) >= file.mpsRecords.size()) return nullptr;
  return &file.mpsRecords[static_cast<size_t>(map.mpsRecord)];
}

}  // namespace vuk
