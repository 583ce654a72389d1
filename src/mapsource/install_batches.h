// install.bat and uninstall.bat: Windows batch texts that register the
// product with MapSource (and compile its preview map first) or remove it.
// Every text from an input or the command line is made harmless before it
// enters a batch line, so no name can add or change a command.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "io/messages.h"
#include "io/run_context.h"
#include "mapsource/mapset_summary.h"
#include "mapsource/mapsource_settings.h"
#include "mapsource/packaged_input.h"

namespace vuk {

// A text for a batch line: the characters that cmd gives a meaning (%, ",
// &, |, <, >, ^) and every control byte, line breaks included, become '_'.
std::string batchText(std::string text);

// The base name of the package files, which batch lines also name outside
// quotes: as batchText, and blanks, ",", ";", "=", "/" and "\" become '_'
// too. "mapset" when none is given.
std::string packageFilesName(const std::string& filesName);

// The TYP and TRF files the product registers: the first of each among the
// inputs (a TYP only of the product's family); empty when none.
struct PackageStyleFiles {
  std::string typ;
  std::string trf;
};

PackageStyleFiles findStyleFiles(std::span<const PackagedInput> inputs, const MapsetSummary& summary);

std::string buildInstallBatch(const MapsetSummary& summary, const PackageStyleFiles& styles,
                              const std::string& filesName);
std::string buildUninstallBatch(const MapsetSummary& summary);

// Writes both into folder. A batch that cannot be created is left out
// (true; a missing install.bat also leaves out uninstall.bat); one that
// cannot be written completely fails (false).
bool writeInstallBatches(std::span<const PackagedInput> inputs, const MapsetSummary& summary,
                         const std::string& folder, const std::string& filesName, const RunContext& context);

}  // namespace vuk
