// The DEM header of a map, or the DEM part of a GMP: the zoom-level records
// and the first of them.
#include <algorithm>
#include <memory>

#include "img/block_io.h"
#include "img/dem_layout.h"
#include "img/gmp_parts.h"
#include "img/reader.h"
#include "io/bytes.h"

namespace vuk {

namespace {

constexpr uint32_t demHeaderLimit = 64;
constexpr uint32_t gmpHeaderBytes = 49;
constexpr uint32_t firstRecordLimit = 100;

}  // namespace

bool readDemHeader(ImgFile& file, const ByteSource& source, Subfile& subfile, Messages& messages) {
  if (subfile.kind != kindDem && subfile.kind != kindGmp) return true;
  const uint32_t subfileSize = subfile.size;

  gmp::HeaderPlace place;
  // The DEM header is read as far as the limit, whatever part follows it.
  if (reportFailure(messages, gmp::findHeader(file, source, subfile,
                                              {gmp::demField, gmpHeaderBytes, demHeaderLimit, dem::readHeldAbove, false},
                                              place)))
    return false;
  if (!place.found) return true;
  const uint32_t headerOffset = place.offset;
  const uint32_t held = place.held;

  DemInfo info;
  info.header.resize(held);
  if (reportFailure(messages, readSubfileBytes(file, source, subfile, headerOffset, info.header.data(), held)))
    return false;
  info.headerOffset = headerOffset;

  const uint8_t* header = info.header.data();
  const uint16_t recordCount = readU16(header + dem::recordCount);
  const uint16_t recordSize = readU16(header + dem::recordSize);
  const uint32_t recordsOffset = readU32(header + dem::recordsOffset);
  if (recordCount != 0 && recordSize != 0 &&
      static_cast<uint64_t>(recordsOffset) + static_cast<uint64_t>(recordSize) * recordCount <= subfileSize) {
    info.recordsOffset = recordsOffset;
    info.recordSize = recordSize;
    info.recordCount = recordCount;
    info.firstRecord.resize(std::min<uint32_t>(recordSize, firstRecordLimit));
    if (reportFailure(messages, readSubfileBytes(file, source, subfile, recordsOffset, info.firstRecord.data(),
                                                 static_cast<uint32_t>(info.firstRecord.size()))))
      return false;
  }

  subfile.keep(std::move(info), &GmpInfo::dem);
  return true;
}

}  // namespace vuk
