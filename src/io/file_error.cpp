/*
 * Turns a FileError into printed text. reportFailure passes over success in silence, sends
 * outOfMemory to its own Messages call, and formats the other failures with the text from textOf
 * and the path, then adds the system's reason if there is one.
 */
#include "io/file_error.h"

namespace vuk {

namespace {

const char* textOf(FileFailure failure) {
  switch (failure) {
    case FileFailure::none:
      break;
    case FileFailure::open:
      return "Open error, file %s.\n";
    case FileFailure::create:
      return "Create output file error, file %s.\n";
    case FileFailure::read:
      return "Read error, file %s.\n";
    case FileFailure::seek:
      return "Seek error, file %s.\n";
    case FileFailure::write:
      return "Write error, file %s.\n";
    case FileFailure::readStructure:
      return "Read structure error, file %s.\n";
    case FileFailure::writeStructure:
      return "Write structure error, file %s.\n";
    case FileFailure::outputExists:
      return "Output file already exist, file %s.\n";
    case FileFailure::outputIsInput:
      return "Output file is one of the input files, file %s.\n";
    case FileFailure::wrongData:
      return "Read, wrong data in file %s.\n";
    case FileFailure::tooLarge:
      return "Total file length too big.\n";
    case FileFailure::outOfMemory:
      break;
  }
  // Left for none and outOfMemory, which reportFailure deals with before it asks for a text. A new
  // failure needs its own case, or message would get a null format.
  return nullptr;
}

}  // namespace

bool reportFailure(Messages& messages, const FileError& error) {
  if (!error.failed()) return false;
  if (error.failure() == FileFailure::outOfMemory) {
    messages.outOfMemory();
    return true;
  }
  const char* text = textOf(error.failure());
  // The tooLarge text has no %s; formatting ignores the surplus argument.
  messages.message(text, error.path().c_str());
  if (error.reason() != 0) messages.systemReason(error.path(), error.reason());
  return true;
}

}  // namespace vuk
