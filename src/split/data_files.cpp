/*
 * Writes map data and stand-alone inputs to the output directory as plain files, with no image
 * around them. A copy creates an OutputFile, lets a PlainCopy pull the bytes through a read
 * callback, and ends with a commit. The return value tells the caller whether the split may go on,
 * while record.written tells whether a file came of it, and finishMapOutput needs both to keep the
 * split list right.
 */
#include "split/data_files.h"

#include "img/bundle_input.h"
#include "img/block_io.h"
#include "io/file_error.h"
#include "io/file_handle.h"
#include "io/format.h"
#include "io/output_file.h"
#include "split/new_file.h"
#include "split/output_names.h"
#include "split/plain_copy.h"

namespace vuk {

bool writeDataFile(const ImgFile& file, const ByteSource& source, const ImgMap& map, const SplitContext& context,
                   MapSplitRecord& record) {
  Messages& messages = context.messages();
  const std::string name = dataFileName(map);
  // The names go into the record before the file is made, so a map that is passed over still has
  // them.
  record.package.outputStem = name;
  record.fileName = name;
  if (context.settings.verbose)
    messages.message("Write data %8s -> %16s, len. %9u\n", map.nameText().c_str(), name.c_str(), map.totalSize);
  else
    messages.message("Write data %8s -> %16s\n", map.nameText().c_str(), name.c_str());

  OutputFile output(context.run.outputs);
  if (reportFailure(messages, output.createIn(context.settings.outputPath, name, false))) return true;  // passed over
  PlainCopy copy(output);
  for (const Subfile& subfile : file.subfilesOf(map)) {
    // The offset counts within the current subfile, not within the output, because readFromSubfile
    // starts from that subfile's firstSlot.
    const FileError copied = copy.append(subfile.size, [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
      return readFromSubfile(file, source, subfile.firstSlot, static_cast<uint32_t>(offset), buffer, count);
    });
    if (reportFailure(messages, copied)) return false;
  }
  const NewFile made = commitNewFile(output, messages);
  // One result answers two questions: an outcome that is neither written nor failed lets the split
  // go on but keeps the name out of the list.
  record.written = made == NewFile::written;
  return made != NewFile::failed;
}

bool copyStandaloneInput(const ImgFile& file, const MapSplitRules& rules, const SplitContext& context,
                         InputSplitRecord& record) {
  Messages& messages = context.messages();
  const std::string base = baseName(file.path);
  // The package registers the file by the whole name it has in the folder.
  record.baseName = base;
  const std::string& directory = context.settings.outputPath;
  if (fileExists(joinOutputPath(directory, base))) {
    rules.noteExistingStandalone(file, messages);
    return true;
  }
  messages.message("Split map, data file %s.\n", file.path.c_str());
  OutputFile output(context.run.outputs);
  if (reportFailure(messages, output.createIn(directory, base, true))) return false;
  if (context.settings.verbose)
    messages.message("Write data %s, len. %9llu\n", base.c_str(), static_cast<unsigned long long>(file.fileSize));
  else
    messages.message("Write data %s\n", base.c_str());
  FileSource source;
  if (reportFailure(messages, source.open(file.path))) return false;
  PlainCopy copy(output);
  const FileError copied = copy.append(file.fileSize, [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
    return source.readAt(buffer, offset, count);
  });
  // The commit is reached only after a complete copy, since a reported copy failure ends the
  // expression first.
  return !reportFailure(messages, copied) && !reportFailure(messages, output.commit());
}

bool finishMapOutput(bool succeeded, const ImgMap& map, const MapSplitRecord& record, const SplitContext& context) {
  if (!succeeded) {
    reportFailure(context.messages(), FileError(FileFailure::write, map.nameText()));
    return false;
  }
  // A map that was passed over succeeds here without touching the list; otherwise a failed add
  // fails the map.
  return !record.written || context.list.add(record.fileName);
}

bool splitInputTypOnly(const ImgFile& file, const MapSplitRules& rules, const SplitContext& context,
                       InputSplitRecord& record) {
  // A stand-alone input of another kind counts as success and leaves the record as it was.
  if (file.isStandalone())
    return file.soloKind == kindTyp ? copyStandaloneInput(file, rules, context, record) : true;
  Messages& messages = context.messages();
  messages.message("Split map %s.\n", file.path.c_str());
  // Sized by map index up front, so maps of other classes keep an empty record and the indexes
  // still match file.maps.
  record.maps.assign(file.maps.size(), MapSplitRecord{});
  InputSource source;
  if (reportFailure(messages, source.open(file))) return false;
  bool ok = true;
  for (const auto& [index, map] : file.mapsInOrder()) {
    if (map.mapClass != classTyp) continue;
    MapSplitRecord& mapRecord = record.maps[index];
    // writeDataFile runs as an argument, so mapRecord is filled in before finishMapOutput reads
    // record.written through its reference.
    ok = finishMapOutput(writeDataFile(file, source, map, context, mapRecord), map, mapRecord, context);
    if (!ok) break;
  }
  return ok;
}

}  // namespace vuk
