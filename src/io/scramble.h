// IMG containers may be scrambled as a whole with one byte: every stored
// byte is the exclusive-or of the plain byte with it. The same call
// scrambles and unscrambles.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vuk {

void scrambleBuffer(uint8_t* data, size_t length, uint8_t key);

}  // namespace vuk
