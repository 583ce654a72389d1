// Key derivation over the eight hexadecimal digits of the value, most
// significant first: digit i, substituted, lands in the key nibble i XOR 1
// (so the digits of each byte swap places); then every nibble is shifted by
// an offset chosen from the odd-placed digits.
#include "img/product_key.h"

#include <array>

namespace vuk {

namespace {

constexpr std::array<uint8_t, 16> digitTable = {0x0, 0x1, 0xF, 0x5, 0xD, 0x4, 0x7, 0x6,
                                                0xB, 0x9, 0xE, 0x8, 0x2, 0xA, 0xC, 0x3};
constexpr std::array<uint8_t, 16> offsetTable = {0x6, 0x7, 0x5, 0xB, 0x3, 0xA, 0xD, 0xC,
                                                 0x1, 0xF, 0x4, 0xE, 0x8, 0x0, 0x2, 0x9};

// Nibble i of a word, nibble 0 being the most significant.
uint32_t nibbleAt(uint32_t word, unsigned i) { return (word >> (28 - 4 * i)) & 0xF; }

}  // namespace

uint32_t productKey(uint32_t value) {
  std::array<uint32_t, 8> key{};
  for (unsigned i = 0; i < 8; ++i) key[i ^ 1] = digitTable[nibbleAt(value, i)];
  uint32_t shift = offsetTable[(nibbleAt(value, 1) + nibbleAt(value, 3) + nibbleAt(value, 5) + nibbleAt(value, 7)) & 0xF];
  uint32_t result = 0;
  for (unsigned i = 0; i < 8; ++i) result |= ((key[i] + shift) & 0xF) << (28 - 4 * i);
  return result;
}

}  // namespace vuk
