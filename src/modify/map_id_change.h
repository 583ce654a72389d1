// New map IDs (-e): the maps of a container get them in the names of their
// directory entries, in their TRE headers (with the words keyed by the ID and
// the product records scrambled with its key), in the MPS records and in the
// references of TRF, MD2 and MDR subfiles; a stand-alone JCV file gets its
// IDs shifted.
#pragma once

#include "img/img_file.h"
#include "io/run_context.h"
#include "modify/modify_settings.h"

namespace vuk {

bool changeMapIds(ImgFile& file, const ModifySettings& settings, ModifyRun& run, const RunContext& context);

bool changeStandaloneMapIds(ImgFile& file, const ModifySettings& settings, const RunContext& context);

}  // namespace vuk
