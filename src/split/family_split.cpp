/*
 * Splits a container into one image per Family ID, using the 'F' records of its MPS. familyList
 * collects and sorts those records, and familyMaps turns an ID into one flag per map index.
 * writeFamilyFile hands the same flags to the planner and to the category passes, so that the
 * planned layout and the written data cover the same maps. splitInputFamilies drives this and
 * keeps flags of its own for the maps used, from which it reports the leftovers.
 */
#include "split/family_split.h"

#include <algorithm>
#include <cstdio>

#include "img/mps_layout.h"
#include "io/bytes.h"
#include "io/output_file.h"
#include "split/new_file.h"
#include "writer/category_passes.h"
#include "writer/image_layout.h"
#include "writer/map_family.h"
#include "writer/mps_writer.h"

namespace vuk {

namespace {

constexpr uint32_t familyHeaderBase = 4096;
// Room for the two 16-bit IDs that familyList reads; a record with nothing behind them gives an
// empty name.
constexpr uint32_t shortestFamilyPayload = 4;

// A map for which mapFamily finds no family matches no ID, so it ends up among the unused maps
// unless it is the MPS.
bool mapOfFamily(const ImgFile& file, const ImgMap& map, uint32_t familyId) {
  const std::optional<uint32_t> family = mapFamily(file, map);
  return family && *family == familyId;
}

PlanSettings familyPlanSettings(const SplitSettings& settings) {
  PlanSettings plan;
  plan.headerBase = familyHeaderBase;
  plan.mapsetNameLength = 0;
  plan.shortHeader = settings.shortHeader;
  plan.verbose = settings.verbose;
  return plan;
}

// Writes the family file of one entry. A file that exists or cannot be made
// is passed over.
bool writeFamilyFile(const ImgFile& file, const FamilyEntry& family, const std::vector<bool>& selection,
                     const SplitContext& context) {
  Messages& messages = context.messages();
  ImageLayout layout;
  // The planner and the passes take a list of inputs; this is a list of one that refers to file
  // without copying it.
  std::span<const ImgFile> input(&file, 1);
  if (!planImage(layout, input, familyPlanSettings(context.settings), messages, &selection)) return false;

  char name[32];
  // Four digits are a minimum: family 7 gives FAM_0007.img and 12345 gives FAM_12345.img. IDs are
  // read as 16 bits, so the longest name has 13 characters and fits the buffer.
  std::snprintf(name, sizeof name, "FAM_%04u.img", family.familyId);
  OutputFile output(context.run.outputs);
  if (reportFailure(messages, output.createIn(context.settings.outputPath, name, false))) return true;  // passed over
  std::unique_ptr<ImageWriter> writer;
  if (reportFailure(messages, ImageWriter::begin(layout, HeaderSettings{}, output, context.run, writer))) return false;

  MpsRecords records;
  PassSettings passes;
  passes.verbose = context.settings.verbose;
  passes.records.mapsetName = family.name;
  CategoryPasses categories(*writer, records, passes, messages);
  // The passes come before the MPS because both work with records, and the header is finished
  // last, just before the commit.
  if (!categories.writeCategories(input, layout.presentClasses, &selection)) return false;
  const MapRecordSettings product{family.name, {family.familyId, family.productId}};
  if (!writeFamilyMps(*writer, records, file, product, context.settings.mpsName, messages))
    return false;
  messages.line("Writing: header");
  return !reportFailure(messages, writer->finish()) && commitNewFile(output, messages) != NewFile::failed;
}

}  // namespace

std::vector<FamilyEntry> familyList(const ImgFile& file) {
  std::vector<FamilyEntry> families;
  for (const MpsRecordRef& ref : file.mpsRecords) {
    if (ref.letter != 'F') continue;
    const std::span<const uint8_t> record = file.recordBytes(ref);
    // Shorter records are skipped, which keeps the fixed-offset ID reads below inside the record.
    if (record.size() < mpsRecordHeaderLength + shortestFamilyPayload) continue;
    FamilyEntry entry;
    entry.productId = readU16(record.data() + mps::productId);
    entry.familyId = readU16(record.data() + mps::familyId);
    // The name ends at a zero byte or at the end of the record, so a missing terminator does no
    // harm.
    for (size_t at = mps::familyName; at < record.size() && record[at] != 0; ++at)
      entry.name += static_cast<char>(record[at]);
    families.push_back(std::move(entry));
  }
  // Family/product pairs 5/2, 3/9, 5/1 become 3/9, 5/1, 5/2. splitInputFamilies relies on equal
  // Family IDs being neighbours, and the stable sort keeps full duplicates in MPS order.
  std::stable_sort(families.begin(), families.end(), [](const FamilyEntry& a, const FamilyEntry& b) {
    return a.familyId != b.familyId ? a.familyId < b.familyId : a.productId < b.productId;
  });
  return families;
}

std::vector<bool> familyMaps(const ImgFile& file, uint32_t familyId) {
  std::vector<bool> selected(file.maps.size(), false);
  for (const auto& [index, map] : file.mapsInOrder()) selected[index] = mapOfFamily(file, map, familyId);
  return selected;
}

bool splitInputFamilies(const ImgFile& file, const SplitContext& context) {
  if (file.isStandalone()) return true;
  Messages& messages = context.messages();
  if (!file.mpsRecords.empty()) messages.message("Split file %s into mapsets.\n", file.path.c_str());
  const std::vector<FamilyEntry> families = familyList(file);
  // Maps without a product record belong to no family: guessing one would
  // make a file that no family of the user's has.
  if (families.empty()) {
    messages.warning("== Warning: no Family ID to split by in file %s, nothing written.\n", file.path.c_str());
    return true;
  }

  std::vector<bool> used(file.maps.size(), false);
  for (size_t i = 0; i < families.size(); ++i) {
    // Each Family ID once, from its entry of the smallest Product ID.
    if (i > 0 && families[i].familyId == families[i - 1].familyId) continue;
    const std::vector<bool> selection = familyMaps(file, families[i].familyId);
    // Maps are marked before the file is written, so those of a family whose file is passed over
    // are not reported as unused. The MPS counts as used whatever its flag says, because a family
    // image gets an MPS of its own.
    for (size_t index = 0; index < file.maps.size(); ++index)
      if (selection[index] || file.maps[index].mapClass == classMps) used[index] = true;
    // A family that is listed but has no maps here gets no file.
    if (std::none_of(selection.begin(), selection.end(), [](bool b) { return b; })) continue;
    if (!writeFamilyFile(file, families[i], selection, context)) return false;
  }

  // Makes the general warning appear once, ahead of the first unused map; leftovers do not fail
  // the step.
  bool warned = false;
  for (const auto& [index, map] : file.mapsInOrder()) {
    if (used[index]) continue;
    if (!warned) messages.warning("== Warning: not all maps were used.\n");
    warned = true;
    messages.message("== Unused map %s %s.\n", map.nameText().c_str(), className(map.mapClass));
  }
  return true;
}

}  // namespace vuk
