// -B: map bundles (.gmap folders) for BaseCamp. One bundle per Family ID
// among the inputs (one for all with -f), one Product folder per Product ID
// in it, each with its own product file (TDB) listing exactly its maps, its
// overview map and a folder per map holding the map's subfiles as files.
// Beside them the bundle's description (Info.xml), the family's mapset index
// (MDX), its TYP and its MDR index when the inputs carry them. A bundle is
// written as one output folder: whole, or not at all.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "img/img_file.h"
#include "io/run_context.h"
#include "split/split_settings.h"

namespace vuk {

// A text made fit for an XML element: &, <, > and quotes escaped, control
// bytes other than tab and line feed left out.
std::string xmlText(const std::string& text);

// Writes every bundle of the run into the output path. False after the
// message when an input gives no product (no Family ID, no name) or a
// bundle could not be written; the bundles finished before stay.
bool writeBundles(std::span<const ImgFile> inputs, const SplitSettings& settings, const RunContext& context);

}  // namespace vuk
