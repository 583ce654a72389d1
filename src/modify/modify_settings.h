// What the in-place edits of -w are asked to do, and the state one run of
// them carries from file to file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vuk {

// Family and Product ID a file or map must carry to be edited (-f); an
// absent value matches any.
struct IdFilter {
  std::optional<uint32_t> familyId;
  std::optional<uint32_t> productId;

  bool wantsAny() const { return familyId.has_value() || productId.has_value(); }
  // Both absent values and equal values match.
  bool matches(uint32_t family, uint32_t product) const {
    return (!familyId || *familyId == family) && (!productId || *productId == product);
  }
};

enum class MapIdMode : uint8_t {
  none,
  set,       // the maps get consecutive IDs from the given one on
  add,       // the given value is added to every ID
  subtract,  // ... or subtracted from it
};

enum class Transparency : uint8_t {
  unchanged,
  transparent,  // -t
  opaque,       // -n
};

enum class LabelCase : uint8_t {
  unchanged,
  upper,      // -L
  lower,      // -l
  wordStart,  // -1: the first letter or digit of each word upper case, the rest lower case
};

struct ModifySettings {
  bool verbose = false;
  IdFilter filter;  // -f

  // Container header (-h, -c).
  bool refreshHeaderDate = false;
  std::optional<uint8_t> versionMajor;
  std::optional<uint8_t> versionMinor;
  std::optional<uint8_t> mapSourceFlag;
  std::optional<std::array<char, 12>> productCode;  // blank padded

  // MPS subfile (-m also goes into the header description, -r, -z).
  std::optional<std::string> mapsetName;
  std::optional<std::string> newMapName;
  std::optional<uint32_t> mpsFamilyId;
  std::optional<uint32_t> mpsProductId;

  // TRE header of each map (-p, -t, -n, -q): priority at 0x40, parameters at
  // 0x43, 0x44, 0x45 and the flags byte 0x3F.
  std::optional<uint8_t> priority;
  Transparency transparency = Transparency::unchanged;
  std::array<std::optional<uint8_t>, 4> treParameters{};

  // Map IDs (-e).
  MapIdMode mapIdMode = MapIdMode::none;
  uint32_t mapIdValue = 0;

  LabelCase labelCase = LabelCase::unchanged;  // -L, -l, -1

  // TYP subfiles (-x, -y).
  bool replaceTyp = false;
  bool typCorrectionGiven = false;  // -y, also when it corrects nothing
  std::optional<uint32_t> typFamilyId;
  std::optional<uint32_t> typProductId;
  std::optional<uint32_t> typCodePage;

  bool versionGiven() const { return versionMajor || versionMinor || mapSourceFlag || productCode; }
  bool mpsChangeGiven() const { return mapsetName || newMapName || mpsFamilyId || mpsProductId; }
  bool treChangeGiven() const {
    return priority || transparency != Transparency::unchanged || treParameters[0] || treParameters[1] ||
           treParameters[2] || treParameters[3];
  }
  bool typFixGiven() const { return typFamilyId || typProductId || typCodePage; }
  // Whether any edit was asked for; -f only selects what the edits change,
  // and -y counts even when it corrects nothing.
  bool anyEditGiven() const {
    return refreshHeaderDate || versionGiven() || mpsChangeGiven() || treChangeGiven() ||
           mapIdMode != MapIdMode::none || labelCase != LabelCase::unchanged || replaceTyp || typCorrectionGiven;
  }
};

// What one run of -w carries from file to file.
struct ModifyRun {
  uint32_t nextMapId = 0;  // the next ID the set form of -e hands out
};

}  // namespace vuk
