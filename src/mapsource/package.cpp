#include "mapsource/package.h"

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

}  // namespace

bool packageForMapSource(std::span<const PackagedInput> inputs, const MapSourceSettings& settings,
                         RunContext& context, std::vector<std::string>& listed) {
  Messages& messages = context.messages;
  // Nothing is written before the product's IDs and name are settled.
  std::optional<MapsetSummary> summary = summarizeMapset(inputs, settings, messages);
  if (!summary) return false;
  const std::string filesName = packageFilesName(settings.filesName);
  if (!packageReplacesNoInput(*summary, settings.outputPath, filesName, context)) return false;
  if (!writePreviewSource(inputs, *summary, settings, filesName, context)) return false;
  listed.push_back(filesName + ".img");
  if (!writeTdb(inputs, *summary, settings, filesName, context)) return false;
  if (summary->numberedMapCount != 0 && !writeMdx(inputs, *summary, settings.outputPath, filesName, context))
    return false;
  return writeInstallBatches(inputs, *summary, settings.outputPath, filesName, context);
}

}  // namespace vuk
