// The split driver shared by -s, -S, -G, -g and -k: takes the containers of
// the run apart into files in the output directory, one input at a time,
// with "split.lst" under -t.
#pragma once

#include <span>

#include "img/img_file.h"
#include "io/run_context.h"
#include "split/map_split_rules.h"
#include "split/split_context.h"
#include "split/split_records.h"
#include "split/split_settings.h"

namespace vuk {

// What a split command does with one input.
using SplitStep = bool (*)(const ImgFile& file, const MapSplitRules& rules, const SplitContext& context,
                           InputSplitRecord& record);

// The steps of the split commands.
// -s and -S: one-map images and data files (only the TYP data with -s -x);
// the rules are those of -S when the settings are for MapSource.
bool splitStepMaps(const ImgFile& file, const MapSplitRules& rules, const SplitContext& context, InputSplitRecord& record);
// -G: one image per Family ID.
bool splitStepFamilies(const ImgFile& file, const MapSplitRules& rules, const SplitContext& context,
                       InputSplitRecord& record);
// -g: every subfile as a file.
bool splitStepSubfiles(const ImgFile& file, const MapSplitRules& rules, const SplitContext& context,
                       InputSplitRecord& record);
// -k: map-source templates and bounding-box lists.
bool splitStepEmptyMaps(const ImgFile& file, const MapSplitRules& rules, const SplitContext& context,
                        InputSplitRecord& record);

// The output folder, made with the folders above it when it is not there
// yet. "Output path error, path %s.\n" when the path is there but no
// folder, or cannot be made.
bool outputFolderReady(const std::string& path, Messages& messages);

// Runs the step for every input in run order. Fails when a step fails (the
// files written before stay) or the output directory is not there.
bool splitFiles(std::span<const ImgFile> inputs, const SplitSettings& settings, SplitStep step, const RunContext& context);

}  // namespace vuk
