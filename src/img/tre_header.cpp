// The TRE header of a map, or the TRE part of a GMP: map ID, zoom levels,
// the end of the free text and the product records.
#include <algorithm>
#include <memory>
#include <new>

#include "img/block_io.h"
#include "img/gmp_parts.h"
#include "img/product_section.h"
#include "img/reader.h"
#include "img/tre_layout.h"
#include "io/bytes.h"
#include "io/messages.h"

namespace vuk {

namespace {

constexpr uint32_t treHeaderLimit = 1024;
constexpr uint32_t gmpBytesNeeded = 49;
constexpr uint32_t levelTableLimit = 128;

bool badTre(const ImgFile& file, Messages& messages) {
  messages.message("Bad data in TRE subfile, file %s.\n", file.path.c_str());
  return false;
}

// Bits per coordinate of the first level that is not inherited.
uint8_t firstDetailBits(const std::vector<uint8_t>& table) {
  // The table size need not be a multiple of 4, hence the test of at + 1 before both bytes are
  // read. With first bytes 0x82 and 0x01, the first record is inherited and the second gives the
  // bits; an empty table gives 0.
  for (size_t at = 0; at + 1 < table.size(); at += tre::levelRecordSize)
    if ((table[at] & tre::inheritedLevel) == 0) return table[at + 1];
  return 0;
}

}  // namespace

bool readTreHeader(ImgFile& file, const ByteSource& source, Subfile& subfile, Messages& messages) {
  if (subfile.kind != kindTre && subfile.kind != kindGmp) return true;
  const uint32_t subfileSize = subfile.size;
  const bool inGmp = subfile.kind == kindGmp;

  gmp::HeaderPlace place;
  if (reportFailure(messages, gmp::findHeader(file, source, subfile,
                                              {gmp::treField, gmpBytesNeeded, treHeaderLimit, tre::readHeldAbove}, place)))
    return false;
  if (!place.found) return true;
  const uint32_t headerOffset = place.offset;
  const uint32_t held = place.held;
  // A GMP tells which other parts it holds.
  const bool routingPresent = place.parts.offset(gmp::nodField) != 0;
  const bool demPresent = place.parts.offset(gmp::demField) != 0;

  std::vector<uint8_t> header(held);
  if (reportFailure(messages, readSubfileBytes(file, source, subfile, headerOffset, header.data(), held))) return false;
  if (!bytesEqual(header.data() + tre::signature, "GARMIN TRE", 10)) return badTre(file, messages);
  const uint32_t headerLength = readU16(header.data() + tre::headerLength);
  if (headerLength <= tre::readLengthAbove) return true;

  TreInfo info;
  info.headerOffset = headerOffset;
  info.mapId = headerLength > tre::mapIdAbove ? readU32(header.data() + tre::mapId) : 0;
  info.demPresent = demPresent;
  info.routingPresent = routingPresent;

  info.levelTableOffset = readU32(header.data() + tre::levelTableOffset);
  info.levelTableSize = readU32(header.data() + tre::levelTableSize);
  if (static_cast<uint64_t>(info.levelTableOffset) + info.levelTableSize > subfileSize ||
      info.levelTableSize > levelTableLimit)
    return true;
  info.levelTable.resize(info.levelTableSize);
  if (info.levelTableSize != 0 &&
      reportFailure(messages, readSubfileBytes(file, source, subfile, info.levelTableOffset, info.levelTable.data(),
                                               info.levelTableSize)))
    return false;

  // In a TRE the free text ends where its first section begins.
  info.textLimit = held;
  if (!inGmp)
    for (uint32_t field : tre::sectionOffsetFields)
      info.textLimit = std::min(info.textLimit, readU32(header.data() + field));

  if (headerLength > tre::productAbove && held >= tre::productRecordSize + 2) {
    const uint32_t offset = readU32(header.data() + tre::productOffset);
    const ProductSectionPlace place{readU32(header.data() + tre::productKey), offset,
                                    readU32(header.data() + tre::productSize),
                                    readU16(header.data() + tre::productRecordSize)};
    if (offset != 0 && !readProductSection(file, source, subfile, place, info.product, messages))
      return false;
  }

  info.firstDetailBits = firstDetailBits(info.levelTable);
  info.header = std::move(header);
  subfile.keep(std::move(info), &GmpInfo::tre);
  return true;
}

}  // namespace vuk
