// The product key: the 32-bit word with which the product records of a TRE or
// MMR header are stored scrambled. Real maps carry the key of their map ID
// at TRE offset 0xA6; an MMR derives it from the value it stores.
#pragma once

#include <cstdint>

namespace vuk {

// The key of a 32-bit value (a map ID, or the stored value of an MMR).
uint32_t productKey(uint32_t value);

}  // namespace vuk
