// Placeholder until map assembly lands.
#include "img/reader.h"

namespace vuk {

bool buildMaps(ImgFile&) { return true; }
void chooseFileCodePage(ImgFile&) {}

}  // namespace vuk
