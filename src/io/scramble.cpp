/*
 * Works in place; a zero key would change nothing and returns early.
 */
#include "io/scramble.h"

namespace vuk {

void scrambleBuffer(uint8_t* data, size_t length, uint8_t key) {
  if (key == 0) return;
  for (size_t i = 0; i < length; ++i) data[i] ^= key;
}

}  // namespace vuk
