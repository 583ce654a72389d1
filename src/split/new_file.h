// The end of a file the split writes only when no file of its name is
// there (an image, a data file, a subfile, a family image).
#pragma once

#include <cstdint>

#include "io/messages.h"
#include "io/output_file.h"

namespace vuk {

enum class NewFile : uint8_t {
  written,     // it took its name
  passedOver,  // another file took the name first
  failed,
};

// Commits output and prints what went wrong: a file of that name that
// another run made since output was opened passes it over with "Output
// file already exist", as a file there before it would have.
NewFile commitNewFile(OutputFile& output, Messages& messages);

}  // namespace vuk
