// Writes a classic map as one GMP subfile: the whole GMP is built in memory
// first, so a map that cannot be converted leaves nothing in the output.
#include "nt/nt_conversion.h"

#include <algorithm>
#include <vector>

#include "nt/nt_map.h"

namespace vuk {

bool convertToNtMap(const ImgFile& file, const ImgMap& map, ImageWriter& writer, uint32_t kindMask) {
  std::vector<uint8_t> gmp;
  std::array<char, 8> name{};
  if (!buildNtMap(file, map, kindMask, gmp, name)) return false;
  if (!writer.append(gmp.data(), gmp.size()) || !writer.padToBlock()) return false;
  DirectoryName entryName = directoryName(name, {'G', 'M', 'P'});
  if (writer.renameMaps) std::copy_n(writer.mapName.begin(), name.size(), entryName.begin());
  return writer.addDirectoryEntries(static_cast<uint32_t>(gmp.size()), entryName);
}

}  // namespace vuk
