#include "split/split.h"

#include <new>
#include <vector>

#include "io/file_handle.h"
#include "io/folders.h"
#include "split/data_files.h"
#include "split/empty_maps.h"
#include "split/family_split.h"
#include "split/map_images.h"
#include "split/mapsource_rules.h"
#include "split/split_list.h"
#include "split/subfile_split.h"

namespace vuk {

bool outputFolderReady(const std::string& path, Messages& messages) {
  if (path.empty() || isFolder(path)) return true;
  int error = 0;
  if (!fileExists(path) && createFolders(path, error)) {
    messages.message("Output path created, path %s.\n", path.c_str());
    return true;
  }
  messages.message("Output path error, path %s.\n", path.c_str());
  if (error != 0) messages.systemReason(path, error);
  return false;
}

bool splitStepMaps(const ImgFile& file, const MapSplitRules& rules, const SplitContext& context, InputSplitRecord& record) {
  if (context.settings.typOnly) return splitInputTypOnly(file, rules, context, record);
  return splitInputMaps(file, rules, context, record);
}

bool splitStepFamilies(const ImgFile& file, const MapSplitRules&, const SplitContext& context, InputSplitRecord&) {
  return splitInputFamilies(file, context);
}

bool splitStepSubfiles(const ImgFile& file, const MapSplitRules&, const SplitContext& context, InputSplitRecord&) {
  return splitInputSubfiles(file, context);
}

bool splitStepEmptyMaps(const ImgFile& file, const MapSplitRules&, const SplitContext& context, InputSplitRecord& record) {
  return splitInputEmptyMaps(file, context, record);
}

bool splitFiles(std::span<const ImgFile> inputs, const SplitSettings& settings, SplitStep step, const RunContext& context) {
  Messages& messages = context.messages;
  // The MapSource split differs from the plain one by its rules and ends
  // with the package.
  MapSplitRules plainRules;
  MapSourceRules mapSourceRules(settings);
  MapSplitRules& rules = settings.forMapSource ? mapSourceRules : plainRules;

  if (settings.verbose && !settings.outputPath.empty()) messages.message("Output path: %s\n", settings.outputPath.c_str());
  if (!outputFolderReady(settings.outputPath, messages)) return false;

  SplitList list(messages, context.outputs);
  bool ok = true;
  // Names, plans and records are small; should one of them find no memory,
  // the step fails like any other (an unfinished output is dropped). The
  // MapSource package leaves its failed allocations to this catch too.
  try {
    std::vector<InputSplitRecord> records(inputs.size());
    if (settings.writeList) list.open(settings.outputPath, settings.verbose);
    SplitContext split{settings, context, list};
    for (size_t i = 0; i < inputs.size() && ok; ++i) {
      split.inputIndex = static_cast<uint32_t>(i);
      ok = step(inputs[i], rules, split, records[i]);
    }
    if (ok) ok = rules.finishRun(inputs, records, context, list);
    // The list keeps what was written, also after a failed step.
    return list.close() && ok;
  } catch (const std::bad_alloc&) {
    messages.outOfMemory();
    list.close();
    return false;
  }
}

}  // namespace vuk
