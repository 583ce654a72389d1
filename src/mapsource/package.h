// The MapSource package, made once the MapSource split has written every
// map: the preview map source (and its DEM), the product file (TDB), the
// mapset index (MDX) when a map has a number, and the install and uninstall
// batches.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "io/run_context.h"
#include "mapsource/mapsource_settings.h"
#include "mapsource/packaged_input.h"

namespace vuk {

// Decides the product's IDs, name and code page and writes every file of
// the package into settings.outputPath, replacing files of the same names.
// False after the message when no package could be made or a file of it
// could not be written completely (the run then ends with exit code 4). A
// failed allocation goes up as std::bad_alloc to the split, which prints
// its message.
// The images written that a split list names (the overview map) go to
// listed.
bool packageForMapSource(std::span<const PackagedInput> inputs, const MapSourceSettings& settings,
                         RunContext& context, std::vector<std::string>& listed);

}  // namespace vuk
