// Map numbers that a map name spells out: "I" and seven hexadecimal digits,
// or eight decimal digits.
#pragma once

#include <array>
#include <cstdint>

namespace vuk {

// Map numbers run from 1 to this; eight decimal digits hold them.
constexpr uint32_t highestMapNumber = 99999999;

// The map number that an 8-character map name stands for, or 0 when it
// stands for none. Read as the scanf conversions "%x%c" (behind an "I") and
// "%d%c" read a text: leading white space, a sign and, for the hexadecimal
// form, a "0x" prefix are taken as those conversions take them; the name
// counts only when exactly one number and nothing else was read and the
// number lies between 1 and 99999999. A zero byte inside the name is
// something else, not the end of the text.
uint32_t mapNumberFromName(const std::array<char, 8>& name);

}  // namespace vuk
