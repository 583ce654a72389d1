// What every per-input step of the split driver is given.
#pragma once

#include <cstdint>

#include "io/run_context.h"
#include "split/split_list.h"
#include "split/split_settings.h"

namespace vuk {

struct SplitContext {
  const SplitSettings& settings;
  const RunContext& run;
  SplitList& list;
  uint32_t inputIndex = 0;  // inputs handled before this one

  Messages& messages() const { return run.messages; }
};

}  // namespace vuk
