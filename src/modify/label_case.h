// Label case (-L, -l, -1): the label section of each selected map's LBL
// subfile rewritten in upper case, in lower case, or with the first letter
// of every word in upper case, by the tables of the map's own code page. The
// section keeps its size. Only 8-bit labels are changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "img/img_file.h"
#include "io/code_page.h"
#include "io/run_context.h"
#include "modify/modify_settings.h"

namespace vuk {

bool changeLabelCase(ImgFile& file, const ModifySettings& settings, const RunContext& context);

// Converts bytes in place, every byte alike (texts, terminators and control
// bytes). With LabelCase::wordStart a letter or digit after a byte that is
// neither (or at the start) becomes upper case, every other one lower case.
void convertCase(LabelCase mode, const CodePage& codePage, uint8_t* bytes, size_t length);

}  // namespace vuk
