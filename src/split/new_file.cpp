/*
 * Commits an output and reports any error before telling a name already taken from real failure.
 */
#include "split/new_file.h"

namespace vuk {

NewFile commitNewFile(OutputFile& output, Messages& messages) {
  const FileError error = output.commit();
  if (!reportFailure(messages, error)) return NewFile::written;
  return error.failure() == FileFailure::outputExists ? NewFile::passedOver : NewFile::failed;
}

}  // namespace vuk
