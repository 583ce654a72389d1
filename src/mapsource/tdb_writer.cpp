/*
 * Builds the product file in memory as a run of records, each a letter, a 16-bit length and a
 * payload, and then writes it in one go. The layout version is chosen once and decides which
 * records appear and how the product and map records end. The preview's map number must already be
 * in the summary, since the overview record and each map record hold it. In the newer layout a
 * checksum over all earlier records closes the file, so nothing may be added or changed after it.
 */
#include "mapsource/tdb_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "io/bytes.h"
#include "io/crc32.h"
#include "mapsource/package_file.h"

namespace vuk {

namespace {

constexpr uint16_t nameVersion = 100;
constexpr size_t productFlagsSize = 41;
constexpr size_t mostDescriptionCharacters = 50;
constexpr size_t trailerPayload = 20;

// The subfile kinds a map record lists, in the order it lists them.
constexpr auto listedKinds = kindsInPlaceOrder<placedKindCount(&KindRow::tdbPlace)>(&KindRow::tdbPlace);
constexpr auto version3Kinds = kindsInPlaceOrder<placedKindCount(&KindRow::tdb3Place)>(&KindRow::tdb3Place);

// One record under construction: letter, length (filled when it ends), payload.
class Record {
 public:
  // Two bytes are held open for the length, which is unknown until the payload ends.
  Record(std::vector<uint8_t>& out, char letter) : out_(out), start_(out.size()) {
    out_.push_back(static_cast<uint8_t>(letter));
    out_.resize(out_.size() + 2);
  }
  // The length leaves out the letter and the length field itself, 3 bytes. It is filled in only
  // when the object goes out of scope, so a record must end before the next one starts. The
  // payload has to stay below 65536 bytes to fit the field.
  ~Record() { writeU16(out_.data() + start_ + 1, static_cast<uint16_t>(out_.size() - start_ - 3)); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  void u8(uint8_t v) { out_.push_back(v); }
  void u16(uint16_t v) {
    // An offset rather than a pointer, because growing the vector can move its storage.
    const size_t at = grow(2);
    writeU16(out_.data() + at, v);
  }
  void u32(uint32_t v) {
    const size_t at = grow(4);
    writeU32(out_.data() + at, v);
  }
  void text(const std::string& t) {
    out_.insert(out_.end(), t.begin(), t.end());
    out_.push_back(0);
  }
  void bytes(const uint8_t* data, size_t length) { out_.insert(out_.end(), data, data + length); }

 private:
  size_t grow(size_t n) {
    out_.resize(out_.size() + n);
    return out_.size() - n;
  }
  std::vector<uint8_t>& out_;
  size_t start_;
};

// Moves 24-bit map units into the top of a 32-bit value: 90 degrees is 0x400000 and becomes
// 0x40000000, -90 degrees becomes 0xC0000000. The cast comes first so that negative values are
// shifted as unsigned.
uint32_t shifted(int32_t units) { return static_cast<uint32_t>(units) << 8; }

// A text as a record holds it: up to its first zero byte.
std::string recordText(const std::string& text, size_t most = std::string::npos) {
  std::string t(text.c_str());
  if (t.size() > most) t.resize(most);
  return t;
}

std::string eightCharacters(std::string name) {
  // Pads a short name with blanks and cuts a long one.
  name.resize(8, ' ');
  return name;
}

std::string subfileName(const Subfile& subfile) { return std::string(subfile.name.data(), subfile.name.size()); }

// One subfile a map record lists: its size and "NAME.KND".
struct ListedSubfile {
  uint32_t size;
  std::string name;
};

// The name an added empty DEM takes: after the map's TRE, else its GMP,
// else its first subfile.
std::string addedDemStem(const ImgFile& file, const ImgMap& map) {
  const auto subfiles = file.subfilesOf(map);
  for (uint32_t kind : {kindTre, kindGmp})
    for (const Subfile& s : subfiles)
      if (s.kind == kind) return subfileName(s);
  // The list must not be empty here; appendTdbMapRecord returns early for a map without subfiles.
  return subfileName(subfiles.front());
}

void productRecord(std::vector<uint8_t>& out, const MapsetSummary& summary, uint16_t version) {
  Record r(out, 'P');
  r.u16(static_cast<uint16_t>(summary.productId));
  r.u16(static_cast<uint16_t>(summary.familyId));
  r.u16(version);
  r.text(summary.packageName);
  r.u16(nameVersion);
  r.text(summary.packageName);
  // The older layout's product record ends after the names.
  if (version != tdbVersion4) return;
  // Bytes not set below stay zero.
  std::array<uint8_t, productFlagsSize> flags{};
  flags[1] = summary.minDetailBits;
  flags[2] = 1;
  flags[3] = 1;
  flags[4] = 1;
  flags[10] = summary.hasRouting ? 0x18 : 0;
  flags[12] = summary.marine ? 1 : 0;
  writeU16(flags.data() + 30, static_cast<uint16_t>(summary.packageCodePage));
  writeU16(flags.data() + 34, 10000);
  flags[38] = 1;
  flags[39] = summary.allHaveDem() ? 1 : 0;
  flags[40] = 1;
  r.bytes(flags.data(), flags.size());
}

void noticeRecord(std::vector<uint8_t>& out, const MapsetSummary& summary, const std::string& versionText) {
  Record r(out, 'D');
  for (const std::string& text : {summary.packageName, "Installed by VukForge " + versionText}) {
    r.u8(6);
    r.u8(1);
    r.u16(0);
    r.text(text);
  }
}

void overviewRecord(std::vector<uint8_t>& out, const MapsetSummary& summary) {
  Record r(out, 'B');
  r.u32(summary.previewMapNumber);
  r.u32(0);
  r.u32(shifted(summary.north));
  r.u32(shifted(summary.east));
  r.u32(shifted(summary.south));
  r.u32(shifted(summary.west));
  r.text(summary.packageName);
}

void trailerRecord(std::vector<uint8_t>& out) {
  // Taken before the record is opened, so it covers everything up to the trailer but not the
  // trailer's own letter and length.
  const uint32_t crc = crc32(out.data(), out.size());
  Record r(out, 'T');
  std::array<uint8_t, trailerPayload> payload{};
  // The checksum's bytes are spread over the payload, highest first: 0x12345678 puts 0x12 at 2,
  // 0x34 at 9, 0x56 at 12 and 0x78 at 17.
  payload[2] = static_cast<uint8_t>(crc >> 24);
  payload[9] = static_cast<uint8_t>(crc >> 16);
  payload[12] = static_cast<uint8_t>(crc >> 8);
  payload[17] = static_cast<uint8_t>(crc);
  r.bytes(payload.data(), payload.size());
}

}  // namespace

uint16_t tdbVersionOf(const MapsetSummary& summary, const MapSourceSettings& settings) {
  return settings.tdbVersion3 && !summary.needsExtendedTdb ? tdbVersion3 : tdbVersion4;
}

bool appendTdbMapRecord(std::vector<uint8_t>& tdb, const PackagedInput& input, uint32_t mapIndex,
                        const MapsetSummary& summary, uint16_t version) {
  const ImgFile& file = *input.file;
  const ImgMap& map = file.maps.at(mapIndex);
  const PackagedMap& record = input.of(mapIndex);
  const TreInfo* tre = file.tre(map);
  const auto subfiles = file.subfilesOf(map);
  // All refusals come before the Record is opened, because an opened one leaves at least its
  // letter and length in the file.
  if (record.outOfArea || tre == nullptr || subfiles.empty()) return false;

  // The subfiles listed, kind by kind; the names as the image on disk
  // stores them: the written image's, or those of the image that was there
  // before the run.
  std::vector<ListedSubfile> listed;
  const bool v4 = version == tdbVersion4;
  const std::span<const uint32_t> kinds = v4 ? std::span<const uint32_t>(listedKinds) : std::span<const uint32_t>(version3Kinds);
  for (uint32_t kind : kinds) {
    // An image that was there before the run is described by its own subfiles, and the input's are
    // passed over.
    if (record.imageFound()) {
      for (const FoundSubfile& s : record.foundSubfiles)
        if (s.kind == kind) listed.push_back({s.size, std::string(s.name.data(), s.name.size()) + "." + typeOfKind(kind)});
      continue;
    }
    for (const Subfile& s : subfiles) {
      if (s.kind != kind) continue;
      // A renamed map has one stem for all its subfiles; otherwise each keeps its own name.
      const std::string stem = record.storedName.empty() ? subfileName(s) : eightCharacters(record.storedName);
      listed.push_back({s.size, stem + "." + typeOfKind(kind)});
    }
  }
  if (listed.empty()) return false;
  // The added DEM is in neither the input's subfiles nor its kind mask, so it is listed
  // separately. An image found on disk already lists what it holds.
  if (v4 && !record.imageFound() && (map.kindMask & maskBit(kindDem)) == 0 && record.addedDemSize != 0) {
    const std::string stem =
        record.storedName.empty() ? addedDemStem(file, map) : eightCharacters(record.storedName);
    listed.push_back({record.addedDemSize, stem + ".DEM"});
  }

  const MapBounds bounds = mapBounds(*tre);
  const auto count = static_cast<uint16_t>(listed.size());
  Record r(tdb, 'L');
  r.u32(record.outputNumber);
  r.u32(summary.previewMapNumber);
  r.u32(shifted(bounds.north));
  r.u32(shifted(bounds.east));
  r.u32(shifted(bounds.south));
  r.u32(shifted(bounds.west));
  r.text(recordText(record.description, mostDescriptionCharacters));
  r.u16(static_cast<uint16_t>(count + 1));
  r.u16(count);
  // Sizes and, further down, names follow the order of the same list, so the nth name belongs to
  // the nth size.
  for (const ListedSubfile& s : listed) r.u32(s.size);
  // The older layout stores no subfile names.
  if (!v4) {
    r.u8(1);
    return true;
  }
  for (uint8_t b : {1, 1, 0}) r.u8(b);
  r.u32(256);
  for (const ListedSubfile& s : listed) r.text(s.name);
  r.u16(0);
  return true;
}

std::vector<uint8_t> buildTdb(std::span<const PackagedInput> inputs, const MapsetSummary& summary,
                              const MapSourceSettings& settings) {
  const uint16_t version = tdbVersionOf(summary, settings);
  std::vector<uint8_t> tdb;
  productRecord(tdb, summary, version);
  noticeRecord(tdb, summary, settings.versionText);
  if (version == tdbVersion4) {
    // The enclosing braces end this record before the overview is appended; otherwise its length
    // would count the records after it.
    Record r(tdb, 'R');
    r.u8(1);
    r.text("All");
  }
  overviewRecord(tdb, summary);
  // The result is not needed: a map that gets no record adds no bytes.
  for (const PackagedInput& input : inputs)
    for (const auto& [index, map] : input.file->mapsInOrder()) appendTdbMapRecord(tdb, input, index, summary, version);
  if (version == tdbVersion4) trailerRecord(tdb);
  return tdb;
}

bool writeTdb(std::span<const PackagedInput> inputs, const MapsetSummary& summary, const MapSourceSettings& settings,
              const std::string& filesName, const RunContext& context) {
  Messages& messages = context.messages;
  const std::string name = filesName + ".tdb";
  // Printed here, before the file is built, so writePackageFile is not asked to announce it as
  // well.
  messages.message("Write file %s\n", name.c_str());
  const std::vector<uint8_t> tdb = buildTdb(inputs, summary, settings);
  return writePackageFile(settings.outputPath, name, tdb.data(), tdb.size(), context) == PackageFileResult::written;
}

}  // namespace vuk
