/*
 * Answers lookups on a loaded container without changing it. Stored indexes are range-checked
 * before use, so -1 or one past the end gives null or an empty span. Lookups by part walk the
 * map's run of neighbouring subfiles from subfilesOf and take the first match. Pointers and spans
 * returned refer into the model's own vectors and last only until those reallocate.
 */
#include "img/img_file.h"

#include <algorithm>

#include "img/header_sector.h"

namespace vuk {

std::string Subfile::nameType() const {
  std::string text(name.data(), name.size());
  text.append(type.data(), type.size());
  return printable(std::move(text));
}

bool Subfile::holds(HeaderPart part) const {
  switch (part) {
    case HeaderPart::tre:
      return tre() != nullptr;
    case HeaderPart::lbl:
      return lbl() != nullptr;
    case HeaderPart::dem:
      return dem() != nullptr;
    case HeaderPart::aux:
      return aux() != nullptr;
  }
  return false;
}

std::span<const Subfile> ImgFile::subfilesOf(const ImgMap& map) const {
  if (map.firstSubfile >= subfiles.size()) return {};
  // Cuts the run at the end of subfiles: firstSubfile 8 and subfileCount 5 among 10 subfiles give
  // 2.
  const size_t count = std::min<size_t>(map.subfileCount, subfiles.size() - map.firstSubfile);
  return std::span<const Subfile>(subfiles).subspan(map.firstSubfile, count);
}

const Subfile* ImgFile::subfileWith(const ImgMap& map, HeaderPart part) const {
  for (const Subfile& subfile : subfilesOf(map))
    if (subfile.holds(part)) return &subfile;
  return nullptr;
}

bool ImgFile::hasDem(const ImgMap& map) const {
  const TreInfo* info = tre(map);
  return (map.kindMask & maskBit(kindDem)) != 0 || (info != nullptr && info->demPresent);
}

bool ImgFile::hasNod(const ImgMap& map) const {
  const TreInfo* info = tre(map);
  return (map.kindMask & maskBit(kindNod)) != 0 || (info != nullptr && info->routingPresent);
}

const Subfile* ImgFile::subfileOf(const FirstPart& part) const {
  if (part.subfile < 0 || static_cast<size_t>(part.subfile) >= subfiles.size()) return nullptr;
  return &subfiles[static_cast<size_t>(part.subfile)];
}

const ImgMap* ImgFile::mapOf(const Subfile& subfile) const {
  if (subfile.map < 0 || static_cast<size_t>(subfile.map) >= maps.size()) return nullptr;
  return &maps[static_cast<size_t>(subfile.map)];
}

const MpsRecordRef* ImgFile::mapRecord(const ImgMap& map) const {
  if (map.mpsRecord < 0 || static_cast<size_t>(map.mpsRecord) >= mpsRecords.size()) return nullptr;
  return &mpsRecords[static_cast<size_t>(map.mpsRecord)];
}

const ImgMap* ImgFile::mpsMap() const {
  // mpsMapIndex is a place in mapOrder, not in maps, so both steps are checked; its default 0
  // could name a real map, hence the length test.
  if (mpsLength == 0 || mpsMapIndex >= mapOrder.size() || mapOrder[mpsMapIndex] >= maps.size()) return nullptr;
  return &maps[mapOrder[mpsMapIndex]];
}

std::span<const uint8_t> ImgFile::recordBytes(const MpsRecordRef& record) const {
  // Adding in 64 bits keeps a large offset plus length from wrapping round and passing the test.
  if (static_cast<uint64_t>(record.offset) + record.length > mpsData.size()) return {};
  return std::span<const uint8_t>(mpsData).subspan(record.offset, record.length);
}

std::string ImgFile::description() const {
  using headersector::descriptionFirstLength;
  using headersector::descriptionSecondLength;
  std::string text;
  if (headerArea.size() < headersector::descriptionSecond + descriptionSecondLength) return text;
  text.append(reinterpret_cast<const char*>(headerArea.data() + headersector::descriptionFirst), descriptionFirstLength);
  // Padding of the first 20 bytes stays inside the text when the second field holds a byte above
  // 0x20.
  text.append(reinterpret_cast<const char*>(headerArea.data() + headersector::descriptionSecond), descriptionSecondLength);
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= 0x20) text.pop_back();
  return text;
}

uint32_t ImgFile::codePage(const ImgMap& map) const {
  // LBL information wins even when its code page is 0; the auxiliary header is then not consulted.
  if (const LblInfo* info = lbl(map)) return info->codePage;
  if (const AuxInfo* info = aux(map)) return info->codePage;
  return 0;
}

}  // namespace vuk
