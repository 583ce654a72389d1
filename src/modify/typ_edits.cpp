#include "modify/typ_edits.h"

#include <algorithm>
#include <string>
#include <vector>

#include "img/header_dates.h"
#include "io/bytes.h"
#include "io/file_handle.h"
#include "modify/header_edits.h"
#include "modify/in_place_edit.h"
#include "modify/resize.h"
#include "modify/selection.h"

namespace vuk {

namespace {

// TYP header fields.
constexpr uint32_t typCodePageField = 0x15;  // u16
constexpr uint32_t typIdsField = 0x2f;       // u16 Family ID, then u16 Product ID
constexpr uint32_t headerSectorLength = 512;
// Upper limit for the header bytes that the model keeps of a TYP subfile; a shorter file is kept
// whole.
constexpr size_t auxHeaderLimit = 512;

// noSubfile also stands for a container without room for the new data: it is not counted as
// written, yet does not make the whole replacement fail as failed does.
enum class TypWrite { written, failed, noSubfile };

// The whole stand-alone TYP file.
bool readTypFile(const ImgFile& typFile, std::vector<uint8_t>& data, Messages& messages) {
  data.resize(static_cast<size_t>(typFile.fileSize));
  FileHandle handle;
  return !reportFailure(messages, handle.openForReading(typFile.path)) &&
         !reportFailure(messages, handle.readAt(data.data(), 0, data.size()));
}

// The model of a TYP subfile after new bytes went into it.
void keepTypHeader(ImgFile& file, Subfile& subfile, const std::vector<uint8_t>& data) {
  if (!subfile.aux()) return;
  AuxInfo& aux = *subfile.aux();
  aux.header.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), auxHeaderLimit)));
  // The product ID takes the bytes 0x31 and 0x32, so at least 51 bytes are needed; with fewer, the
  // old values stay.
  if (aux.header.size() > typIdsField + 3) {
    aux.codePage = readU16(aux.header.data() + typCodePageField);
    aux.familyId = readU16(aux.header.data() + typIdsField);
    aux.productId = readU16(aux.header.data() + typIdsField + 2);
  }
  // The map takes over the name only if this subfile is the first one of its map, which the
  // address comparison tests.
  if (ImgMap* map = file.mapOf(subfile); map != nullptr && file.subfilesOf(*map).data() == &subfile)
    map->name = subfile.name;
}

TypWrite writeTypIntoContainer(ImgFile& container, const ImgFile& typFile, const std::vector<uint8_t>& data,
                               const RunContext& context) {
  Messages& messages = context.messages;
  auto target = std::find_if(container.subfiles.begin(), container.subfiles.end(), [&](const Subfile& subfile) {
    return subfile.kind == kindTyp && subfile.aux() && subfile.aux()->familyId == typFile.soloFamilyId &&
           subfile.aux()->productId == typFile.soloProductId;
  });
  if (target == container.subfiles.end()) return TypWrite::noSubfile;
  Subfile& subfile = *target;

  InPlaceEdit edit(container, messages);
  if (!edit.open()) return TypWrite::failed;
  const uint32_t oldSize = subfile.size;
  // The blocks the new data keeps; those it takes are free by the resize.
  if (!edit.mayWrite(subfile, 0, std::min<uint32_t>(oldSize, static_cast<uint32_t>(data.size())))) return TypWrite::failed;
  ResizeSnapshot snapshot(container, subfile);
  ResizeOutcome resized;
  if (!resizeSubfile(container, subfile, static_cast<uint32_t>(data.size()), nameTypeOf(*typFile.solo), resized)) {
    messages.message("Map %s, no place to write typ file.\n", container.path.c_str());
    return TypWrite::noSubfile;
  }
  std::vector<uint8_t> header(container.headerArea.begin(), container.headerArea.begin() + headerSectorLength);
  stampHeaderDates(header.data(), context.time, false);
  messages.message("Map %s, writing typ file.\n", container.path.c_str());

  bool ok = edit.subfileBytes(subfile, 0, data.data(), static_cast<uint32_t>(data.size()), resized.padToBlockEnd) &&
            edit.directoryEntries(subfile, std::max(oldSize, subfile.size));
  if (ok) {
    edit.fileBytes(0, header.data(), header.size());
    ok = edit.write(ChecksumRule::none);
  }
  if (!ok) return TypWrite::failed;
  snapshot.keep();
  keepHeaderBytes(container, header);
  keepTypHeader(container, subfile, data);
  return TypWrite::written;
}

struct TypValues {
  uint32_t familyId = 0;
  uint32_t productId = 0;
  uint32_t codePage = 0;
};

// An option that was not given falls back to the old value, so the result is complete for both the
// header fields and the message.
TypValues correctedValues(const ModifySettings& settings, const TypValues& old) {
  return TypValues{settings.typFamilyId.value_or(old.familyId), settings.typProductId.value_or(old.productId),
                   settings.typCodePage.value_or(old.codePage)};
}

// The changed header fields of a TYP, as patches through write(offset, bytes, length).
template <typename Write>
bool writeTypFields(const ModifySettings& settings, const TypValues& values, Write write) {
  if (settings.typCodePage) {
    uint8_t bytes[2];
    writeU16(bytes, static_cast<uint16_t>(values.codePage));
    if (!write(typCodePageField, bytes, 2)) return false;
  }
  // Both IDs go out as one 4-byte patch even if only one was given. With old IDs 5 and 1 and a new
  // product ID 7, the patch holds 5 and 7.
  if (settings.typFamilyId || settings.typProductId) {
    uint8_t bytes[4];
    writeU16(bytes, static_cast<uint16_t>(values.familyId));
    writeU16(bytes + 2, static_cast<uint16_t>(values.productId));
    if (!write(typIdsField, bytes, 4)) return false;
  }
  return true;
}

void printCorrection(Messages& messages, const ImgFile& file, const TypValues& values) {
  messages.message("TYP correction: file %s, FID %u, PID %u, CP %u\n", file.path.c_str(), values.familyId,
                   values.productId, values.codePage);
}

bool correctStandalone(ImgFile& file, const ModifySettings& settings, const RunContext& context) {
  if (file.soloKind != kindTyp) return true;
  if (!settings.filter.matches(file.soloFamilyId, file.soloProductId)) return true;
  const TypValues values = correctedValues(settings, {file.soloFamilyId, file.soloProductId, file.soloCodePage});
  InPlaceEdit edit(file, context.messages);
  if (!edit.open()) return false;
  // The callback has no result to pass on and returns true, so writeTypFields cannot fail here;
  // the outcome is decided by edit.write.
  writeTypFields(settings, values, [&](uint32_t offset, const uint8_t* bytes, uint32_t length) {
    edit.fileBytes(offset, bytes, length);
    return true;
  });
  if (!edit.write(ChecksumRule::none)) return false;
  file.soloFamilyId = values.familyId;
  file.soloProductId = values.productId;
  file.soloCodePage = values.codePage;
  // The IDs and code page are held twice, in the file and in its subfile's header model, and both
  // must agree for later edits.
  if (file.solo && file.solo->aux()) {
    file.solo->aux()->familyId = values.familyId;
    file.solo->aux()->productId = values.productId;
    file.solo->aux()->codePage = values.codePage;
  }
  printCorrection(context.messages, file, values);
  return true;
}

bool correctContainer(ImgFile& file, const ModifySettings& settings, const RunContext& context) {
  auto typMaps = [&] {
    std::vector<Subfile*> subfiles;
    for (const auto& [index, map] : file.mapsInOrder())
      if (Subfile* subfile = file.subfileWith(map, HeaderPart::aux); map.mapClass == classTyp && subfile != nullptr)
        subfiles.push_back(subfile);
    return subfiles;
  }();
  if (typMaps.empty()) {
    // Asked for a change it cannot make, the run says so.
    context.messages.message("No TYP subfile, no changes made, file %s.\n", file.path.c_str());
    return true;
  }
  if (!settings.filter.wantsAny()) {
    if (typMaps.size() > 1) {
      context.messages.warning("\n== Warning: multiple TYP subfile in file %s.\n== no changes made.\n\n",
                               file.path.c_str());
      return true;
    }
  }

  InPlaceEdit edit(file, context.messages);
  if (!edit.open()) return false;
  std::vector<std::pair<AuxInfo*, TypValues>> corrected;
  for (Subfile* subfile : typMaps) {
    AuxInfo& aux = *subfile->aux();
    if (!settings.filter.matches(aux.familyId, aux.productId)) continue;
    const TypValues values = correctedValues(settings, {aux.familyId, aux.productId, aux.codePage});
    if (!writeTypFields(settings, values, [&](uint32_t offset, const uint8_t* bytes, uint32_t length) {
          return edit.subfileBytes(*subfile, offset, bytes, length);
        }))
      return false;
    corrected.emplace_back(&aux, values);
  }
  if (!edit.write(ChecksumRule::keep)) return false;
  for (auto& [aux, values] : corrected) {
    aux->familyId = values.familyId;
    aux->productId = values.productId;
    aux->codePage = values.codePage;
    printCorrection(context.messages, file, values);
  }
  return true;
}

}  // namespace

bool replaceTyp(ImgFile& typFile, std::span<ImgFile> files, const ModifySettings& settings,
                const RunContext& context) {
  if (typFile.soloKind != kindTyp || !typFile.solo) return true;
  if (!settings.filter.matches(typFile.soloFamilyId, typFile.soloProductId)) return true;
  // Selects containers by the IDs of the TYP file itself; the user's filter has already been
  // applied to that file above.
  const IdFilter own{typFile.soloFamilyId, typFile.soloProductId};
  std::vector<uint8_t> data;
  bool ok = true;
  uint32_t written = 0;
  for (ImgFile& container : files) {
    if (container.isStandalone() || selectFile(container, own) == 0) continue;
    // Read at the first container that matches and reused for the rest; without the data no
    // further container can be served, so the loop ends.
    if (data.empty() && !readTypFile(typFile, data, context.messages)) {
      ok = false;
      break;
    }
    switch (writeTypIntoContainer(container, typFile, data, context)) {
      case TypWrite::written: ++written; break;
      // This break leaves the switch only: after a failure the remaining containers are still
      // tried, and the result stays false.
      case TypWrite::failed: ok = false; break;
      case TypWrite::noSubfile: break;
    }
  }
  // Having no match is a warning and not an error, so ok may still be true here.
  if (written == 0) context.messages.warning("\n== Warning: typ file was not replaced.\n\n");
  return ok;
}

bool correctTyp(ImgFile& file, const ModifySettings& settings, const RunContext& context) {
  if (!settings.typFixGiven()) return true;
  return file.isStandalone() ? correctStandalone(file, settings, context) : correctContainer(file, settings, context);
}

}  // namespace vuk
