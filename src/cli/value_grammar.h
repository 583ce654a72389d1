// The grammars of the option arguments. Every number is an unsigned decimal
// number with nothing around it; where several are allowed they are joined by
// ",". The parsers only read text and print nothing; the letters that use
// them choose the message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "modify/modify_settings.h"

namespace vuk {

// Largest Family ID, Product ID and code page.
inline constexpr uint32_t kMaxId = 65535;
// Largest priority, version part, MapSource flag and TRE parameter.
inline constexpr uint32_t kMaxByte = 255;
// Largest map ID of -w -e.
inline constexpr uint32_t kMaxMapId = 99999999;

// The whole text is one number no larger than limit.
bool parseNumber(std::string_view text, uint64_t limit, uint32_t& result);

// Block size of -j -b in kB: a power of two from 1 to 1024.
bool parseBlockSize(std::string_view text, uint32_t& sizeKb);

// Part size of -j -p in MiB: a number from 8 to 1048576.
inline constexpr uint32_t kMinPartSizeMib = 8;
inline constexpr uint32_t kMaxPartSizeMib = 1048576;
bool parsePartSize(std::string_view text, uint32_t& sizeMib);

// [+|-]ID of -w -e: an optional sign, then a number from 1 to 99999999.
struct MapIdArgument {
  MapIdMode mode = MapIdMode::set;  // add with "+", subtract with "-"
  size_t signLength = 0;  // where the number begins, also when it is wrong
  uint32_t id = 0;
};

bool parseMapIdArgument(std::string_view text, MapIdArgument& argument);

// What is wrong with an argument made of Family ID, Product ID and code page.
enum class IdError { none, malformed, familyIdTooLarge, idTooLarge, codePageTooLarge };

// FID[,PID] of -f and -w -z: the Product ID is 1 when only the Family ID is
// given.
struct IdPair {
  uint32_t familyId = 0;
  uint32_t productId = 0;
  bool productIdGiven = false;
};

// A single number above the limit is familyIdTooLarge, any other fault of
// the ids idTooLarge or malformed.
IdError parseIdPair(std::string_view text, IdPair& pair);

// FID[,PID[,CP]] of -w -y, the TYP correction: the values it corrects.
// FID alone corrects the Family ID; FID,PID the Product ID, and the Family
// ID when it is not 0; FID,PID,CP the code page, and each ID that is not 0.
// Only zeros in the two longer forms correct nothing.
struct TypCorrection {
  std::optional<uint32_t> familyId;
  std::optional<uint32_t> productId;
  std::optional<uint32_t> codePage;

  bool correctsAny() const { return familyId || productId || codePage; }
};

IdError parseTypCorrection(std::string_view text, TypCorrection& correction);

// t1,t2,t3[,t4] of -w -q: three or four numbers up to 255; the fourth is
// absent when three are given.
bool parseTreParams(std::string_view text, std::array<std::optional<uint8_t>, 4>& values);

// The product code in an IMG header: 12 characters from 0x20 to 0x5f.
using ProductCode = std::array<char, 12>;

// The argument of -c of -j and -w, 1 to 24 characters:
//   A.B              version
//   A.B,MS           version and MapSource flag
//   .,MS             MapSource flag alone
// each optionally followed by ",code" for the product code; "A.B," and ".,"
// are accepted only with a product code. What the form does not give is
// absent.
struct VersionValues {
  std::optional<uint8_t> major;
  std::optional<uint8_t> minor;
  std::optional<uint8_t> mapSourceFlag;
  std::optional<ProductCode> productCode;

  bool any() const { return major || minor || mapSourceFlag || productCode; }
};

bool parseVersion(std::string_view text, VersionValues& values);

// A name for the MapSource files of -S -n: no control character from 0x01 to
// 0x1f and none of " * / ? \.
bool isValidMapSourceFilesName(std::string_view name);

}  // namespace vuk
