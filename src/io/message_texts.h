// The fixed messages of failed file operations, each printed with the name
// of the file: the one place their texts are spelt.
#pragma once

#include <cstdint>
#include <string>

#include "io/messages.h"

namespace vuk {

enum class FileFailure : uint8_t {
  open,            // "Open error, file %s.\n"
  create,          // "Create output file error, file %s.\n"
  read,            // "Read error, file %s.\n"
  seek,            // "Seek error, file %s.\n"
  write,           // "Write error, file %s.\n"
  readStructure,   // "Read structure error, file %s.\n": the blocks of a subfile do not hold it
  writeStructure,  // "Write structure error, file %s.\n": the layout of a file cannot hold what is asked
};

// Prints the message of the failure for the file named path.
void printFileFailure(Messages& messages, FileFailure failure, const std::string& path);

}  // namespace vuk
