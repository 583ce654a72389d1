#include "img/img_file.h"

namespace vuk {

std::string Subfile::nameType() const {
  std::string text(name.data(), name.size());
  text.append(type.data(), type.size());
  return text;
}

}  // namespace vuk
