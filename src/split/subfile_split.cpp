/*
 * Takes one container apart by copying its subfiles, one after another, into files of their own.
 * The container is opened once and that source serves every subfile. Each copy goes into an output
 * that is committed only after all its bytes have been read and appended.
 */
#include "split/subfile_split.h"

#include "img/bundle_input.h"
#include "img/block_io.h"
#include "io/output_file.h"
#include "split/new_file.h"
#include "split/output_names.h"
#include "split/plain_copy.h"

namespace vuk {

namespace {

// Writes one subfile; a file that exists or cannot be made is passed over.
bool writeSubfile(const ImgFile& file, const ByteSource& source, const Subfile& subfile, const SplitContext& context) {
  Messages& messages = context.messages();
  const std::string name = subfileFileName(subfile);
  if (context.settings.verbose)
    messages.message("Write subfile %s, len. %9u\n", name.c_str(), subfile.size);
  else
    messages.message("Write subfile %s\n", name.c_str());
  OutputFile output(context.run.outputs);
  // Returning true although nothing was written keeps the loop in splitInputSubfiles going; false
  // would end the whole input.
  if (reportFailure(messages, output.createIn(context.settings.outputPath, name, false))) return true;
  PlainCopy copy(output);
  const FileError copied = copy.append(subfile.size, [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
    return readFromSubfile(file, source, subfile.firstSlot, static_cast<uint32_t>(offset), buffer, count);
  });
  if (reportFailure(messages, copied)) return false;
  const NewFile made = commitNewFile(output, messages);
  // Only a file that was really written enters the list; one passed over at the commit is left out
  // but still counts as success.
  return made == NewFile::written ? context.list.add(name) : made == NewFile::passedOver;
}

}  // namespace

bool splitInputSubfiles(const ImgFile& file, const SplitContext& context) {
  if (file.isStandalone()) return true;
  InputSource source;
  if (reportFailure(context.messages(), source.open(file))) return false;
  bool ok = true;
  for (const Subfile& subfile : file.subfiles) {
    if (subfile.kind == kindNone) continue;
    if (!(ok = writeSubfile(file, source, subfile, context))) break;
  }
  return ok;
}

}  // namespace vuk
