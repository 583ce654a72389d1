// The new MPS subfile of a joined file or a family file: the product list
// that tells MapSource and devices which maps the file holds. The MPS of the
// inputs is not copied as a subfile; its records are merged into the new
// one, after the map records collected while the maps were written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "img/img_file.h"
#include "io/messages.h"
#include "writer/image_writer.h"
#include "writer/mps_records.h"

namespace vuk {

// What generated map records carry besides the map's own data.
struct MapRecordSettings {
  std::string mapsetName;  // cut to 50 in the record
  ProductIds ids;          // for maps whose TRE data names none (-f)
};

// Map number a generated record carries: that of the TRE data when it lies in
// 1 to 99999999, otherwise the one the map name spells; 0 for none.
uint32_t recordMapNumber(const ImgFile& file, const ImgMap& map);

// After a map's subfiles were written: its linked 'L' record unchanged, or
// for a classic or NT map a generated one when its map number is known.
// With a new number (not 0) the record carries that number instead.
bool appendMapRecord(MpsRecords& records, const ImgFile& file, const ImgMap& map, const MapRecordSettings& settings,
                     uint32_t newNumber = 0);

// For a stand-alone TRE or GMP file whose TRE data carries a map number.
bool appendStandaloneMapRecord(MpsRecords& records, const ImgFile& file, const MapRecordSettings& settings);

// Name of the MPS subfile.
enum class MpsFileName : uint8_t {
  likeInputs,  // BLUCHART when an input's MPS has that name, else MAPSOURC
  mapSource,   // MAPSOURC (-n)
  blueChart,   // BLUCHART (-l)
};

// Removes duplicate products and writes the records as the MPS subfile,
// named BLUCHART.MPS or MAPSOURC.MPS.
bool writeMpsSubfile(ImageWriter& writer, MpsRecords& records, bool blueChart, Messages& messages);

struct JoinMpsSettings {
  std::string mapsetName;
  ProductIds ids;               // -f; none given: no 'P' and 'F' of its own
  bool withoutSubfile = false;  // -x
  MpsFileName name = MpsFileName::likeInputs;
  // The inputs' 'F' and 'P' records are taken only for these Family IDs
  // (a part of a join that is cut holds the families of its maps); none:
  // every record.
  const std::vector<uint32_t>* families = nullptr;
};

// The join form: header description, then (without -x) 'V', 'P' and 'F',
// the inputs' 'F' records and their other records, duplicates removed,
// written as the MPS subfile.
bool writeJoinMps(ImageWriter& writer, MpsRecords& records, std::span<const ImgFile> inputs,
                  const JoinMpsSettings& settings, Messages& messages);

// The form of one family of one input (-G): 'V', header description, 'P'
// and 'F' of the family (family.ids, named family.mapsetName), the input's
// records other than 'V', 'L', 'F' and 'P', written as the MPS subfile. The
// command finishes the image.
bool writeFamilyMps(ImageWriter& writer, MpsRecords& records, const ImgFile& file, const MapRecordSettings& family,
                    MpsFileName name, Messages& messages);

}  // namespace vuk
