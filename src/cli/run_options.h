// The settings of one run, filled by the command line parser and turned into
// the settings of the command by its settings builder. An option not given
// is an absent value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/value_grammar.h"
#include "modify/modify_settings.h"
#include "writer/mps_writer.h"

namespace vuk {

struct RunOptions {
  char command = 0;  // the letter of the command, 0 when none was given
  bool verbose = false;
  bool infoReport = false;
  bool jsonReport = false;  // -J: the report as one JSON document

  std::optional<std::string> outputName;  // -o: join: output file; split commands: output folder
  std::optional<std::string> mapsetName;  // -m
  std::optional<std::string> mapsetFilesName;  // -S -n, -B -n; "mapset" when given empty
  std::optional<std::string> newMapName;  // -w -r

  // -f; given as 0,0 it counts as not given for a second -f.
  std::optional<IdPair> ids;
  VersionValues version;  // -c of -j and -w
  std::optional<uint32_t> blockSizeKb;  // -j -b
  std::optional<uint32_t> partSizeMib;  // -j -p
  std::optional<uint32_t> mapsetCodePage;  // -S -c, -B -c; -c 0 stands for none
  MpsFileName mpsFileName = MpsFileName::likeInputs;  // -j, -G: -n, -l
  bool shortHeader = false;  // -h of every command but -w
  bool useOtherData = false;  // -a

  // -j
  bool noDem = false;  // -q
  bool noRouting = false;  // -q
  bool convertToNt = false;  // -z
  bool noMpsSubfile = false;  // -x

  // The split commands.
  bool writeSplitList = false;  // -t
  bool typOnly = false;  // -s -x
  bool limitPreviewLongitude = false;  // -S -l, -S -L
  bool limitMapLongitude = false;  // -S -L
  bool tdbVersion3 = false;  // -3
  bool addEmptyDem = false;  // -S -q
  bool marineTdb = false;  // -S -r

  // -w
  bool refreshHeaderDate = false;  // -h
  std::optional<uint8_t> priority;  // -p; -p 255 stands for none
  Transparency transparency = Transparency::unchanged;  // -t, -n
  std::array<std::optional<uint8_t>, 4> treParameters{};  // -q; a second -q replaces the first
  MapIdMode mapIdMode = MapIdMode::none;  // -e
  uint32_t mapId = 0;  // -e: the ID to set, add or subtract
  LabelCase labelCase = LabelCase::unchanged;  // -L, -l, -1
  bool replaceTyp = false;  // -x
  std::optional<TypCorrection> typCorrection;  // -y
  std::optional<IdPair> mpsIds;  // -z; as -f
};

}  // namespace vuk
