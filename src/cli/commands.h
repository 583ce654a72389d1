// The commands of the tool, one row each: its letter, the option letters it
// accepts, its usage text, how it runs and what it writes. The command line,
// the usage texts and the run driver take all they know of a command from
// here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "cli/command_runs.h"
#include "cli/command_settings.h"

namespace vuk {

// A command's title and synopsis, and its option list; every line is printed
// as it stands.
struct CommandUsage {
  std::span<const char* const> synopsis;
  std::span<const char* const> options;
};

enum class CommandOutput : uint8_t {
  newFiles,       // new images and files, written with the run's second thread
  inputsInPlace,  // edits of the inputs, locked before they are read
};

struct Command {
  char letter;
  std::string_view letters;  // the option letters it accepts beside "?" and "@"
  CommandUsage usage;
  CommandRun run;  // the settings builder and the command, see runWith
  CommandOutput output;
};

namespace usagetext {

inline constexpr const char* joinSynopsis[] = {
    "Join maps (-j):",
    "  vuk -j [-v] [-i] [-a] [-b block] [-c no.no[,ms[,prod]]] [-f FID[,PID]]",
    "         [-h] [-l|-n] [-m map] [-o output_file] [-q]",
    "         [-x] [-z] file..."};
inline constexpr const char* joinOptions[] = {
    "\t-a - use other data", "\t-b - block size kB",
    "\t-c - map version, Mapsource flag, product code in header", "\t-f - Family ID and Product ID",
    "\t-h - short header img", "\t-l - use name BLUCHART.MPS", "\t-m - mapset name",
    "\t-n - use name MAPSOURC.MPS", "\t-o - output file name", "\t-p - parts of at most SIZE MiB",
    "\t-q - map without autorouting and DEM data",
    "\t-x - do not create MPS subfile", "\t-z - convert int NT-like format"};

inline constexpr const char* mapSourceSynopsis[] = {
    "Split maps for Mapsource (-S):",
    "  vuk -S [-v] [-i] [-c CodePage] [-f FID[,PID]] [-h] [-m map] [-L]",
    "         [-l] [-n name] [-o path] [-q] [-r] [-t] [-3] file..."};
inline constexpr const char* mapSourceOptions[] = {
    "\t-c - CodePage for mapset", "\t-f - Family ID and Product ID", "\t-h - short header img",
    "\t-L - limit map longitude to 178.5", "\t-l - limit longitude in preview map to 178.5",
    "\t-m - mapset name", "\t-n - mapset files name", "\t-o - output path", "\t-q - add empty DEM",
    "\t-r - create TDB for marine map", "\t-t - create split.lst", "\t-3 - create TDB version 3, if possible"};

inline constexpr const char* bundleSynopsis[] = {
    "Split maps for BaseCamp (-B):",
    "  vuk -B [-v] [-i] [-c CodePage] [-f FID[,PID]] [-h] [-m map] [-L]",
    "         [-l] [-n name] [-o path] [-q] [-r] [-3] file..."};
inline constexpr const char* bundleOptions[] = {
    "\t-c - CodePage for mapset", "\t-f - Family ID and Product ID", "\t-h - short header img",
    "\t-L - limit map longitude to 178.5", "\t-l - limit longitude in preview map to 178.5",
    "\t-m - mapset name", "\t-n - bundle name", "\t-o - output path", "\t-q - add empty DEM",
    "\t-r - create TDB for marine map", "\t-3 - create TDB version 3, if possible"};

inline constexpr const char* splitSynopsis[] = {
    "Split maps (-s):", "  vuk -s [-v] [-i] [-h] [-m map] [-o path] [-t] [-x] file.img..."};
inline constexpr const char* splitOptions[] = {
    "\t-h - short header img", "\t-m - mapset name", "\t-o - output path", "\t-t - create split.lst",
    "\t-x - save TYP files only"};

inline constexpr const char* familySynopsis[] = {
    "Split mapsets by FID(-G):", "  vuk -G [-v] [-i] [-h] [-l|-n] [-o path] file.img..."};
inline constexpr const char* familyOptions[] = {
    "\t-h - short header img", "\t-l - use name BLUCHART.MPS", "\t-n - use name MAPSOURC.MPS",
    "\t-o - output path"};

inline constexpr const char* subfileSynopsis[] = {
    "Split into subfiles (-g):", "  vuk -g [-v] [-i] [-o path] [-t] file.img..."};
inline constexpr const char* subfileOptions[] = {"\t-o - output path", "\t-t - create split.lst"};

inline constexpr const char* emptyMapSynopsis[] = {
    "Split into empty maps (-k):", "  vuk -k [-v] [-i] [-o path] file.img..."};
inline constexpr const char* emptyMapOptions[] = {"\t-o - output path"};

inline constexpr const char* writeSynopsis[] = {
    "Write changes into oryginal files (-w):",
    "  vuk -w [-i] [-v] [-c no.no[,ms[,prod]]] [-e [+|-]map_id] [-f FID[,PID]] ",
    "         [-h] [-L|-l|-1] [-m map] [-n|-t] [-q t1,t2,t3[,t4]] [-p priority]",
    "         [-r name] [-x] [-y FID[,PID[,CP]]] [-z FID[,PID]] file..."};
inline constexpr const char* writeOptions[] = {
    "\t-c - map version, mapsource flag, product code in header", "\t-e - new map ID number",
    "\t-f - Family ID and Product ID", "\t-h - refresh header date", "\t-L - upper case labels",
    "\t-l - lower case labels", "\t-m - mapset name", "\t-n - non-transparent map", "\t-p - map priority",
    "\t-q - parameters TRE", "\t-r - map name", "\t-t - transparent map",
    "\t-x - repleace TYP file in img file", "\t-y - correct TYP Family ID, Product ID and CodePage",
    "\t-z - change Family ID, Product ID in *.MPS", "\t-1 - first character upper case in labels"};

}  // namespace usagetext

// In the order of the help texts.
inline constexpr std::array kCommands = std::to_array<Command>({
    {'j', "ivhqzaxofmbclnp", {usagetext::joinSynopsis, usagetext::joinOptions},
     runWith<joinSettingsOf, runJoin>, CommandOutput::newFiles},
    {'S', "ivhlL3rqfmnoct", {usagetext::mapSourceSynopsis, usagetext::mapSourceOptions},
     runWith<mapSourceSplitSettingsOf, runSplit<splitStepMaps>>, CommandOutput::newFiles},
    {'B', "ivhlL3rqfmnoc", {usagetext::bundleSynopsis, usagetext::bundleOptions},
     runWith<mapSourceSplitSettingsOf, runBundle>, CommandOutput::newFiles},
    {'s', "ivhtmox", {usagetext::splitSynopsis, usagetext::splitOptions},
     runWith<splitSettingsOf, runSplit<splitStepMaps>>, CommandOutput::newFiles},
    {'G', "ivholn", {usagetext::familySynopsis, usagetext::familyOptions},
     runWith<splitSettingsOf, runSplit<splitStepFamilies>>, CommandOutput::newFiles},
    {'g', "ivto", {usagetext::subfileSynopsis, usagetext::subfileOptions},
     runWith<splitSettingsOf, runSplit<splitStepSubfiles>>, CommandOutput::newFiles},
    {'k', "ivo", {usagetext::emptyMapSynopsis, usagetext::emptyMapOptions},
     runWith<splitSettingsOf, runSplit<splitStepEmptyMaps>>, CommandOutput::newFiles},
    {'w', "ivhtnlL1prmefycxzq", {usagetext::writeSynopsis, usagetext::writeOptions},
     runWith<modifySettingsOf, runWrite>, CommandOutput::inputsInPlace},
});

// Each letter selects one command, and none of them is a letter every
// command takes.
static_assert([] {
  for (size_t i = 0; i < kCommands.size(); ++i) {
    const char letter = kCommands[i].letter;
    if (letter == 0 || letter == 'i' || letter == 'v' || letter == 'J' || letter == '?' || letter == '@') return false;
    for (size_t j = i + 1; j < kCommands.size(); ++j)
      if (kCommands[j].letter == letter) return false;
  }
  return true;
}());

// The command of a letter; none for a letter that selects no command.
constexpr const Command* findCommand(char letter) {
  for (const Command& command : kCommands)
    if (command.letter == letter) return &command;
  return nullptr;
}

namespace commandletters {

// The words before any command accept -i, -v, -J (the report as JSON) and
// the command letters.
inline constexpr auto beforeCommand = [] {
  std::array<char, 3 + kCommands.size()> letters{'i', 'v', 'J'};
  for (size_t i = 0; i < kCommands.size(); ++i) letters[3 + i] = kCommands[i].letter;
  return letters;
}();

}  // namespace commandletters

}  // namespace vuk
