// The LBL header of a map, or the LBL part of a GMP: code page, sort
// description and the picture section values.
#include <algorithm>
#include <memory>

#include "img/block_io.h"
#include "img/gmp_parts.h"
#include "img/lbl_layout.h"
#include "img/reader.h"
#include "io/bytes.h"
#include "io/messages.h"

namespace vuk {

namespace {

constexpr uint32_t lblHeaderLimit = 640;
constexpr uint32_t gmpBytesNeeded = 41;
constexpr uint32_t sortTextLimit = 198;

}  // namespace

bool readLblHeader(ImgFile& file, const ByteSource& source, Subfile& subfile, Messages& messages) {
  if (subfile.kind != kindLbl && subfile.kind != kindGmp) return true;
  const uint32_t subfileSize = subfile.size;

  gmp::HeaderPlace place;
  if (reportFailure(messages, gmp::findHeader(file, source, subfile,
                                              {gmp::lblField, gmpBytesNeeded, lblHeaderLimit, lbl::readHeldAbove}, place)))
    return false;
  if (!place.found) return true;
  const uint32_t headerOffset = place.offset;
  const uint32_t held = place.held;

  std::vector<uint8_t> header(held);
  if (reportFailure(messages, readSubfileBytes(file, source, subfile, headerOffset, header.data(), held))) return false;
  if (!bytesEqual(header.data() + lbl::signature, "GARMIN LBL", 10)) {
    messages.message("Bad data in LBL subfile, file %s.\n", file.path.c_str());
    return false;
  }

  LblInfo info;
  info.headerOffset = headerOffset;
  info.sortOffset = readU32(header.data() + lbl::sortOffset);
  info.sortLength = readU32(header.data() + lbl::sortLength);
  if (static_cast<uint64_t>(info.sortOffset) + info.sortLength > subfileSize || info.sortLength > sortTextLimit)
    return true;
  if (info.sortLength != 0) {
    char text[sortTextLimit];
    if (reportFailure(messages, readSubfileBytes(file, source, subfile, info.sortOffset, text, info.sortLength)))
      return false;
    // The text ends at its first zero byte, or at its stated length.
    info.sortText.assign(text, std::find(text, text + info.sortLength, '\0'));
  }

  info.codePage = readU16(header.data() + lbl::codePage);
  if (info.codePage == 0) info.codePage = readU16(header.data() + lbl::codePageSecond);

  const uint32_t headerLength = readU16(header.data() + lbl::headerLength);
  if (headerLength > lbl::extraValuesAbove && held > lbl::extraValuesAbove) {
    info.hasExtraValues = true;
    info.pictureTableOffset = readU32(header.data() + lbl::pictureTableOffset);
    info.pictureTableSize = readU32(header.data() + lbl::pictureTableSize);
    info.pictureRecordSize = readU16(header.data() + lbl::pictureRecordSize);
    info.pictureDataOffset = readU32(header.data() + lbl::pictureDataOffset);
    info.pictureDataSize = readU32(header.data() + lbl::pictureDataSize);
  }

  info.header = std::move(header);
  subfile.keep(std::move(info), &GmpInfo::lbl);
  return true;
}

}  // namespace vuk
