/*
 * Merges the maps and stand-alone files of many inputs into one output image. joinFiles plans the
 * whole file first, then writes the content in passes over the inputs, then the MPS records and
 * last the header. A pass covers a mask of map classes and goes through the inputs in run order,
 * opening a source for its turn and closing it again. writer.writtenClasses links the passes: the
 * closing "other" pass takes the classes that are present but not yet marked there.
 */
#include "writer/join.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "io/format.h"
#include "io/messages.h"
#include "io/output_file.h"
#include "writer/mps_writer.h"
#include "writer/subfile_copy.h"

namespace vuk {

namespace {

// mapClass is a class number, which maskBit turns into the mask a pass works with.
struct Category {
  const char* name;
  uint32_t mapClass;
};

// The table order is the order of the passes. A class without a row, such as classOther, is left
// to writeOtherClasses.
constexpr Category categories[] = {
    {"indexes", classIndex}, {"data MD2", classMd2}, {"data TRF", classTrf}, {"data TYP", classTyp},
    {"data MMR", classMmr},  {"maps NT", classNt},   {"maps MPC", classMpc},
};

// Stand-alone files of these classes are written; ISM, QSI, SID and JCV
// files are counted by the plan but never written.
constexpr uint32_t writtenStandaloneClasses =
    (1u << classTrf) | (1u << classTyp) | (1u << classMmr) | (1u << classMd2) | (1u << classOther);
constexpr uint32_t allKinds = 0xffffffffu;
constexpr uint32_t fullHeaderBase = 4096;
constexpr uint32_t shortHeaderBase = 1024;

// A file that has no part in this pass returns true before its source is opened; false means a
// failure.
bool writeStandalone(ImgFile& file, uint32_t classMask, ImageWriter& writer, const RunOptions& options) {
  const uint32_t classBit = maskBit(file.soloClass);
  if ((classBit & classMask) == 0 || (classBit & writtenStandaloneClasses) == 0) return true;
  if (!file.openSource(standardMessages())) return false;
  const DirectoryName name = standaloneDirectoryName(file);
  if (options.verbose)
    message("data %s,  file %sh,  fat %5xh\n", std::string(name.data(), name.size()).c_str(),
            formatHex9(writer.position).c_str(), writer.directoryPosition);
  bool ok = copyStandaloneFile(file, writer, name);
  // Among stand-alone files, those of classOther whose kind is TRE or GMP get a map record, and
  // just after a successful copy.
  if (ok && file.soloClass == classOther && (file.soloKind == kindTre || file.soloKind == kindGmp))
    ok = appendStandaloneMapRecord(writer, file, options);
  file.closeSource();
  return ok;
}

// Maps go out in mapOrder, not by index, and an index beyond maps is passed over. A container
// without a map of the wanted classes still succeeds.
bool writeContainerMaps(ImgFile& file, uint32_t classMask, ImageWriter& writer, const RunOptions& options,
                        MapSelection selection) {
  if (!file.openSource(standardMessages())) return false;
  if (options.verbose) message("file %s\n", file.path.c_str());
  bool ok = true;
  for (uint32_t index : file.mapOrder) {
    if (index >= file.maps.size() || !mapTakesPart(selection, index)) continue;
    const ImgMap& map = file.maps[index];
    if ((maskBit(map.mapClass) & classMask) == 0) continue;
    if (options.verbose)
      message("map  %8s,  file %sh,  fat %5xh,  sub-files %2u\n", map.nameText().c_str(),
              formatHex9(writer.position).c_str(), writer.directoryPosition, map.subfileCount);
    // The kinds the run leaves out are dropped from classic maps alone; a map of another class
    // keeps its subfiles whole.
    const uint32_t kindMask = map.mapClass == classMpc ? allKinds & ~writer.excludedKinds : allKinds;
    // The map record follows the subfiles and is skipped when their copy fails. A failure leaves
    // the loop instead of returning, so the source is still closed.
    ok = copyMapSubfiles(file, map, writer, kindMask, options) && appendMapRecord(writer, file, map, options);
    if (!ok) break;
  }
  file.closeSource();
  return ok;
}

bool writeClassesOfAll(std::span<ImgFile> inputs, uint32_t classMask, ImageWriter& writer,
                       const RunOptions& options, MapSelection selection) {
  for (ImgFile& file : inputs)
    if (!writeInputClasses(file, classMask, writer, options, selection)) return false;
  return true;
}

// Whatever class is present and not written yet, in one pass.
bool writeOtherClasses(std::span<ImgFile> inputs, uint32_t presentClasses, ImageWriter& writer,
                       const RunOptions& options, MapSelection selection) {
  // With present classes 1011 and written classes 0011 in binary, the rest is 1000; a class
  // already marked is not written twice.
  const uint32_t rest = presentClasses & ~writer.writtenClasses;
  if (rest == 0) return true;
  message("Writing: %s\n", "other");
  writer.writtenClasses |= rest;
  return writeClassesOfAll(inputs, rest, writer, options, selection);
}

struct NumberedMap {
  uint32_t number;
  size_t fileIndex;
};

}  // namespace

// The selection applies to containers; a stand-alone file is judged by its class alone.
bool writeInputClasses(ImgFile& file, uint32_t classMask, ImageWriter& writer, const RunOptions& options,
                       MapSelection selection) {
  if (file.isStandalone()) return writeStandalone(file, classMask, writer, options);
  return writeContainerMaps(file, classMask, writer, options, selection);
}

bool writeCategoryPasses(std::span<ImgFile> inputs, uint32_t presentClasses, ImageWriter& writer,
                         const RunOptions& options, MapSelection selection) {
  for (const Category& category : categories) {
    message("Writing: %s\n", category.name);
    // The class is marked even if no input has it, which is harmless because writeOtherClasses
    // starts from the classes present.
    writer.writtenClasses |= maskBit(category.mapClass);
    if (!writeClassesOfAll(inputs, maskBit(category.mapClass), writer, options, selection)) return false;
  }
  return writeOtherClasses(inputs, presentClasses, writer, options, selection);
}

// Repeated numbers are reported but do not stop the join. Stand-alone files and maps numbered 0
// are not compared.
void warnRepeatedMapNumbers(std::span<const ImgFile> inputs) {
  std::vector<NumberedMap> numbered;
  try {
    for (size_t f = 0; f < inputs.size(); ++f) {
      const ImgFile& file = inputs[f];
      if (file.isStandalone()) continue;
      for (uint32_t index : file.mapOrder)
        if (index < file.maps.size() && file.maps[index].mapNumber != 0)
          numbered.push_back({file.maps[index].mapNumber, f});
    }
  } catch (const std::bad_alloc&) {
    return;  // the check is skipped
  }
  // Sorting brings equal numbers together, and a stable sort keeps them in run order, so the
  // messages name the earlier input first.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const NumberedMap& a, const NumberedMap& b) { return a.number < b.number; });
  // Comparing neighbours gives one warning less than there are copies: a number in files A, B and
  // C is reported for A with B, then for B with C.
  for (size_t i = 1; i < numbered.size(); ++i) {
    const NumberedMap& first = numbered[i - 1];
    const NumberedMap& second = numbered[i];
    if (first.number != second.number) continue;
    message("\n== Warning: repeated map ID number.\n== Map ID %u (%X)", first.number, first.number);
    message(", file %s", inputs[first.fileIndex].path.c_str());
    if (second.fileIndex != first.fileIndex) message(", file %s", inputs[second.fileIndex].path.c_str());
    message(".\n\n");
    countWarning();
  }
}

bool outputIsNoInput(const std::string& output, std::span<const ImgFile> inputs) {
  struct stat target;
  if (::stat(output.c_str(), &target) != 0) return true;  // not there yet: no input
  for (const ImgFile& file : inputs) {
    struct stat input;
    // Device and inode identify the file itself, so an input reached by another path or a link is
    // recognised too. An input that stat cannot find is passed over.
    if (::stat(file.path.c_str(), &input) == 0 && input.st_dev == target.st_dev && input.st_ino == target.st_ino) {
      message("Output file is one of the input files, file %s.\n", output.c_str());
      return false;
    }
  }
  return true;
}

// The checks and the plan come before the output is created, so a failure in them returns without
// touching the output name.
bool joinFiles(std::vector<ImgFile>& files, const RunOptions& options) {
  if (files.empty()) {
    line("Input files missing.");
    return false;
  }
  if (!outputIsNoInput(options.outputName, files)) return false;
  warnRepeatedMapNumbers(files);

  const std::string mapsetName = options.mapsetNameGiven ? options.mapsetName : defaultMapsetName;
  PlanSettings settings;
  settings.headerBase = options.shortHeader ? shortHeaderBase : fullHeaderBase;
  settings.excludedKinds = (options.noDem ? maskBit(kindDem) : 0) | (options.noRouting ? maskBit(kindNod) : 0);
  settings.convertToNt = options.convertToNt;
  // Cut to the longest name an MPS record takes, so the plan does not reserve room for more.
  settings.mapsetNameLength = static_cast<uint32_t>(std::min(mapsetName.size(), maxMpsNameLength));
  settings.shortHeader = options.shortHeader;
  settings.blockSizeKb = options.blockSizeKb;
  settings.verbose = options.verbose;
  ImageLayout layout;
  if (!planImage(layout, files, settings)) return false;

  ImageWriter writer;
  if (!writer.prepare(layout)) return false;
  if (!createOutputFile(writer.stream, options.outputName, true)) {
    writer.release();
    return false;
  }
  writer.fileName = options.outputName;
  writer.mapsetName = mapsetName;
  writer.versionMask = options.versionMask;
  writer.versionMajor = options.versionMajor;
  writer.versionMinor = options.versionMinor;
  writer.mapSourceFlag = options.mapSourceFlag;
  writer.productCode = options.productCode;

  bool ok = writer.beginImage();
  if (ok && options.noMpsSubfile) {
    // Without an MPS subfile everything goes input by input, in run order.
    ok = writeOtherClasses(files, layout.presentClasses, writer, options, nullptr);
  } else if (ok) {
    ok = writeCategoryPasses(files, layout.presentClasses, writer, options);
  }
  ok = ok && writeJoinMps(writer, files, options);
  if (ok) {
    line("Writing: header");
    // Reached only when the content and the MPS step succeeded. The stream is closed and the
    // writer released after a failure as well.
    ok = writer.finishImage();
  }
  writer.stream.close();
  writer.release();
  return ok;
}

}  // namespace vuk
