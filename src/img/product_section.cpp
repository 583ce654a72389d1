#include "img/product_section.h"

#include <new>

#include "img/block_io.h"
#include "io/messages.h"

namespace vuk {

namespace {

uint8_t keyByte(uint32_t key, size_t i) { return static_cast<uint8_t>(key >> (8 * (i % 4))); }

}  // namespace

void scrambleProductRecords(uint8_t* records, size_t length, uint16_t recordSize, uint32_t key) {
  if (recordSize == 0) return;
  for (size_t at = 0; at < length; ++at) records[at] = scrambleNibbles(records[at], keyByte(key, at % recordSize));
}

void unscrambleProductRecords(uint8_t* records, size_t length, uint16_t recordSize, uint32_t key) {
  if (recordSize == 0) return;
  for (size_t at = 0; at < length; ++at) records[at] = unscrambleNibbles(records[at], keyByte(key, at % recordSize));
}

bool readProductSection(const ImgFile& file, const ByteSource& source, const Subfile& subfile,
                        const ProductSectionPlace& place, ProductSection& section, Messages& messages) {
  const auto [key, offset, size, recordSize] = place;
  section = ProductSection{};
  if (recordSize == 0 || size <= 4 || size < recordSize) return true;
  if (static_cast<uint64_t>(offset) + size > subfile.size) return true;
  uint32_t count = size / recordSize;
  uint32_t length = count * recordSize;  // a rest behind the last whole record is ignored
  section.records.resize(length);
  if (reportFailure(messages, readSubfileBytes(file, source, subfile, offset, section.records.data(), length))) {
    section = ProductSection{};
    return false;
  }
  unscrambleProductRecords(section.records.data(), length, recordSize, key);
  section.key = key;
  section.offset = offset;
  section.size = size;
  section.recordCount = count;
  section.recordSize = recordSize;
  return true;
}

}  // namespace vuk
