/*
 * Loads a GMP's part offsets; a subfile under 53 bytes gives fewer, the rest reading as 0.
 */
#include "img/gmp_parts.h"

#include "img/block_io.h"

namespace vuk::gmp {

FileError readPartFields(const ImgFile& file, const ByteSource& source, const Subfile& subfile, PartFields& fields) {
  fields.count = std::min(subfile.size, partFieldsEnd);
  return readSubfileBytes(file, source, subfile, 0, fields.bytes, fields.count);
}

}  // namespace vuk::gmp
