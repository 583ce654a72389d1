// Which files and maps an in-place edit applies to, by Family and Product ID.
#pragma once

#include <cstdint>

#include "img/img_file.h"
#include "modify/modify_settings.h"

namespace vuk {

// Where a file carries the wanted IDs.
enum MatchBit : uint32_t {
  matchAux = 1,          // a stand-alone file, or the header of an auxiliary subfile (TYP, MMR, QSI)
  matchTreProduct = 2,   // the first product record of a map's TRE header
  matchMapRecord = 4,    // an MPS map record ('L')
  matchProductPair = 8,  // an MPS product ID pair record ('P')
  matchProduct = 16,     // an MPS product record ('F')
  matchAll = 31,
};

// The places of the file that carry the IDs the filter wants; matchAll when
// it wants none.
uint32_t selectFile(const ImgFile& file, const IdFilter& filter);

struct MapIds {
  uint32_t familyId = 0;
  uint32_t productId = 0;
};

// A map's IDs: from its MPS map record when that is longer than 6 bytes,
// else from the first record of its TRE product section, else 0 and 0.
MapIds idsOfMap(const ImgFile& file, const ImgMap& map);

// The selection of maps by the edits of TRE parameters and labels: a wanted
// ID that is not 0 must equal the map's.
bool mapPassesFilter(const ImgFile& file, const ImgMap& map, const IdFilter& filter);

// A record of the MPS data, when it is longer than 6 bytes: its Product ID
// (u16 at 3) and Family ID (u16 at 5).
bool idsOfRecord(const ImgFile& file, const MpsRecordRef& record, MapIds& ids);

}  // namespace vuk
