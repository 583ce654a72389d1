#include "img/product_code.h"

#include "io/bytes.h"

namespace vuk {

void packProductCode(uint8_t* at, const std::array<char, 12>& code) {
  for (int group = 0; group < 3; ++group) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t c = static_cast<uint8_t>(code[static_cast<size_t>((2 - group) * 4 + i)]);
      value = (value << 6) | ((c - 0x20u) & 0x3fu);
    }
    writeU24(at + 3 * group, value);
  }
}

std::string unpackProductCode(const uint8_t* at) {
  std::string code;
  for (uint32_t group : {6u, 3u, 0u}) {
    const uint32_t value = readU24(at + group);
    for (int shift : {18, 12, 6, 0}) code.push_back(static_cast<char>(((value >> shift) & 63) + 32));
  }
  while (!code.empty() && code.back() == ' ') code.pop_back();
  return code;
}

}  // namespace vuk
