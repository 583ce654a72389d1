// The steps of the directory reader that put the slots in order: runs of
// entries that belong together, orphan runs re-attached to their first entry,
// and the sort that brings every subfile's entries behind its first entry in
// part order.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "img/img_file.h"

namespace vuk {

// First-part index of an entry that a later copy superseded.
constexpr int32_t supersededEntry = -2;
constexpr int32_t noFirstPart = -1;

// Name and type of an entry (bytes 1 to 11), compared as unsigned bytes.
using NameTypeKey = std::array<uint8_t, 11>;

NameTypeKey nameTypeKey(const uint8_t* entry);

// The live first entries by name and type: the slot index of each, in
// directory order (before the sort).
using FirstEntryIndex = std::map<NameTypeKey, uint32_t>;

// Gives every slot, in directory order, the number of the run of entries it
// belongs to, and every unused entry the first entry of its run as chain head.
void numberRuns(ImgFile& file);

// Runs without a first entry join the chain of the live first entry of
// their name and type, or get chain -1 when there is none.
void reattachOrphanRuns(ImgFile& file, const FirstEntryIndex& index);

// Sorts fatSlots so that each chain's entries follow in part order, live
// before superseded; of two copies of the same part the later one wins.
// Allocates (std::bad_alloc reaches the caller).
void sortSlots(ImgFile& file);

}  // namespace vuk
