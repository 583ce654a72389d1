// Character classification by Windows code page. Label case conversion and
// case-insensitive name comparisons follow the code page selected here; the
// tables are our own, so the result does not depend on installed locales.
#pragma once

#include <cstdint>

namespace vuk {

// Selects code page 874 or 1250 to 1258 and succeeds; any other code page
// fails and leaves the current selection as it was. Before any successful
// selection the classification is that of the "C" locale.
bool selectCodePage(uint32_t codePage);

// The selected code page; 0 while the "C" classification is in force.
uint32_t selectedCodePage();

// Back to the "C" classification.
void resetCodePage();

uint8_t toUpperInCodePage(uint8_t c);
uint8_t toLowerInCodePage(uint8_t c);
bool isAlnumInCodePage(uint8_t c);

}  // namespace vuk
