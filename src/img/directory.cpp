// Placeholder until the directory reader lands: a container is read without subfiles.
#include "img/reader.h"

namespace vuk {

bool readDirectory(ImgFile&) { return true; }

}  // namespace vuk
