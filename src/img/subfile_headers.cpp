// Placeholder until the subfile header readers land.
#include "img/reader.h"

namespace vuk {

bool readTreHeader(ImgFile&, Subfile&) { return true; }
bool readLblHeader(ImgFile&, Subfile&) { return true; }
bool readDemHeader(ImgFile&, Subfile&) { return true; }
bool readAuxHeader(ImgFile&, Subfile&) { return true; }

}  // namespace vuk
