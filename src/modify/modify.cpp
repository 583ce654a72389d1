/*
 * Chooses the edits for one input file and runs them in a fixed order. modifyFile asks selectFile
 * for a mask of what the filter matched, then sends a stand-alone file to editStandalone and a
 * container to editContainer, to the TYP correction, or to both. The edits share the one ImgFile,
 * so a later edit meets the model as the earlier ones left it.
 */
#include "modify/modify.h"

#include "modify/header_edits.h"
#include "modify/label_case.h"
#include "modify/map_id_change.h"
#include "modify/mps_edit.h"
#include "modify/selection.h"
#include "modify/tre_parameters.h"
#include "modify/typ_edits.h"

namespace vuk {

namespace {

// The edits of a container, when its maps or MPS records were selected.
bool editContainer(ImgFile& file, const ModifySettings& settings, ModifyRun& run, const RunContext& context) {
  // The &= operator does not short-circuit, so an edit still runs after an earlier one has failed,
  // and one failure is enough to make the result false.
  bool ok = true;
  if (settings.refreshHeaderDate || settings.versionGiven()) ok &= editHeader(file, settings, context);
  if (settings.mpsChangeGiven()) ok &= editMps(file, settings, context);
  if (settings.treChangeGiven()) ok &= editTreParameters(file, settings, context);
  if (settings.mapIdMode != MapIdMode::none) ok &= changeMapIds(file, settings, run, context);
  if (settings.labelCase != LabelCase::unchanged) ok &= changeLabelCase(file, settings, context);
  return ok;
}

// The edits of a stand-alone file.
bool editStandalone(ImgFile& file, std::span<ImgFile> files, const ModifySettings& settings, const RunContext& context) {
  // A TYP replacement comes before the correction. Map IDs are changed here without the ModifyRun,
  // so a stand-alone file does not advance nextMapId.
  bool ok = true;
  if (settings.replaceTyp) ok &= replaceTyp(file, files, settings, context);
  if (settings.typFixGiven()) ok &= correctTyp(file, settings, context);
  if (settings.treChangeGiven()) ok &= editTreParameters(file, settings, context);
  if (settings.mapIdMode != MapIdMode::none) ok &= changeStandaloneMapIds(file, settings, context);
  return ok;
}

}  // namespace

bool modifyFile(ImgFile& file, std::span<ImgFile> files, const ModifySettings& settings, ModifyRun& run,
                const RunContext& context) {
  const uint32_t mask = selectFile(file, settings.filter);
  if (mask == 0) {
    // A file the filter rules out counts as success.
    context.messages.message("Write, FID mismatch, map skiped %s.\n", file.path.c_str());
    return true;
  }
  if (settings.verbose)
    context.messages.message(file.isStandalone() ? "Write: data file %s.\n" : "Write: map file %s.\n",
                             file.path.c_str());

  if (file.isStandalone()) return (mask & matchAux) == 0 || editStandalone(file, files, settings, context);

  bool ok = true;
  // The two tests are independent: a mask holding only matchAux skips the container edits and can
  // still get its TYP corrected.
  if (mask & ~uint32_t{matchAux}) ok &= editContainer(file, settings, run, context);
  if ((mask & matchAux) && settings.typFixGiven()) ok &= correctTyp(file, settings, context);
  return ok;
}

}  // namespace vuk
