/*
 * Creates, writes and commits one package file, and turns a failure at any of these steps into a
 * result for the caller.
 */
#include "mapsource/package_file.h"

#include "io/output_file.h"

namespace vuk {

PackageFileResult writePackageFile(const std::string& folder, const std::string& name, const void* data, size_t size,
                                   const RunContext& context, bool announce) {
  Messages& messages = context.messages;
  OutputFile output(context.outputs);
  if (reportFailure(messages, output.createIn(folder, name, true))) return PackageFileResult::notCreated;
  if (announce) messages.message("Write file %s\n", name.c_str());
  // The commit runs only after a write that did not fail.
  if (reportFailure(messages, output.writeAt(data, 0, size)) || reportFailure(messages, output.commit()))
    return PackageFileResult::writeFailed;
  return PackageFileResult::written;
}

}  // namespace vuk
