// Draw priority, display parameters and transparency in the TRE header of
// each selected map of a container, or of a stand-alone TRE or GMP file
// (-p, -q, -t, -n).
#pragma once

#include "img/img_file.h"
#include "io/run_context.h"
#include "modify/modify_settings.h"

namespace vuk {

bool editTreParameters(ImgFile& file, const ModifySettings& settings, const RunContext& context);

}  // namespace vuk
