// The mapset index (MDX): one record per numbered map and one for the
// preview, sorted by map number, each naming the file the map went to.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "io/messages.h"
#include "io/run_context.h"
#include "mapsource/mapset_summary.h"
#include "mapsource/packaged_input.h"

namespace vuk {

struct MdxEntry {
  uint32_t mapNumber = 0;
  uint32_t outputNumber = 0;
  const ImgFile* file = nullptr;  // none for the preview
};

// The entries in map-number order (maps of one number in run order), with a
// warning for every two neighbours of the same number.
std::vector<MdxEntry> mdxEntries(std::span<const PackagedInput> inputs, const MapsetSummary& summary,
                                 Messages& messages);

std::vector<uint8_t> buildMdx(const std::vector<MdxEntry>& entries, const MapsetSummary& summary);

// Writes "<filesName>.mdx" into folder. A file that cannot be created is
// left out (true); one that cannot be written completely fails (false).
bool writeMdx(std::span<const PackagedInput> inputs, const MapsetSummary& summary, const std::string& folder,
              const std::string& filesName, const RunContext& context);

}  // namespace vuk
