#include "img/gmp_parts.h"

#include "img/block_io.h"

namespace vuk::gmp {

FileError readPartFields(const ImgFile& file, const ByteSource& source, const Subfile& subfile, PartFields& fields) {
  fields.count = std::min(subfile.size, partFieldsEnd);
  return readSubfileBytes(file, source, subfile, 0, fields.bytes, fields.count);
}

FileError findHeader(const ImgFile& file, const ByteSource& source, const Subfile& subfile, const HeaderSearch& search,
                     HeaderPlace& place) {
  place = HeaderPlace{};
  uint32_t wanted = search.limit;
  if (subfile.kind == kindGmp) {
    if (subfile.size < search.gmpBytesNeeded) return {};
    if (FileError error = readPartFields(file, source, subfile, place.parts); error.failed()) return error;
    place.offset = place.parts.offset(search.field);
    if (place.offset == 0) return {};  // the GMP has no such part
    if (search.lengthFromParts) wanted = place.parts.length(search.field, search.limit);
  }
  if (place.offset >= subfile.size) return {};
  place.held = std::min(wanted, subfile.size - place.offset);
  place.found = place.held > search.heldAbove;
  return {};
}

}  // namespace vuk::gmp
