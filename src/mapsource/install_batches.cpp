/*
 * Composes the two batch texts as strings and hands them to writePackageFile. The install batch
 * makes sure the preview image exists, compiling it if needed, then selects the registry key and
 * adds the values; the uninstall batch selects the same key and deletes the product's branch. Both
 * take the branch from the summary's IDs and hasNtMaps, so they must be built from the same
 * summary. Names pass through batchText or packageFilesName before they reach a line, and a
 * doubled percent sign in a format string yields the single one that cmd reads.
 */
#include "mapsource/install_batches.h"

#include <cstdio>

#include "io/format.h"
#include "mapsource/package_file.h"

namespace vuk {

namespace {

bool isBatchSpecial(uint8_t c) {
  switch (c) {
    case '%':
    case '"':
    case '&':
    case '|':
    case '<':
    case '>':
    case '^':
    case 0x7f:
      return true;
    default:
      // Bytes from 0x80 up pass unchanged, so accented letters of a code page or of UTF-8 survive.
      return c < 0x20;
  }
}

// The opening lines both batches share, up to the empty line after "pause".
void appendBanner(std::string& out, const MapsetSummary& summary, const char* purpose) {
  out += "echo off\n";
  out += "echo -\n";
  out += "echo -\n";
  appendFormat(out, "echo -  %s\n", purpose);
  out += "echo -\n";
  appendFormat(out, "echo -  %s:  \"%s\"\n", "Map", batchText(summary.packageName).c_str());
  appendFormat(out, "echo -  %s:  %u\n", "FID", summary.familyId);
  appendFormat(out, "echo -  %s:  %u\n", "PID", summary.productId);
  out += "echo -\n";
  appendFormat(out, "echo -  %s\n", "Press Enter to continue or Ctrl-C to abort.");
  out += "echo -\n";
  out += "pause\n";
  out += "\n";
}

// The registry key under which MapSource looks, by Windows architecture.
void appendKeySelection(std::string& out) {
  // The 64-bit key is set first and kept when the architecture is AMD64; otherwise the second set
  // replaces it. The reg lines refer to %KEY%, so this block must come before them.
  out += "set KEY=HKLM\\SOFTWARE\\Wow6432Node\\Garmin\\MapSource\n";
  out += "if %PROCESSOR_ARCHITECTURE% == AMD64 goto key_ok\n";
  out += "set KEY=HKLM\\SOFTWARE\\Garmin\\MapSource\n";
  out += ":key_ok\n";
  out += "\n";
}

// Registration and removal both ask here, so that the uninstall batch deletes the branch the
// install batch filled.
const char* familyKey(const MapsetSummary& summary) { return summary.hasNtMaps ? "FamiliesNT" : "Families"; }

void appendRegistration(std::string& out, const MapsetSummary& summary, const PackageStyleFiles& styles,
                        const std::string& n) {
  const unsigned p = summary.productId;
  // The name comes from packageFilesName, because some lines below use it outside quotes, where a
  // blank would split it into two arguments.
  const char* name = n.c_str();
  // Without a family ID the product goes directly under Products, with its folder, preview image
  // and TDB only; index, TYP and TRF values belong to a family key.
  if (summary.familyId == 0) {
    // %~dp0 is the folder of the batch and already ends in a backslash. The extra one is needed
    // because a single backslash before the closing quote would escape that quote when reg splits
    // its arguments.
    appendFormat(out, "reg ADD %%KEY%%\\Products\\%u /v Loc /t REG_SZ /d \"%%~dp0\\\" /f\n", p);
    appendFormat(out, "reg ADD %%KEY%%\\Products\\%u /v Bmap /t REG_SZ /d \"%%~dp0%s.img\" /f\n", p, name);
    appendFormat(out, "reg ADD %%KEY%%\\Products\\%u /v Tdb /t REG_SZ /d \"%%~dp0%s.tdb\" /f\n", p, name);
    return;
  }
  const char* k = familyKey(summary);
  const unsigned f = summary.familyId;
  // The ID is stored as two bytes, low byte first: family 1234 is 0x04D2 and is written as D204.
  appendFormat(out, "reg ADD %%KEY%%\\%s\\FAMILY_%u /v ID /t REG_BINARY /d %02X%02X /f\n", k, f, f & 0xff,
               (f >> 8) & 0xff);
  // With a TRF file the index is registered unconditionally and only the MDR value depends on its
  // file being there at install time.
  if (!styles.trf.empty()) {
    appendFormat(out, "reg ADD %%KEY%%\\%s\\FAMILY_%u /v IDX /t REG_SZ /d \"%%~dp0%s.mdx\" /f\n", k, f, name);
    appendFormat(out, "reg ADD %%KEY%%\\%s\\FAMILY_%u /v TRF /t REG_SZ /d \"%%~dp0%s\" /f\n", k, f,
                 batchText(styles.trf).c_str());
    appendFormat(out, "if exist %s_mdr.img reg ADD %%KEY%%\\%s\\FAMILY_%u /v MDR /t REG_SZ /d \"%%~dp0%s_mdr.img\" /f\n",
                 name, k, f, name);
  } else {
    // Without a TRF both index values depend on the _mdr.img file, so they are added together or
    // not at all.
    appendFormat(out, "if exist %s_mdr.img (\n", name);
    appendFormat(out, "\treg ADD %%KEY%%\\%s\\FAMILY_%u /v IDX /t REG_SZ /d \"%%~dp0%s.mdx\" /f\n", k, f, name);
    appendFormat(out, "\treg ADD %%KEY%%\\%s\\FAMILY_%u /v MDR /t REG_SZ /d \"%%~dp0%s_mdr.img\" /f\n", k, f, name);
    out += ")\n";
  }
  // A TYP found among the inputs is named directly; otherwise the batch looks for one with the
  // package's base name when it runs.
  if (!styles.typ.empty())
    appendFormat(out, "reg ADD %%KEY%%\\%s\\FAMILY_%u /v TYP /t REG_SZ /d \"%%~dp0%s\" /f\n", k, f,
                 batchText(styles.typ).c_str());
  else
    appendFormat(out, "if exist %s.typ reg ADD %%KEY%%\\%s\\FAMILY_%u /v TYP /t REG_SZ /d \"%%~dp0%s.typ\" /f\n", name,
                 k, f, name);
  appendFormat(out, "reg ADD %%KEY%%\\%s\\FAMILY_%u\\%u /v Loc /t REG_SZ /d \"%%~dp0\\\" /f\n", k, f, p);
  appendFormat(out, "reg ADD %%KEY%%\\%s\\FAMILY_%u\\%u /v Bmap /t REG_SZ /d \"%%~dp0%s.img\" /f\n", k, f, p, name);
  appendFormat(out, "reg ADD %%KEY%%\\%s\\FAMILY_%u\\%u /v Tdb /t REG_SZ /d \"%%~dp0%s.tdb\" /f\n", k, f, p, name);
}

}  // namespace

std::string batchText(std::string text) {
  for (char& c : text)
    if (isBatchSpecial(static_cast<uint8_t>(c))) c = '_';
  return text;
}

std::string packageFilesName(const std::string& filesName) {
  // The default applies only to an empty name, before any replacement: "my map%1" becomes
  // "my_map_1", while "%" becomes "_" and not "mapset".
  std::string name = batchText(filesName.empty() ? std::string("mapset") : filesName);
  for (char& c : name)
    if (c == ' ' || c == ',' || c == ';' || c == '=' || c == '/' || c == '\\') c = '_';
  return name;
}

PackageStyleFiles findStyleFiles(std::span<const PackagedInput> inputs, const MapsetSummary& summary) {
  PackageStyleFiles found;
  for (const PackagedInput& input : inputs) {
    // The search ends once both are found; until then a later input can still supply the one that
    // is lacking.
    if (!found.typ.empty() && !found.trf.empty()) break;
    const ImgFile& file = *input.file;
    if (file.isStandalone()) {
      if (input.baseName.empty()) continue;
      // The TYP must match the family because the summary's ID is the one it gets registered
      // under; a TRF is taken without comparing IDs. The summary therefore needs its IDs decided
      // before this call.
      if (file.soloClass == classTyp && found.typ.empty() && file.soloFamilyId == summary.familyId)
        found.typ = input.baseName;
      else if (file.soloClass == classTrf && found.trf.empty())
        found.trf = input.baseName;
      continue;
    }
    // In a container the family ID comes from the map's AuxInfo and the name from its output stem;
    // a map lacking either is passed over.
    for (const auto& [index, map] : file.mapsInOrder()) {
      const AuxInfo* aux = file.aux(map);
      const std::string& stem = input.of(index).outputStem;
      if (aux == nullptr || stem.empty()) continue;
      if (map.mapClass == classTyp && found.typ.empty() && aux->familyId == summary.familyId)
        found.typ = stem;
      else if (map.mapClass == classTrf && found.trf.empty())
        found.trf = stem;
    }
  }
  return found;
}

std::string buildInstallBatch(const MapsetSummary& summary, const PackageStyleFiles& styles,
                              const std::string& filesName) {
  const std::string n = packageFilesName(filesName);
  std::string out;
  appendBanner(out, summary, "This batch will install map for Mapsource");
  // An existing preview image skips the compile step. Otherwise the batch runs the compiler on the
  // .mp file and tests again, since only the presence of the image tells whether it worked.
  appendFormat(out, "if exist \"%%~dp0%s.img\" goto :INSTREG\n", n.c_str());
  appendFormat(out, "echo %s\n", "Compiling preview map.");
  appendFormat(out, "%s \"%s.mp\"\n", "cgpsmapper", n.c_str());
  appendFormat(out, "if exist \"%%~dp0%s.img\" goto :INSTREG\n", n.c_str());
  appendFormat(out, "echo %s %s.img, %s.\n", "File missing:", n.c_str(), "aborting install");
  out += "pause\n";
  out += "exit 1\n";
  out += "\n";
  out += ":INSTREG\n";
  appendFormat(out, "echo %s\n", "Adding registry keys.");
  out += "\n";
  appendKeySelection(out);
  appendRegistration(out, summary, styles, n);
  out += "pause\n";
  out += "exit 0\n";
  return out;
}

std::string buildUninstallBatch(const MapsetSummary& summary) {
  std::string out;
  appendBanner(out, summary, "This batch will uninstall map from Mapsource.");
  appendKeySelection(out);
  // The test for a zero family ID mirrors the one in appendRegistration. Deleting the family key
  // also removes everything below it, the product subkey included.
  if (summary.familyId != 0)
    appendFormat(out, "reg DELETE %%KEY%%\\%s\\FAMILY_%u /f\n", familyKey(summary), summary.familyId);
  else
    appendFormat(out, "reg DELETE %%KEY%%\\Products\\%u /f\n", summary.productId);
  out += "pause\n";
  out += "exit 0\n";
  return out;
}

bool writeInstallBatches(std::span<const PackagedInput> inputs, const MapsetSummary& summary,
                         const std::string& folder, const std::string& filesName, const RunContext& context) {
  // The summary must already hold its IDs and package name, as summarizeMapset returns it.
  const std::string install = buildInstallBatch(summary, findStyleFiles(inputs, summary), filesName);
  switch (writePackageFile(folder, "install.bat", install, context)) {
    case PackageFileResult::notCreated:
      return true;
    case PackageFileResult::writeFailed:
      return false;
    case PackageFileResult::written:
      break;
  }
  const std::string uninstall = buildUninstallBatch(summary);
  return writePackageFile(folder, "uninstall.bat", uninstall, context) != PackageFileResult::writeFailed;
}

}  // namespace vuk
