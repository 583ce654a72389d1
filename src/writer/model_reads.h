// Reads of the input model that the writers need and the model does not
// offer itself yet. Each is meant to become a shared helper of the model;
// until then the writers read the model only through these, the helpers
// ImgFile offers (subfilesOf, tre) and the fields they name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "img/img_file.h"

namespace vuk {

// The map a subfile belongs to; none for a subfile of no map.
const ImgMap* mapOfSubfile(const ImgFile& file, const Subfile& subfile);

// The 50 description bytes of a container's header with the characters at
// or below the space removed from the end.
std::string headerDescription(const ImgFile& file);

// The bytes of a record of the input's MPS; empty when they lie beyond the
// data read.
std::span<const uint8_t> mpsRecordBytes(const ImgFile& file, const MpsRecordRef& record);

// The 'L' record of the input's MPS linked to the map; none when it has none.
const MpsRecordRef* linkedMapRecord(const ImgFile& file, const ImgMap& map);

}  // namespace vuk
