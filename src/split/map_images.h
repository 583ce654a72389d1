// The split of -s (and, through its rules, of -S): every map of a container
// becomes a one-map image or a data file, a stand-alone input is copied
// over.
#pragma once

#include <string>

#include "img/img_file.h"
#include "split/map_split_rules.h"
#include "split/split_context.h"
#include "split/split_records.h"

namespace vuk {

// The per-input step: plans every map, then writes each map in directory
// order as the rules say. A map whose file exists already or cannot be made
// is passed over; a map whose file fails ends the step after "Write error,
// file %s.\n" with the map's name. With the run's second thread, images are
// written by both threads at once; lines, files and records come out as if
// the maps were written one after the other.
bool splitInputMaps(const ImgFile& file, const MapSplitRules& rules, const SplitContext& context,
                    InputSplitRecord& record);

// The description a one-map image carries: the map description of its MPS
// record, or else the header description of the input (for an input of
// several maps cut to 40 characters and followed by a blank and mapName).
// mapName holds the 8-character name the subfiles are stored under, or is
// empty when they keep their own.
std::string imageDescription(const ImgFile& file, const ImgMap& map, const std::string& mapName);

}  // namespace vuk
