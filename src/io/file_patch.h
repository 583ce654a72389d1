// One change to the bytes of an existing file: the plain bytes that go to a
// file position (the file's scramble byte is applied when they are written).
#pragma once

#include <cstdint>
#include <vector>

namespace vuk {

struct FilePatch {
  uint64_t position = 0;
  std::vector<uint8_t> bytes;
};

}  // namespace vuk
