/*
 * Turns the TRE data of each map into a text template and adds an entry for it to a list kept for
 * the whole input. A stand-alone input goes through the same two helpers as a container, with its
 * single subfile in place of the maps. Outputs that cannot be opened count as success, while a
 * failed write or close ends the step.
 */
#include "split/empty_maps.h"

#include "io/format.h"
#include "io/text_output.h"
#include "split/map_source_text.h"
#include "split/output_names.h"

namespace vuk {

namespace {

// Limits only the name kept in the record; the list's file name is made from the full path.
constexpr size_t longestKeptBaseName = 79;

// Opens a text output that replaces an existing file.
bool createText(TextOutput& text, const std::string& name, const SplitContext& context) {
  return !reportFailure(context.messages(), text.create(context.settings.outputPath, name, true));
}

// Writes the template of one map; nothing when it has no level to describe
// or its file cannot be made.
bool writeMapSource(const TreInfo& tre, uint32_t codePage, const std::array<char, 8>& mapName,
                    const SplitContext& context) {
  // The progress line comes before the open, so it is printed even for a template that is then
  // passed over.
  const std::optional<std::string> source = mapSourceText(tre, codePage, mapName);
  if (!source) return true;
  const std::string name = mapSourceFileName(mapName);
  context.messages().message("Writing: %s\n", name.c_str());
  TextOutput text(context.run.outputs);
  if (!createText(text, name, context)) return true;
  return !reportFailure(context.messages(), text.write(*source)) && !reportFailure(context.messages(), text.close());
}

// The list of one input, while it is written.
class BoxList {
 public:
  BoxList(const ImgFile& file, const SplitContext& context)
      : messages_(context.messages()), text_(context.run.outputs) {
    const std::string name = boxListFileName(file.path);
    // With open_ clear, add and close do nothing and report success, so callers need no test of
    // their own and the templates are still written.
    open_ = !name.empty() && createText(text_, name, context);
  }
  bool add(const TreInfo& tre, const std::array<char, 8>& mapName) {
    return !open_ || !reportFailure(messages_, text_.write(boxListEntry(tre, mapName)));
  }
  bool close() { return !open_ || !reportFailure(messages_, text_.close()); }

 private:
  Messages& messages_;
  TextOutput text_;
  bool open_ = false;
};

}  // namespace

bool splitInputEmptyMaps(const ImgFile& file, const SplitContext& context, InputSplitRecord& record) {
  if (file.isStandalone()) {
    // Other stand-alone inputs, and those without TRE data, succeed with no output and leave the
    // record untouched.
    const bool describesMap = file.soloClass == classOther && (file.soloKind == kindTre || file.soloKind == kindGmp) &&
                              file.solo != nullptr && file.solo->tre() != nullptr;
    if (!describesMap) return true;
    const Subfile& solo = *file.solo;
    // Code page 0 is passed here, where a container map passes the one found for it. The template
    // is written first, so its failure leaves no list begun.
    if (!writeMapSource(*solo.tre(), 0, solo.name, context)) return false;
    record.baseName = baseName(file.path).substr(0, longestKeptBaseName);
    BoxList list(file, context);
    return list.add(*solo.tre(), solo.name) && list.close();
  }
  record.baseName = baseName(file.path).substr(0, longestKeptBaseName);
  BoxList list(file, context);
  for (const auto& [index, map] : file.mapsInOrder()) {
    const TreInfo* tre = file.tre(map);
    if (tre == nullptr) continue;
    // The list entry follows the template, so a failed template is not listed, but one passed over
    // is.
    if (!writeMapSource(*tre, file.codePage(map), map.name, context) || !list.add(*tre, map.name)) return false;
  }
  return list.close();
}

}  // namespace vuk
