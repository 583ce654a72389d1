// The new MPS subfile of a joined file or a family file: the product list
// that tells MapSource and devices which maps the file holds. The MPS of the
// inputs is not copied as a subfile; its records are merged into the new
// one. Records collect in the writer's mpsBuffer, which grows as needed.
//
// Records made here (n: length of the mapset or family name, at most 50):
//   'V'  "V", u16 n + 2, the name, two zero bytes
//   'P'  "P", u16 10, u16 product ID, u16 family ID, three u16 zeros
//   'F'  "F", u16 n + 5, u16 product ID, u16 family ID, the name, a zero byte
//   'L'  "L", u16 total - 3, u16 product ID, u16 family ID, u32 map number,
//        the mapset name, 0, the description, 0, the mapset name, 0,
//        u32 map number, u32 0
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cli/run_options.h"
#include "img/img_file.h"
#include "writer/image_writer.h"

namespace vuk {

constexpr size_t maxMpsNameLength = 50;
constexpr const char* defaultMapsetName = "VukForge All";

// The 50 description bytes of an input's header with the characters at or
// below the space removed from the end.
std::string headerDescription(const ImgFile& file);

// Size of a generated 'L' record.
inline uint64_t generatedMapRecordSize(uint64_t descriptionLength, uint64_t mapsetNameLength) {
  return descriptionLength + 2 * mapsetNameLength + 22;
}

// Map number a generated record carries: that of the TRE data when it lies in
// 1 to 99999999, otherwise the one the map name spells; 0 for none.
uint32_t recordMapNumber(const ImgFile& file, const ImgMap& map);

// After a map's subfiles were written: its linked 'L' record unchanged, or
// for a classic or NT map a generated one when its map number is known.
bool appendMapRecord(ImageWriter& writer, const ImgFile& file, const ImgMap& map, const RunOptions& options);

// For a stand-alone TRE or GMP file whose TRE data carries a map number.
bool appendStandaloneMapRecord(ImageWriter& writer, const ImgFile& file, const RunOptions& options);

// The join form: header description, then (without -x) 'V', 'P' and 'F',
// the inputs' 'F' records and their other records, duplicates removed,
// written as BLUCHART.MPS or MAPSOURC.MPS.
bool writeJoinMps(ImageWriter& writer, std::span<const ImgFile> inputs, const RunOptions& options);

// The -G form for one family; it writes the header as well.
bool writeFamilyMps(ImageWriter& writer, const ImgFile& file, uint32_t familyId, uint32_t productId,
                    const std::string& familyName, const RunOptions& options);

// Of several 'F' (or 'P') records with the same family and product ID only
// the first in the buffer stays; the others keep their order.
bool removeDuplicateProducts(std::vector<uint8_t>& records);

}  // namespace vuk
