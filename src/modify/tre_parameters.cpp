/*
 * Patches one short run of TRE header bytes without moving anything in the file. Both paths build
 * the new run from the header bytes held in memory, hand it to an InPlaceEdit and call write; the
 * copy in memory changes only after that write succeeded. A container gathers the runs of its
 * selected maps into one edit, a stand-alone file has a single run. Bytes of the run that no
 * option changes are written back as the model holds them.
 */
#include "modify/tre_parameters.h"

#include <array>
#include <string>
#include <vector>

#include "img/tre_layout.h"
#include "modify/in_place_edit.h"
#include "modify/selection.h"

namespace vuk {

namespace {

// The bytes the edit rewrites: the flags byte at 0x3F up to the third
// parameter at 0x45.
constexpr uint32_t firstByte = tre::flags;
// The third parameter counts in: 0x43 + 3 - 0x3F gives 7 bytes.
constexpr uint32_t byteCount = tre::displayParameters + 3 - tre::flags;
using TreBytes = std::array<uint8_t, byteCount>;

// Takes a header offset, not an index: 0x43 gives element 4. An offset outside 0x3F to 0x45 would
// land outside the array.
uint8_t& at(TreBytes& bytes, uint32_t offset) { return bytes[offset - firstByte]; }

// The new bytes of one TRE header, from the bytes it holds.
TreBytes changedBytes(const TreInfo& tre, const ModifySettings& settings) {
  TreBytes bytes{};
  // Needs a header of at least 70 bytes, so callers ask holdsBytes first.
  std::copy(tre.header.begin() + firstByte, tre.header.begin() + firstByte + byteCount, bytes.begin());
  if (settings.priority) at(bytes, tre::drawPriority) = *settings.priority;
  for (uint32_t i = 0; i < 3; ++i)
    if (settings.treParameters[i]) at(bytes, tre::displayParameters + i) = *settings.treParameters[i];
  // The fourth parameter replaces the whole flags byte, so it comes before the transparency
  // option, which then sets or clears its own bit in the new value.
  if (settings.treParameters[3]) at(bytes, tre::flags) = *settings.treParameters[3];
  if (settings.transparency == Transparency::transparent) at(bytes, tre::flags) |= tre::transparentFlag;
  if (settings.transparency == Transparency::opaque) at(bytes, tre::flags) &= static_cast<uint8_t>(~tre::transparentFlag);
  return bytes;
}

// Shows the bytes as they will be after the edit, including those that no option changed.
void printLine(Messages& messages, const std::string& name, TreBytes& bytes, const ModifySettings& settings) {
  const char transparent = at(bytes, tre::flags) & tre::transparentFlag ? 'T' : 'N';
  if (settings.treParameters[0] || settings.treParameters[1] || settings.treParameters[2] || settings.treParameters[3]) {
    messages.message("  Map %s priority %2u %c, TRE parameters %u %u %u %u\n", name.c_str(), at(bytes, tre::drawPriority),
                     transparent, at(bytes, tre::displayParameters), at(bytes, tre::displayParameters + 1),
                     at(bytes, tre::displayParameters + 2), at(bytes, tre::flags));
  } else {
    messages.message("  Map %s priority %2u %c\n", name.c_str(), at(bytes, tre::drawPriority), transparent);
  }
}

bool holdsBytes(const TreInfo& tre) { return tre.header.size() >= firstByte + byteCount; }

bool editContainer(ImgFile& file, const ModifySettings& settings, const RunContext& context) {
  InPlaceEdit edit(file, context.messages);
  if (!edit.open()) return false;
  struct Change {
    TreInfo* tre;
    TreBytes bytes;
  };
  // Kept aside until the write is done, so that an early return leaves the headers in memory as
  // they were.
  std::vector<Change> changes;
  for (const auto& [index, map] : file.mapsInOrder()) {
    Subfile* treSubfile = file.subfileWith(map, HeaderPart::tre);
    // A map without a TRE, or with a header too short for the run, is passed over and does not
    // fail the edit.
    if (treSubfile == nullptr || !holdsBytes(*treSubfile->tre())) continue;
    Subfile& subfile = *treSubfile;
    if (!mapPassesFilter(file, map, settings.filter)) continue;
    TreBytes bytes = changedBytes(*subfile.tre(), settings);
    if (settings.verbose) printLine(context.messages, map.nameText(), bytes, settings);
    if (!edit.subfileBytes(subfile, subfile.tre()->headerOffset + firstByte, bytes.data(), byteCount)) return false;
    changes.push_back({subfile.tre(), bytes});
  }
  if (!edit.write(ChecksumRule::keep)) return false;
  for (const Change& change : changes) std::copy(change.bytes.begin(), change.bytes.end(), change.tre->header.begin() + firstByte);
  return true;
}

bool editStandalone(ImgFile& file, const ModifySettings& settings, const RunContext& context) {
  // A file of another kind has nothing to change, which counts as success.
  if ((file.soloKind != kindTre && file.soloKind != kindGmp) || !file.solo || !file.solo->tre() ||
      !holdsBytes(*file.solo->tre()))
    return true;
  TreInfo& tre = *file.solo->tre();
  TreBytes bytes = changedBytes(tre, settings);
  if (settings.verbose) printLine(context.messages, file.path, bytes, settings);
  InPlaceEdit edit(file, context.messages);
  if (!edit.open()) return false;
  // Widened to 64 bits before the addition, so the sum cannot wrap.
  edit.fileBytes(static_cast<uint64_t>(tre.headerOffset) + firstByte, bytes.data(), byteCount);
  if (!edit.write(ChecksumRule::none)) return false;
  std::copy(bytes.begin(), bytes.end(), tre.header.begin() + firstByte);
  return true;
}

}  // namespace

bool editTreParameters(ImgFile& file, const ModifySettings& settings, const RunContext& context) {
  return file.isStandalone() ? editStandalone(file, settings, context) : editContainer(file, settings, context);
}

}  // namespace vuk
