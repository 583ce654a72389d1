// Writes one whole file of the package into the output folder, replacing a
// file of that name. The content is written at once and the file checked
// when it is closed, so a file that is cut short never passes for written.
#pragma once

#include <cstddef>
#include <string>

#include "io/run_context.h"

namespace vuk {

enum class PackageFileResult {
  written,
  notCreated,   // "Create output file error, file %s.\n" was printed
  writeFailed,  // "Write error, file %s.\n" (or the creation message) was printed
};

// With announce, "Write file %s\n" names the file once it is created.
PackageFileResult writePackageFile(const std::string& folder, const std::string& name, const void* data, size_t size,
                                   const RunContext& context, bool announce = false);

inline PackageFileResult writePackageFile(const std::string& folder, const std::string& name,
                                          const std::string& text, const RunContext& context,
                                          bool announce = false) {
  return writePackageFile(folder, name, text.data(), text.size(), context, announce);
}

}  // namespace vuk
