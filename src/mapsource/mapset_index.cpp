/*
 * Turns the numbered maps of the inputs into a sorted entry list and then into the bytes of the
 * MDX file. mdxEntries collects, sorts and warns, buildMdx lays out a 14-byte header and 12-byte
 * records in the order given, and writeMdx joins the two and writes the result. The sorting
 * happens only in mdxEntries, so buildMdx relies on entries that come from there.
 */
#include "mapsource/mapset_index.h"

#include <algorithm>
#include <cstring>

#include "io/bytes.h"
#include "mapsource/package_file.h"

namespace vuk {

namespace {

constexpr uint16_t mdxVersion = 100;
constexpr uint32_t mdxRecordSize = 12;
constexpr uint32_t mdxHeaderSize = 14;

const char* entryText(const MdxEntry& entry) { return entry.file != nullptr ? entry.file->path.c_str() : "preview"; }

}  // namespace

std::vector<MdxEntry> mdxEntries(std::span<const PackagedInput> inputs, const MapsetSummary& summary,
                                 Messages& messages) {
  std::vector<MdxEntry> entries;
  // collectMapsetSummary counts maps by the same conditions as the loop below, so this room
  // suffices for them and the preview.
  entries.reserve(summary.numberedMapCount + 1);
  for (const PackagedInput& input : inputs) {
    const ImgFile& file = *input.file;
    for (const auto& [index, map] : file.mapsInOrder()) {
      const PackagedMap& record = input.of(index);
      if (record.outOfArea || file.tre(map) == nullptr || map.mapNumber == 0) continue;
      entries.push_back({map.mapNumber, record.outputNumber, &file});
    }
  }
  // The preview is added last, so the stable sort puts it after a map with the same number. Its
  // output number stays 0 and its null file makes entryText say "preview".
  entries.push_back({summary.previewMapNumber, 0, nullptr});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const MdxEntry& a, const MdxEntry& b) { return a.mapNumber < b.mapNumber; });

  // Comparing neighbours suffices after the sort. Three maps of one number give two warnings, and
  // the i + 1 form avoids reading past the last entry.
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    const MdxEntry& first = entries[i];
    const MdxEntry& second = entries[i + 1];
    if (first.mapNumber != second.mapNumber) continue;
    messages.countWarning();
    messages.message("\n== Warning: repeated map ID number.\n== Map ID %u (%X)", first.mapNumber, first.mapNumber);
    messages.message(", file %s", entryText(first));
    // Two maps of one file name it once.
    if (second.file != first.file) messages.message(", file %s", entryText(second));
    messages.line(".\n");
  }
  return entries;
}

std::vector<uint8_t> buildMdx(const std::vector<MdxEntry>& entries, const MapsetSummary& summary) {
  // Three entries give 14 + 3 * 12 = 50 bytes. Bytes not written below stay zero.
  std::vector<uint8_t> mdx(mdxHeaderSize + mdxRecordSize * entries.size(), 0);
  uint8_t* p = mdx.data();
  std::memcpy(p, "Midx", 4);
  writeU16(p + 4, mdxVersion);
  writeU32(p + 6, mdxRecordSize);
  writeU32(p + 10, static_cast<uint32_t>(entries.size()));
  p += mdxHeaderSize;
  for (const MdxEntry& entry : entries) {
    writeU32(p, entry.mapNumber);
    // The product ID precedes the family ID, and both are cut to their low 16 bits.
    writeU16(p + 4, static_cast<uint16_t>(summary.productId));
    writeU16(p + 6, static_cast<uint16_t>(summary.familyId));
    writeU32(p + 8, entry.outputNumber);
    p += mdxRecordSize;
  }
  return mdx;
}

bool writeMdx(std::span<const PackagedInput> inputs, const MapsetSummary& summary, const std::string& folder,
              const std::string& filesName, const RunContext& context) {
  Messages& messages = context.messages;
  // The name is used as it stands, while the install batch refers to the index by
  // packageFilesName; the two agree only for a name which that function leaves unchanged.
  const std::string name = filesName + ".mdx";
  messages.message("Write file %s\n", name.c_str());
  // The entries are made before the file is opened, so repeated numbers are reported even when it
  // cannot be created.
  const std::vector<uint8_t> mdx = buildMdx(mdxEntries(inputs, summary, messages), summary);
  return writePackageFile(folder, name, mdx.data(), mdx.size(), context) != PackageFileResult::writeFailed;
}

}  // namespace vuk
