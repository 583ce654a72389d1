// Placeholder until the MPS reader lands.
#include "img/reader.h"

namespace vuk {

bool loadMpsData(ImgFile&) { return true; }
bool readMpsRecords(ImgFile&, const RunOptions&) { return true; }

}  // namespace vuk
