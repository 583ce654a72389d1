/*
 * Picks the fixed text for a failure and prints it through messages with the path in place of %s.
 * Nothing is returned, so the caller has to pass the failure on itself.
 */
#include "io/message_texts.h"

namespace vuk {

void printFileFailure(Messages& messages, FileFailure failure, const std::string& path) {
  const char* name = path.c_str();
  // There is no default: a value that matches no case prints nothing.
  switch (failure) {
    case FileFailure::open: messages.message("Open error, file %s.\n", name); return;
    case FileFailure::create: messages.message("Create output file error, file %s.\n", name); return;
    case FileFailure::read: messages.message("Read error, file %s.\n", name); return;
    case FileFailure::seek: messages.message("Seek error, file %s.\n", name); return;
    case FileFailure::write: messages.message("Write error, file %s.\n", name); return;
    case FileFailure::readStructure: messages.message("Read structure error, file %s.\n", name); return;
    case FileFailure::writeStructure: messages.message("Write structure error, file %s.\n", name); return;
  }
}

}  // namespace vuk
