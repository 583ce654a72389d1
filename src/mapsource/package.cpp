#include "mapsource/package.h"

#include <new>

#include "mapsource/install_batches.h"
#include "mapsource/mapset_index.h"
#include "mapsource/mapset_summary.h"
#include "mapsource/preview_source.h"
#include "mapsource/tdb_writer.h"

namespace vuk {

namespace {

bool makePackage(std::span<const PackagedInput> inputs, const MapSourceSettings& settings, RunContext& context) {
  Messages& messages = context.messages;
  // Nothing is written before the product's IDs and name are settled.
  std::optional<MapsetSummary> summary = summarizeMapset(inputs, settings, messages);
  if (!summary) return false;
  const std::string filesName = packageFilesName(settings.filesName);
  if (!writePreviewSource(inputs, *summary, settings, filesName, context)) return false;
  if (!writeTdb(inputs, *summary, settings, filesName, messages)) return false;
  if (summary->numberedMapCount != 0 && !writeMdx(inputs, *summary, settings.outputPath, filesName, messages))
    return false;
  return writeInstallBatches(inputs, *summary, settings.outputPath, filesName, messages);
}

}  // namespace

bool packageForMapSource(std::span<const PackagedInput> inputs, const MapSourceSettings& settings,
                         RunContext& context) {
  try {
    return makePackage(inputs, settings, context);
  } catch (const std::bad_alloc&) {
    context.messages.outOfMemory();
    return false;
  }
}

}  // namespace vuk
