#include "mapsource/package.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "io/output_file.h"

#include "mapsource/install_batches.h"
#include "mapsource/mapset_index.h"
#include "mapsource/mapset_summary.h"
#include "mapsource/preview_source.h"
#include "mapsource/tdb_writer.h"

namespace vuk {

namespace {

// A package file that would replace an input of the run stops the package
// before any of its files is written.
bool packageReplacesNoInput(const MapsetSummary& summary, const std::string& folder, const std::string& filesName,
                            const RunContext& context) {
  if (context.outputs == nullptr) return true;
  std::vector<std::string> names = {filesName + ".mp", filesName + ".img", filesName + ".tdb", "install.bat",
                                    "uninstall.bat"};
  if (summary.numberedMapCount != 0) names.push_back(filesName + ".mdx");
  for (const std::string& name : names)
    if (reportFailure(context.messages, context.outputs->check(joinOutputPath(folder, name)))) return false;
  return true;
}

// The overview map "<filesName>.img" would take the place of a map image
// the split wrote (an -n name of eight digits): the package stops first.
bool overviewReplacesNoMap(std::span<const PackagedInput> inputs, const std::string& filesName, Messages& messages) {
  auto same = [](const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                  std::tolower(static_cast<unsigned char>(y)); });
  };
  for (const PackagedInput& input : inputs) {
    for (const PackagedMap& map : input.maps) {
      if (map.outOfArea || !same(map.outputStem, filesName)) continue;
      messages.message("Overview map %s.img would replace a map image, creating TDB aborted, try another -n name.\n",
                       filesName.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

bool packageForMapSource(std::span<const PackagedInput> inputs, const MapSourceSettings& settings,
                         RunContext& context, std::vector<std::string>& listed) {
  Messages& messages = context.messages;
  // Nothing is written before the product's IDs and name are settled.
  std::optional<MapsetSummary> summary = summarizeMapset(inputs, settings, messages);
  if (!summary) return false;
  const std::string filesName = packageFilesName(settings.filesName);
  if (!packageReplacesNoInput(*summary, settings.outputPath, filesName, context) ||
      !overviewReplacesNoMap(inputs, filesName, messages))
    return false;
  if (!writePreviewSource(inputs, *summary, settings, filesName, context)) return false;
  listed.push_back(filesName + ".img");
  if (!writeTdb(inputs, *summary, settings, filesName, context)) return false;
  if (summary->numberedMapCount != 0 && !writeMdx(inputs, *summary, settings.outputPath, filesName, context))
    return false;
  return writeInstallBatches(inputs, *summary, settings.outputPath, filesName, context);
}

}  // namespace vuk
