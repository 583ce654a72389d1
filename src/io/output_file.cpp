#include "io/output_file.h"

#include "io/messages.h"

namespace vuk {

std::string joinOutputPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool createOutputFile(FileHandle& file, const std::string& path, bool overwrite) {
  if (!overwrite && fileExists(path)) {
    message("Output file already exist, file %s.\n", path.c_str());
    return false;
  }
  return file.create(path, standardMessages());
}

bool createOutputFileIn(FileHandle& file, const std::string& directory, const std::string& name,
                        bool overwrite) {
  return createOutputFile(file, joinOutputPath(directory, name), overwrite);
}

}  // namespace vuk
