/*
 * Loads the image into a local ImgFile with a Messages object of its own, so the caller's messages
 * stay untouched, and lists the subfiles of one map.
 */
#include "mapsource/found_image.h"

#include "img/load.h"
#include "io/messages.h"

namespace vuk {

std::vector<FoundSubfile> readFoundImage(const std::string& path) {
  ImgFile image(path);
  Messages quiet;
  std::vector<FoundSubfile> found;
  if (!loadImgFile(image, LoadSettings{}, quiet) || image.isStandalone()) return found;
  for (const auto& [index, map] : image.mapsInOrder()) {
    if (image.tre(map) == nullptr) continue;
    for (const Subfile& s : image.subfilesOf(map)) found.push_back({s.kind, s.size, s.name});
    // Only the first map with TRE information counts, even when it has no subfiles to list.
    break;
  }
  return found;
}

}  // namespace vuk
