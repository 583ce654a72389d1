// TYP subfiles: a stand-alone TYP file written into the containers whose
// TYP subfile has its Family and Product ID (-x), and the Family ID, Product
// ID and code page in the header of a TYP subfile or file overwritten (-y).
#pragma once

#include <span>

#include "img/img_file.h"
#include "io/run_context.h"
#include "modify/modify_settings.h"

namespace vuk {

// typFile is a stand-alone TYP file; files is the whole input list.
bool replaceTyp(ImgFile& typFile, std::span<ImgFile> files, const ModifySettings& settings,
                const RunContext& context);

bool correctTyp(ImgFile& file, const ModifySettings& settings, const RunContext& context);

}  // namespace vuk
