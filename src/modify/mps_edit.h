// Edits of the MPS subfile of a container: the mapset name in its 'V'
// record (-m), the map name in its 'F' record (-r), and the Family and
// Product IDs of its 'F', 'L' and 'P' records (-z).
#pragma once

#include "img/img_file.h"
#include "io/run_context.h"
#include "modify/modify_settings.h"

namespace vuk {

// A container without MPS data is left alone (success). A name that makes
// the MPS longer than its subfile can become inside the directory is dropped
// with a warning; the ID changes are still written. The mapset name (-m)
// goes into the header too, in the same write as the MPS data, so a refused
// or failed MPS edit leaves the header as it was.
bool editMps(ImgFile& file, const ModifySettings& settings, const RunContext& context);

// The subfile that holds the MPS data; none when there is none.
Subfile* mpsSubfile(ImgFile& file);

}  // namespace vuk
