// The places outside the maps themselves that name map IDs: the records of
// TRF, MD2 and MDR subfiles and of the MPS subfile.
#pragma once

#include <functional>
#include <vector>

#include "img/img_file.h"
#include "io/messages.h"
#include "modify/in_place_edit.h"
#include "modify/map_id_table.h"

namespace vuk {

struct ReferenceUpdate {
  InPlaceEdit& edit;
  Messages& messages;
  bool verbose = false;
  // Model changes to make once the edit is written.
  std::vector<std::function<void()>>& afterWrite;
};

// A TRF, MD2 or MDR subfile: it lists map IDs.
bool namesMapIds(const Subfile& subfile);

// The list of map IDs of such a subfile with the changed maps' new IDs: the
// section's offset in the subfile and its bytes; changed when a record names
// a changed map; unknown (after its warning) when the subfile's header does
// not describe a list. Reads through source; false when a read fails.
struct ListingSubfile {
  const ImgFile& file;
  const ByteSource& source;
  const Subfile& subfile;
};
struct SectionChange {
  uint32_t offset = 0;
  std::vector<uint8_t> bytes;
  bool changed = false;
  bool unknown = false;
};
bool mapIdSectionChange(const ListingSubfile& listing, const MapIdTable& table, Messages& messages, bool verbose,
                        SectionChange& change);

// The records of every TRF, MD2 and MDR subfile that name a changed map, and
// a warning for an MMR that does. Reads through the file's open source;
// false when a read fails.
bool updateSubfileReferences(ImgFile& file, const MapIdTable& table, ReferenceUpdate& update);

// The 'L' and 'M' records of the MPS data.
bool updateMpsReferences(ImgFile& file, const MapIdTable& table, ReferenceUpdate& update);

}  // namespace vuk
