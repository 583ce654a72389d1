#include "cli/command_runs.h"

#include <new>

#include "modify/modify.h"

namespace vuk {

namespace {

// A file named more than once is edited once, under its first name: each
// name has its own model of the file, and a second edit through a model the
// first one made stale would undo or damage it.
void dropRepeatedFiles(std::vector<ImgFile>& files, const std::vector<size_t>& firstOf, Messages& out) {
  std::vector<ImgFile> kept;
  kept.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (i < firstOf.size() && firstOf[i] != i) {
      out.warning("== Warning: file %s named more than once, edited once.\n", files[i].path.c_str());
    } else {
      kept.push_back(std::move(files[i]));
    }
  }
  files = std::move(kept);
}

}  // namespace

int runJoin(const CommandInputs& inputs, const JoinSettings& settings) {
  if (settings.outputName.empty()) {
    inputs.context.messages.line("Output file name missing.");
    return exitMissing;
  }
  return joinFiles(inputs.files, settings, inputs.context) ? exitDone : exitCommandFailed;
}

int runWrite(const CommandInputs& inputs, const ModifySettings& settings) {
  Messages& out = inputs.context.messages;
  if (!settings.anyEditGiven()) {
    out.line("No changes for option -w.");
    return exitMissing;
  }
  // One file's failure does not stop the others; any failed edit fails the run.
  std::vector<ImgFile>& files = inputs.files;
  dropRepeatedFiles(files, inputs.firstOf, out);
  ModifyRun run{settings.mapIdValue};
  bool modified = true;
  for (ImgFile& file : files) {
    // A file is the unit of work: memory that runs out ends its edits only.
    try {
      modified &= modifyFile(file, files, settings, run, inputs.context);
    } catch (const std::bad_alloc&) {
      out.outOfMemory();
      modified = false;
    }
  }
  return modified ? exitDone : exitCommandFailed;
}

}  // namespace vuk
