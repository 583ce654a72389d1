// The one rule by which every output file is created.
#pragma once

#include <string>

#include "io/file_handle.h"

namespace vuk {

// The name an output gets inside the output directory: "out" and "out/" both
// give out/a.img; an empty directory leaves the name as it is.
std::string joinOutputPath(const std::string& directory, const std::string& name);

// Creates (or, when allowed, truncates) the file. An existing file that may
// not be overwritten gives "Output file already exist, file %s.\n" and is left
// untouched.
bool createOutputFile(FileHandle& file, const std::string& path, bool overwrite);

// The same inside the output directory.
bool createOutputFileIn(FileHandle& file, const std::string& directory, const std::string& name,
                        bool overwrite);

}  // namespace vuk
