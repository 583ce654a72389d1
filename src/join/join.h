// Joining every input into one new IMG file (-j): the maps and data subfiles
// of the containers and the stand-alone subfile files, written category by
// category across all inputs, with one new MPS subfile listing every map.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "img/img_file.h"
#include "io/run_context.h"
#include "writer/image_layout.h"
#include "writer/image_writer.h"
#include "writer/mps_writer.h"

namespace vuk {

constexpr const char* defaultMapsetName = "VukForge All";

struct JoinSettings {
  std::string outputName;                    // -o
  std::string mapsetName = defaultMapsetName;  // -m
  bool shortHeader = false;                  // -h: header base 1024, smallest blocks
  uint32_t blockSizeKb = 0;                  // -b; 0 lets the planner choose
  bool leaveOutDem = false;                  // -q: DEM subfiles of classic maps
  bool leaveOutNod = false;                  // -q: NOD subfiles of classic maps
  bool convertToNt = false;                  // -z
  bool withoutMps = false;                   // -x
  ProductIds ids;                            // -f
  MpsFileName mpsName = MpsFileName::likeInputs;  // -l, -n
  HeaderSettings header;                     // -c
  bool verbose = false;                      // -v
  uint32_t partLimitMib = 0;                 // -p: parts of at most this many MiB; 0: one image
};

// How the join plans its image, for the planning of parts.
PlanSettings joinPlanSettings(const JoinSettings& settings);

// Writes one image of the inputs into settings.outputName: the maps that
// inputMaps lets take part (one per input), under the names it gives; with
// families, only the inputs' family and product records of those families.
bool writeJoinImage(std::span<const ImgFile> inputs, const JoinSettings& settings, const RunContext& context,
                    std::span<const InputMaps> inputMaps, const std::vector<uint32_t>* families);

// The join of all inputs into settings.outputName. The output replaces an
// existing file of that name only when the join succeeds.
bool joinFiles(std::span<const ImgFile> inputs, const JoinSettings& settings, const RunContext& context);

}  // namespace vuk
