// The Family ID a map belongs to, as the MPS and the headers of its
// subfiles tell it: what -G groups by and what the parts of a cut join copy
// the data of a family for.
#pragma once

#include <cstdint>
#include <optional>

#include "img/img_file.h"

namespace vuk {

// The Family and Product ID of a classic or NT map: from its MPS record,
// else from its TRE; none when neither names them.
std::optional<ProductSection::Ids> mapProductIds(const ImgFile& file, const ImgMap& map);

// Classic and NT maps: the family of their linked 'L' record, else the one
// their TRE data carries. TYP and MMR: that of their header. TRF, MD2, SRT
// and index maps: the number their name spells. None for other maps and
// for maps that name none.
std::optional<uint32_t> mapFamily(const ImgFile& file, const ImgMap& map);

}  // namespace vuk
