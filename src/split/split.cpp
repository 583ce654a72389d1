#include "split/split.h"

#include <sys/stat.h>

#include <new>
#include <vector>

#include "split/data_files.h"
#include "split/empty_maps.h"
#include "split/family_split.h"
#include "split/map_images.h"
#include "split/map_split_rules.h"
#include "split/mapsource_rules.h"
#include "split/split_context.h"
#include "split/split_list.h"
#include "split/subfile_split.h"

namespace vuk {

namespace {

bool isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The step of the command for one input.
bool splitInput(ImgFile& file, MapSplitRules& rules, const SplitContext& context, InputSplitRecord& record) {
  switch (context.settings.command) {
    case SplitCommand::families: return splitInputFamilies(file, context);
    case SplitCommand::subfiles: return splitInputSubfiles(file, context);
    case SplitCommand::emptyMaps: return splitInputEmptyMaps(file, context, record);
    case SplitCommand::maps:
    case SplitCommand::mapSource:
      if (context.settings.typOnly) return splitInputTypOnly(file, rules, context, record);
      return splitInputMaps(file, rules, context, record);
  }
  return false;
}

}  // namespace

bool splitFiles(std::span<ImgFile> inputs, const SplitSettings& settings, const RunContext& context) {
  Messages& messages = context.messages;
  // The MapSource split differs from the plain one by its rules and ends
  // with the package.
  MapSplitRules plainRules;
  MapSourceRules mapSourceRules(settings);
  MapSplitRules& rules = settings.command == SplitCommand::mapSource ? mapSourceRules : plainRules;

  if (inputs.empty()) {
    messages.line("Missing input files.");
    return false;
  }
  if (settings.verbose && !settings.outputPath.empty()) messages.message("Output path: %s\n", settings.outputPath.c_str());
  if (!settings.outputPath.empty() && !isDirectory(settings.outputPath)) {
    messages.message("Output path error, path %s.\n", settings.outputPath.c_str());
    return false;
  }

  SplitList list(messages);
  bool ok = true;
  // Names, plans and records are small; should one of them find no memory,
  // the step fails like any other (an unfinished output is dropped).
  try {
    std::vector<InputSplitRecord> records(inputs.size());
    if (settings.writeList) list.open(settings.outputPath, inputs, settings.verbose);
    SplitContext split{settings, context, list, inputs};
    for (size_t i = 0; i < inputs.size() && ok; ++i) {
      split.inputIndex = static_cast<uint32_t>(i);
      ok = splitInput(inputs[i], rules, split, records[i]);
    }
    // The list keeps what was written, also after a failed step.
    ok = list.close() && ok;
    return ok && rules.finishRun(inputs, records, context);
  } catch (const std::bad_alloc&) {
    messages.outOfMemory();
    list.close();
    return false;
  }
}

}  // namespace vuk
