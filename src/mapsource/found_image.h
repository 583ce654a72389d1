// An image that was in the output folder before the run: the package lists
// the subfiles that file holds, under the names it gives them, since that
// file is the one MapSource will read.
#pragma once

#include <string>
#include <vector>

#include "mapsource/packaged_input.h"

namespace vuk {

// The subfiles of the first map with TRE information in the image at path;
// empty when the file cannot be read as a container or holds no such map.
// Nothing is printed: a file that cannot be read leaves the input's own
// subfiles listed.
std::vector<FoundSubfile> readFoundImage(const std::string& path);

}  // namespace vuk
