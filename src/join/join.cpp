/*
 * Carries out the join: checks the output name, settles which maps take part, then writes one
 * image or hands the work to the join in parts. The settings are translated twice, for the planner
 * that fixes the layout and for the passes that copy the data, and the two must agree or the data
 * would not fit the layout. The MPS subfile follows the category passes because it is made from
 * the records they share, and the header and the commit come last. A failure on the way leaves the
 * output uncommitted.
 */
#include "join/join.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "io/format.h"
#include "io/output_file.h"
#include "join/join_plan.h"
#include "join/parts.h"
#include "nt/gmp_header.h"
#include "nt/nt_map.h"
#include "writer/category_passes.h"
#include "writer/image_layout.h"

namespace vuk {

namespace {

constexpr uint32_t fullHeaderBase = 4096;
constexpr uint32_t shortHeaderBase = 1024;

struct NumberedMap {
  uint32_t number;
  size_t fileIndex;
};

}  // namespace

PlanSettings joinPlanSettings(const JoinSettings& settings) {
  PlanSettings plan;
  plan.headerBase = settings.shortHeader ? shortHeaderBase : fullHeaderBase;
  plan.excludedKinds = (settings.leaveOutDem ? maskBit(kindDem) : 0) | (settings.leaveOutNod ? maskBit(kindNod) : 0);
  // The same set of kinds goes to the copy in passSettings, so that the planned merging and the
  // conversion cover the same subfiles.
  if (settings.convertToNt) plan.merge = {ntPartKinds, gmpHeaderSize};
  plan.mapsetNameLength = static_cast<uint32_t>(mpsName(settings.mapsetName).size());
  // The MPS writer adds 'V' with the mapset name, and 'P' and 'F' with -f.
  if (!settings.withoutMps)
    plan.mpsOwnRecordBytes = static_cast<uint32_t>(
        mapsetRecordSize(plan.mapsetNameLength) +
        (settings.ids.any() ? productPairRecordSize + productRecordSize(plan.mapsetNameLength) : 0));
  plan.withoutMps = settings.withoutMps;
  plan.shortHeader = settings.shortHeader;
  plan.blockSizeKb = settings.blockSizeKb;
  plan.verbose = settings.verbose;
  return plan;
}

namespace {

// The NT conversion of a classic map, as the subfile copy takes it.
// One converter serves every map of the run, keeping its buffers.
MapConversion ntConversion(Messages& messages) {
  // Held by a shared pointer so that copies of the returned function use this one converter. The
  // function also keeps a reference to messages, which therefore must outlive it.
  auto converter = std::make_shared<NtConverter>();
  return [&messages, converter](const ImgFile& file, const ByteSource& source, std::span<const Subfile> subfiles,
                                uint32_t kindMask) -> std::optional<ConvertedSubfile> {
    if (!converter->convert(file, source, subfiles, kindMask, messages)) return std::nullopt;
    return ConvertedSubfile{converter->pieces(), converter->size(), directoryName(converter->name(), {'G', 'M', 'P'})};
  };
}

PassSettings passSettings(const JoinSettings& settings, Messages& messages) {
  PassSettings passes;
  passes.verbose = settings.verbose;
  // Taken from the planner's settings rather than worked out again, so that the kinds left out of
  // the layout and those left out of the copy stay the same.
  passes.excludedKinds = joinPlanSettings(settings).excludedKinds;
  if (settings.convertToNt) {
    passes.copy.convertClassicMaps = ntConversion(messages);
    passes.copy.convertedKinds = ntPartKinds;
  }
  passes.copy.demLeftOut = settings.leaveOutDem;
  passes.copy.nodLeftOut = settings.leaveOutNod;
  passes.records.mapsetName = settings.mapsetName;
  passes.records.ids = settings.ids;
  return passes;
}

// A file system of FAT32 holds no file of 4 GiB or more.
constexpr uint64_t fat32FileLimit = uint64_t{1} << 32;

void warnBeyondFat32(const ImageLayout& layout, const std::string& outputName, Messages& messages) {
  // A size of 4294967295 bytes passes silently, 4294967296 gives the warning. The join goes on
  // either way, since other file systems can hold such a file.
  if (layout.fileBytes < fat32FileLimit) return;
  messages.warning("\n== Warning: output of %s bytes, a card formatted FAT32 holds files below 4 GiB only, "
                   "file %s.\n\n",
                   formatDecimal(layout.fileBytes).c_str(), outputName.c_str());
}

// Prints the warning about maps that carry the same map number, once per
// neighbouring pair in map number order.
void warnRepeatedMapNumbers(std::span<const ImgFile> inputs, Messages& messages) {
  std::vector<NumberedMap> numbered;
  try {
    for (size_t f = 0; f < inputs.size(); ++f) {
      const ImgFile& file = inputs[f];
      if (file.isStandalone()) continue;
      for (const auto& [index, map] : file.mapsInOrder())
        if (map.mapNumber != 0) numbered.push_back({map.mapNumber, f});
    }
  } catch (const std::bad_alloc&) {
    return;  // the check is skipped
  }
  // A stable sort keeps maps of one number in run order, so the file named first is the earlier
  // input.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const NumberedMap& a, const NumberedMap& b) { return a.number < b.number; });
  // Three maps of number 7 give two warnings: one for the first and second, one for the second and
  // third.
  for (size_t i = 1; i < numbered.size(); ++i) {
    const NumberedMap& first = numbered[i - 1];
    const NumberedMap& second = numbered[i];
    if (first.number != second.number) continue;
    messages.message("\n== Warning: repeated map ID number.\n== Map ID %u (%X)", first.number, first.number);
    messages.message(", file %s", inputs[first.fileIndex].path.c_str());
    if (second.fileIndex != first.fileIndex) messages.message(", file %s", inputs[second.fileIndex].path.c_str());
    messages.message(".\n\n");
    // The text went out in pieces through message, so the warning is counted here, once for the
    // pair.
    messages.countWarning();
  }
}

}  // namespace

bool joinFiles(std::span<const ImgFile> inputs, const JoinSettings& settings, const RunContext& context) {
  Messages& messages = context.messages;
  const bool inParts = settings.partLimitMib != 0;
  // Refused before anything is planned; the output checks it again. The
  // names of parts are checked once their number is known.
  if (!inParts && context.outputs != nullptr && reportFailure(messages, context.outputs->check(settings.outputName)))
    return false;
  warnRepeatedMapNumbers(inputs, messages);
  // Must live until the image is written: writeJoinImage gets a view of maps.inputs, not a copy.
  JoinMaps maps;
  if (!planJoinMaps(inputs, maps, messages)) return false;
  if (inParts) return joinInParts(inputs, maps, settings, context);
  return writeJoinImage(inputs, settings, context, maps.inputs, nullptr);
}

bool writeJoinImage(std::span<const ImgFile> inputs, const JoinSettings& settings, const RunContext& context,
                    std::span<const InputMaps> inputMaps, const std::vector<uint32_t>* families) {
  Messages& messages = context.messages;
  ImageLayout layout;
  PlanSettings plan = joinPlanSettings(settings);
  // The layout and the passes below get the same choice of maps; a map known to one and not to the
  // other would upset the planned sizes.
  plan.inputMaps = inputMaps;
  if (!planImage(layout, inputs, plan, messages)) return false;
  warnBeyondFat32(layout, settings.outputName, messages);

  OutputFile output(context.outputs);
  if (reportFailure(messages, output.create(settings.outputName, true))) return false;
  std::unique_ptr<ImageWriter> writer;
  if (reportFailure(messages, ImageWriter::begin(layout, settings.header, output, context, writer))) return false;

  MpsRecords records;
  PassSettings passes = passSettings(settings, messages);
  passes.inputMaps = inputMaps;
  CategoryPasses categories(*writer, records, passes, messages);
  // Without an MPS subfile everything goes input by input, in run order.
  bool ok = settings.withoutMps ? categories.writeRemainingClasses(inputs, layout.presentClasses)
                                : categories.writeCategories(inputs, layout.presentClasses);

  JoinMpsSettings mps;
  mps.mapsetName = settings.mapsetName;
  mps.ids = settings.ids;
  mps.withoutSubfile = settings.withoutMps;
  mps.name = settings.mpsName;
  mps.families = families;
  // The passes share records with this call, so they have to be finished first; after a failed
  // pass the call is skipped. It is made even without an MPS subfile, and learns of that through
  // withoutSubfile.
  ok = ok && writeJoinMps(*writer, records, inputs, mps, messages);
  if (!ok) return false;  // the output that is not committed goes with the object
  messages.line("Writing: header");
  if (reportFailure(messages, writer->finish())) return false;
  return !reportFailure(messages, output.commit());
}

}  // namespace vuk
