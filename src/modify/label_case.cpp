#include "modify/label_case.h"

#include <vector>

#include "img/block_io.h"
#include "img/lbl_layout.h"
#include "io/bytes.h"
#include "modify/in_place_edit.h"
#include "modify/selection.h"

namespace vuk {

void convertCase(LabelCase mode, const CodePage& codePage, uint8_t* bytes, size_t length) {
  bool wordStart = true;
  for (size_t i = 0; i < length; ++i) {
    uint8_t& c = bytes[i];
    switch (mode) {
      case LabelCase::upper: c = codePage.toUpper(c); break;
      case LabelCase::lower: c = codePage.toLower(c); break;
      case LabelCase::wordStart:
        if (!codePage.isAlnum(c)) {
          wordStart = true;
        } else {
          c = wordStart ? codePage.toUpper(c) : codePage.toLower(c);
          wordStart = false;
        }
        break;
      case LabelCase::unchanged: break;
    }
  }
}

bool changeLabelCase(ImgFile& file, const ModifySettings& settings, const RunContext& context) {
  if (file.isStandalone() || settings.labelCase == LabelCase::unchanged) return true;
  Messages& messages = context.messages;
  InPlaceEdit edit(file, messages);
  if (!edit.open()) return false;

  for (const auto& [index, map] : file.mapsInOrder()) {
    const Subfile* lblSubfile = file.subfileWith(map, HeaderPart::lbl);
    if (file.tre(map) == nullptr || lblSubfile == nullptr) continue;
    if (!mapPassesFilter(file, map, settings.filter)) continue;
    const Subfile& subfile = *lblSubfile;
    const LblInfo& lbl = *subfile.lbl();
    const std::string name = map.nameText();
    if (lbl.header.size() <= lbl::labelFormat || lbl.header[lbl::labelFormat] != lbl::labelFormat8Bit) {
      messages.message("  Map %s label format not supported.\n", name.c_str());
      continue;
    }
    const uint32_t offset = readU32(lbl.header.data() + lbl::labelOffset);
    const uint32_t size = readU32(lbl.header.data() + lbl::labelSize);
    if (offset >= subfile.size || static_cast<uint64_t>(offset) + size > subfile.size) {
      messages.message("  Map %s unknown LBL structure.\n", name.c_str());
      continue;
    }
    const std::optional<CodePage> codePage = CodePage::select(lbl.codePage);
    if (!codePage) {
      messages.message("  Map %s codepage not supported.\n", name.c_str());
      continue;
    }

    std::vector<uint8_t> labels(size);
    const ByteSource* source = edit.openForReading();
    if (source == nullptr ||
        reportFailure(messages, readFromSubfile(file, *source, subfile.firstSlot, offset, labels.data(), size)))
      return false;
    convertCase(settings.labelCase, *codePage, labels.data(), labels.size());
    if (settings.verbose) messages.message("  Map %s labels modified.\n", name.c_str());
    if (!edit.subfileBytes(subfile, offset, labels.data(), size)) return false;
  }
  return edit.write(ChecksumRule::keep);
}

}  // namespace vuk
