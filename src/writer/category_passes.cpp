/*
 * Fills a new image by going over the inputs once per category, so that data of one class from all
 * inputs lies together. Each pass hands every input either to the stand-alone or to the container
 * path, which copies the bytes through the shared image writer and then adds a map record where
 * one is due. A mask of classes already handled carries over from pass to pass and decides what is
 * left for the closing "other" pass. Opened inputs are also kept between passes, and the first
 * failure ends the run.
 */
#include "writer/category_passes.h"

#include <new>
#include <string>

#include "io/format.h"

namespace vuk {

namespace {

struct Category {
  const char* name;
  // A class number, not a mask: maskBit turns it into the bit that the passes compare.
  uint32_t mapClass;
};

// The order here is the order of the passes, and so of the data in the image.
constexpr Category categories[] = {
    {"indexes", classIndex}, {"data MD2", classMd2}, {"data TRF", classTrf}, {"data TYP", classTyp},
    {"data MMR", classMmr},  {"maps NT", classNt},   {"maps MPC", classMpc},
};

// Stand-alone files of these classes are written; ISM, QSI, SID and JCV
// files are counted by the plan but never written, with a warning.
constexpr uint32_t writtenStandaloneClasses =
    maskBit(classTrf) | maskBit(classTyp) | maskBit(classMmr) | maskBit(classMd2) | maskBit(classOther);
constexpr uint32_t allKinds = 0xffffffffu;
// Inputs kept open between passes, at most: far below the handles a
// process may hold.
constexpr size_t mostInputsKeptOpen = 256;

}  // namespace

const ByteSource* CategoryPasses::openInput(const ImgFile& file, std::unique_ptr<InputSource>& once) {
  // Inputs are recognised by address, so the ImgFile objects must stay in place between passes; a
  // copy would be opened again.
  for (const OpenInput& input : opened_)
    if (input.file == &file) return input.source.get();
  auto source = std::make_unique<InputSource>();
  if (reportFailure(messages_, source->open(file))) return nullptr;
  // Keeping an input open only saves reopening it. When memory for the list runs out, source has
  // not been moved yet and serves this pass through once, as it does for input 257 when 256 are
  // already kept.
  try {
    if (opened_.size() < mostInputsKeptOpen) {
      // The room first: a push that fails would take the source with it.
      opened_.reserve(opened_.size() + 1);
      opened_.push_back({&file, std::move(source)});
      return opened_.back().source.get();
    }
  } catch (const std::bad_alloc&) {
  }
  once = std::move(source);
  return once.get();
}

bool CategoryPasses::writeCategories(std::span<const ImgFile> inputs, uint32_t presentClasses, MapSelection selection) {
  for (const Category& category : categories) {
    // Printed even when no input holds the category, since presentClasses is looked at only for
    // "other".
    messages_.message("Writing: %s\n", category.name);
    writtenClasses_ |= maskBit(category.mapClass);
    if (!writeClassesOfAll(inputs, maskBit(category.mapClass), selection)) return false;
  }
  return writeRemainingClasses(inputs, presentClasses, selection);
}

bool CategoryPasses::writeRemainingClasses(std::span<const ImgFile> inputs, uint32_t presentClasses,
                                           MapSelection selection) {
  // With the seven categories done, this leaves classes such as classOther; a second call finds
  // nothing left, because the classes are marked below.
  const uint32_t rest = presentClasses & ~writtenClasses_;
  if (rest == 0) return true;
  messages_.message("Writing: %s\n", "other");
  writtenClasses_ |= rest;
  return writeClassesOfAll(inputs, rest, selection);
}

// Leaves writtenClasses_ alone: after a direct call, writeRemainingClasses would write the same
// classes again if they are present and not marked.
bool CategoryPasses::writeInputClasses(const ImgFile& file, uint32_t classMask, MapSelection selection,
                                       uint32_t position, const InputMaps* inputMaps) {
  if (file.isStandalone())
    return !standaloneTakesPart(inputMaps != nullptr ? &inputMaps->takesPart : selection) ||
           writeStandalone(file, classMask, position);
  return writeContainerMaps(file, classMask, inputMaps != nullptr ? &inputMaps->takesPart : selection, inputMaps);
}

bool CategoryPasses::writeClassesOfAll(std::span<const ImgFile> inputs, uint32_t classMask, MapSelection selection) {
  const std::span<const InputMaps> inputMaps = settings_.inputMaps;
  // An input without an entry in inputMaps falls back to the common selection, and its maps keep
  // their names.
  for (size_t i = 0; i < inputs.size(); ++i)
    if (!writeInputClasses(inputs[i], classMask, selection, static_cast<uint32_t>(i + 1),
                           i < inputMaps.size() ? &inputMaps[i] : nullptr))
      return false;
  return true;
}

bool CategoryPasses::writeStandalone(const ImgFile& file, uint32_t classMask, uint32_t position) {
  const uint32_t classBit = maskBit(file.soloClass);
  if ((classBit & classMask) == 0) return true;
  // Tested after the class mask, so the warning comes only in the pass that covers the file's
  // class, and the run goes on.
  if ((classBit & writtenStandaloneClasses) == 0) {
    std::string kind = className(file.soloClass);
    // For a name of blanks only, find_last_not_of gives npos, npos + 1 wraps to 0 and the whole
    // text is erased.
    kind.erase(kind.find_last_not_of(' ') + 1);
    kind.erase(0, kind.find_first_not_of(' '));
    messages_.warning("== Warning: stand-alone %s file not written, file %s.\n", kind.c_str(), file.path.c_str());
    return true;
  }
  std::unique_ptr<InputSource> once;
  const ByteSource* source = openInput(file, once);
  if (source == nullptr) return false;
  const DirectoryName name = standaloneDirectoryName(file, position);
  if (settings_.verbose)
    messages_.message("data %s,  file %sh,  fat %5xh\n", std::string(name.data(), name.size()).c_str(),
                      formatHex9(writer_.position()).c_str(), writer_.directoryPosition());
  bool ok = copyStandaloneFile(file, *source, writer_, name, messages_);
  // The record follows only a successful copy.
  if (ok && file.soloClass == classOther && (file.soloKind == kindTre || file.soloKind == kindGmp))
    ok = appendStandaloneMapRecord(records_, file, settings_.records);
  return ok;
}

bool CategoryPasses::writeContainerMaps(const ImgFile& file, uint32_t classMask, MapSelection selection,
                                        const InputMaps* inputMaps) {
  std::unique_ptr<InputSource> once;
  // Opened before any map is checked, so an unreadable input fails the pass even if it holds
  // nothing of these classes.
  const ByteSource* source = openInput(file, once);
  if (source == nullptr) return false;
  if (settings_.verbose) messages_.message("file %s\n", file.path.c_str());
  bool ok = true;
  for (const auto& [index, map] : file.mapsInOrder()) {
    if (!mapTakesPart(selection, index)) continue;
    if ((maskBit(map.mapClass) & classMask) == 0) continue;
    ok = writeMap(file, *source, map, inputMaps != nullptr ? inputMaps->renaming(index) : nullptr);
    if (!ok) break;
  }
  return ok;
}

bool CategoryPasses::writeMap(const ImgFile& file, const ByteSource& source, const ImgMap& map,
                              const MapRenaming* renaming) {
  const std::string name =
      renaming != nullptr && renaming->name ? printable(std::string(renaming->name->data(), 8)) : map.nameText();
  if (settings_.verbose)
    messages_.message("map  %8s,  file %sh,  fat %5xh,  sub-files %2u\n", name.c_str(),
                      formatHex9(writer_.position()).c_str(), writer_.directoryPosition(), map.subfileCount);
  // Exclusions apply to classMpc maps alone; with excludedKinds 0x6 the mask becomes 0xfffffff9,
  // while maps of other classes keep all kinds.
  const uint32_t kindMask = map.mapClass == classMpc ? allKinds & ~settings_.excludedKinds : allKinds;
  if (renaming == nullptr)
    return copyMapSubfiles({file, source, map, kindMask}, writer_, settings_.copy, messages_) &&
           appendMapRecord(records_, file, map, settings_.records);
  // The map's bytes as they are to be, its subfiles under their new name.
  const PatchedSource patched(source, renaming->patches, file.scrambleByte());
  // A copy of the settings, because the new name must not carry over to the next map. A renaming
  // without a name still applies its patches and number.
  CopySettings copy = settings_.copy;
  if (renaming->name) copy.rename = renaming->name;
  return copyMapSubfiles({file, patched, map, kindMask}, writer_, copy, messages_) &&
         appendMapRecord(records_, file, map, settings_.records, renaming->number);
}

}  // namespace vuk
