// A GMP holds a 63-byte header, then the header parts of TRE, RGN, LBL, NET,
// NOD and DEM one after another, then their data in the same order. Every
// part keeps exactly its own bytes, so the GMP is 63 bytes longer than the
// parts taken. Only the header parts are copied (they are relocated); the
// data stays in the buffers the parts were read into, and the GMP is handed
// out as those pieces one after another.
#include "nt/nt_map.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>

#include "img/block_io.h"
#include "io/bytes.h"
#include "io/file_error.h"
#include "nt/gmp_header.h"
#include "nt/header_relocation.h"

namespace vuk {

namespace {

// Spare bytes behind every loaded subfile.
constexpr uint32_t spareBytes = 256;
constexpr uint32_t rgnDataField = 21;

// One part of the map as loaded from its subfile.
struct LoadedPart {
  const Subfile* subfile = nullptr;
  std::vector<uint8_t> bytes;  // the whole subfile, then spareBytes zeros
  uint32_t size = 0;
  uint32_t headerLength = 0;   // as the header states it (NET: cut to the subfile)
  uint32_t headerPart = 0;     // bytes that go with the header: header, free text, extra area
  uint32_t headerStart = 0;    // where the header part starts in the GMP
};

using Parts = std::array<LoadedPart, ntPartCount>;

bool partOfKind(uint32_t kind, NtPart& part) {
  switch (kind) {
    case kindTre: part = partTre; return true;
    case kindRgn: part = partRgn; return true;
    case kindLbl: part = partLbl; return true;
    case kindNet: part = partNet; return true;
    case kindNod: part = partNod; return true;
    case kindDem: part = partDem; return true;
    default: return false;
  }
}

bool loadPart(const ImgFile& file, const ByteSource& source, const Subfile& subfile, LoadedPart& part,
              Messages& messages) {
  try {
    // The buffer is kept from map to map: only the spare bytes behind the
    // subfile need to be zero, the rest is read over.
    part.bytes.resize(static_cast<size_t>(subfile.size) + spareBytes);
    std::fill(part.bytes.begin() + subfile.size, part.bytes.end(), 0);
  } catch (const std::bad_alloc&) {
    messages.outOfMemory();
    return false;
  }
  // The read's own failure, then the conversion's: the map was not read.
  if (reportFailure(messages, readSubfileBytes(file, source, subfile, 0, part.bytes.data(), subfile.size))) {
    reportFailure(messages, FileError(FileFailure::read, file.path));
    return false;
  }
  part.subfile = &subfile;
  part.size = subfile.size;
  return true;
}

// Every selected subfile of a part kind, in subfile order; a second subfile
// of one kind refuses the map.
bool loadParts(const ImgFile& file, const ByteSource& source, std::span<const Subfile> subfiles, uint32_t selectedKinds,
               Parts& parts, Messages& messages) {
  for (const Subfile& subfile : subfiles) {
    NtPart kind;
    if ((selectedKinds & maskBit(subfile.kind)) == 0 || !partOfKind(subfile.kind, kind)) continue;
    if (parts[kind].subfile != nullptr) return false;
    if (!loadPart(file, source, subfile, parts[kind], messages)) return false;
  }
  return true;
}

// How many bytes go with the header of a part. A header claiming
// more bytes than its subfile holds is refused (a NET header is cut instead).
bool measureHeaderPart(NtPart kind, LoadedPart& part, const TreInfo& tre) {
  uint8_t* bytes = part.bytes.data();
  part.headerLength = readU16(bytes);
  if (kind == partNet && part.headerLength > part.size) {
    part.headerLength = part.size;
    writeU16(bytes, static_cast<uint16_t>(part.size));
  }
  part.headerPart = part.headerLength;
  if (kind == partTre) {
    // The free text behind the header reaches up to the first section.
    if (tre.textLimit > part.headerPart) part.headerPart = tre.textLimit;
  } else if (kind == partRgn) {
    // The bytes between the header and the RGN data are its extra area.
    const uint32_t dataOffset = readU32(bytes + rgnDataField);
    if (dataOffset > part.headerPart) part.headerPart = dataOffset;
  }
  // The header part holds the header itself, so this also refuses a header
  // longer than its subfile.
  return part.headerPart <= part.size;
}

// The extra RGN area starts with its own u16 length; an area too short to
// hold that length holds no offset. A length the kind accepts but the area
// does not hold is refused like a header longer than its subfile.
bool relocateRgnExtra(std::span<uint8_t> area, uint32_t displacement, Messages& messages) {
  if (area.size() < 2) return true;
  const uint32_t length = readU16(area.data());
  if (length <= headerRule(HeaderKind::rgnExt).longest && length > area.size()) return false;
  return relocateHeader(HeaderKind::rgnExt, area, displacement, messages);
}

// Relocates what lies in the header part of a part (and, for DEM, its level
// records) by where its data lands, at dataStart of the GMP, then adds the
// data as a piece: a section at offset X of the subfile lands at
// X + displacement in the GMP.
bool appendPartData(NtPart kind, LoadedPart& part, uint32_t dataStart, std::vector<uint8_t>& head,
                    std::vector<std::span<const uint8_t>>& pieces, Messages& messages) {
  const uint32_t displacement = dataStart - part.headerPart;
  std::span<uint8_t> headerPart(head.data() + part.headerStart, part.headerPart);
  std::span<uint8_t> header = headerPart.first(part.headerLength);
  switch (kind) {
    case partTre:
      if (!relocateHeader(HeaderKind::tre, headerPart, displacement, messages)) return false;
      break;
    case partRgn:
      if (!relocateRgnExtra(headerPart.subspan(part.headerLength), displacement, messages)) return false;
      if (!relocateHeader(HeaderKind::rgn, header, displacement, messages)) return false;
      break;
    case partLbl:
      if (!relocateHeader(HeaderKind::lbl, header, displacement, messages)) return false;
      break;
    case partNet:
      if (!relocateHeader(HeaderKind::net, header, displacement, messages)) return false;
      break;
    case partNod:
      if (!relocateHeader(HeaderKind::nod, header, displacement, messages)) return false;
      break;
    case partDem: {
      DemLevels levels;
      if (!demLevelsUsable(header, part.size, levels)) return false;
      // The level records must lie in the data part, which is taken from the
      // subfile's own bytes below.
      if (levels.bytes() != 0) {
        if (levels.offset < part.headerPart) return false;
        relocateDemLevels(std::span<uint8_t>(part.bytes.data() + levels.offset, static_cast<size_t>(levels.bytes())),
                          levels.recordSize, levels.count, displacement);
      }
      if (!relocateHeader(HeaderKind::dem, header, displacement, messages)) return false;
      break;
    }
    default:
      return false;
  }
  if (part.size > part.headerPart)
    pieces.emplace_back(part.bytes.data() + part.headerPart, part.size - part.headerPart);
  return true;
}

// The GMP of one map and the buffers it is built in, reused map after map.
struct GmpAssembly {
  Parts parts;
  std::vector<uint8_t> head;
  std::vector<std::span<const uint8_t>> pieces;
  std::array<char, 8> name{};
};

// The whole GMP as pieces: its header with the header parts (head), then the
// data of each part; pieces may hold a part of it when this fails. The
// buffers of parts and head are reused.
bool assembleGmp(const ImgFile& file, const ByteSource& source, std::span<const Subfile> subfiles, uint32_t selectedKinds,
                 GmpAssembly& gmp, Messages& messages) {
  auto& [parts, head, pieces, name] = gmp;
  for (LoadedPart& part : parts) {
    std::vector<uint8_t> kept = std::move(part.bytes);
    part = LoadedPart{};
    part.bytes = std::move(kept);
  }
  head.clear();
  pieces.clear();
  if (!loadParts(file, source, subfiles, selectedKinds, parts, messages)) return false;

  // The TRE part is the one every GMP has, and it must have been read.
  const Subfile* tre = parts[partTre].subfile;
  if (tre == nullptr || !tre->tre()) return false;
  name = tre->name;

  // A subfile size has 32 bits.
  uint64_t total = gmpHeaderSize;
  for (const LoadedPart& part : parts) total += part.size;
  if (total > UINT32_MAX) {
    messages.outOfMemory();
    return false;
  }

  // The date comes from the TRE header; a TRE with TRE information holds
  // more than 119 bytes.
  try {
    head.resize(gmpHeaderSize);
    writeGmpHeader(head.data(), parts[partTre].bytes.data() + dateField);

    // The header parts one after another, each start noted in the GMP header.
    for (uint32_t kind = partTre; kind < ntPartCount; ++kind) {
      LoadedPart& part = parts[kind];
      if (part.subfile == nullptr) continue;
      if (!measureHeaderPart(static_cast<NtPart>(kind), part, *tre->tre())) return false;
      part.headerStart = static_cast<uint32_t>(head.size());
      setGmpPartOffset(head.data(), static_cast<NtPart>(kind), part.headerStart);
      head.insert(head.end(), part.bytes.begin(), part.bytes.begin() + part.headerPart);
    }
    pieces.reserve(ntPartCount + 1);
  } catch (const std::bad_alloc&) {
    messages.outOfMemory();
    return false;
  }
  pieces.emplace_back(head.data(), head.size());

  // The data in the same order.
  uint32_t dataStart = static_cast<uint32_t>(head.size());
  for (uint32_t kind = partTre; kind < ntPartCount; ++kind) {
    LoadedPart& part = parts[kind];
    if (part.subfile == nullptr) continue;
    if (!appendPartData(static_cast<NtPart>(kind), part, dataStart, head, pieces, messages)) return false;
    dataStart += part.size - part.headerPart;
  }
  return true;
}

}  // namespace

struct NtConverter::Work {
  GmpAssembly gmp;
};

NtConverter::NtConverter() : work_(std::make_unique<Work>()) {}
NtConverter::~NtConverter() = default;

bool NtConverter::convert(const ImgFile& file, const ByteSource& source, std::span<const Subfile> subfiles,
                          uint32_t selectedKinds, Messages& messages) {
  size_ = 0;
  if (!assembleGmp(file, source, subfiles, selectedKinds, work_->gmp, messages)) {
    work_->gmp.pieces.clear();
    return false;
  }
  for (std::span<const uint8_t> piece : work_->gmp.pieces) size_ += piece.size();
  return true;
}

std::span<const std::span<const uint8_t>> NtConverter::pieces() const { return work_->gmp.pieces; }
const std::array<char, 8>& NtConverter::name() const { return work_->gmp.name; }

}  // namespace vuk
