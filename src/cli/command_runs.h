// What each command does with the loaded inputs, given its settings: the
// run functions of the command table.
#pragma once

#include <cstddef>
#include <vector>

#include "cli/driver.h"
#include "cli/run_options.h"
#include "img/img_file.h"
#include "io/run_context.h"
#include "join/join.h"
#include "modify/modify_settings.h"
#include "split/split.h"
#include "bundle/bundle.h"

namespace vuk {

// What a command runs on, once every input is loaded.
struct CommandInputs {
  std::vector<ImgFile>& files;
  // Commands that edit their inputs: for each input the index of the first
  // input that names the same file.
  const std::vector<size_t>& firstOf;
  const RunOptions& options;
  const RunContext& context;
};

// Runs a command; returns the exit code, exitDone when the run goes on to
// its end.
using CommandRun = int (*)(const CommandInputs& inputs);

// A command's run made of its settings builder and the function that runs
// it with those settings.
template <auto settingsOf, auto run>
int runWith(const CommandInputs& inputs) {
  return run(inputs, settingsOf(inputs.options));
}

// -j: "Output file name missing." without -o.
int runJoin(const CommandInputs& inputs, const JoinSettings& settings);

// -w: "No changes for option -w." when no edit was asked for; each file
// named more than once is edited once.
int runWrite(const CommandInputs& inputs, const ModifySettings& settings);

// The split commands, each with its step for one input.
template <SplitStep step>
int runSplit(const CommandInputs& inputs, const SplitSettings& settings) {
  return splitFiles(inputs.files, settings, step, inputs.context) ? exitDone : exitCommandFailed;
}

// -B: the map bundles.
inline int runBundle(const CommandInputs& inputs, const SplitSettings& settings) {
  return writeBundles(inputs.files, settings, inputs.context) ? exitDone : exitCommandFailed;
}

}  // namespace vuk
