// Conversion of a classic map into one GMP subfile (-j -z): the TRE, RGN,
// LBL, NET, NOD and DEM parts follow a small GMP header inside one subfile.
// The GMP is built here completely in memory before whoever writes the new
// file takes its bytes, so a map that cannot be converted leaves nothing
// behind.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "img/img_file.h"
#include "io/byte_source.h"
#include "io/messages.h"

namespace vuk {

// The conversion of a classic map into the GMP subfile of an NT map, map
// after map: loads the selected parts of the map's subfiles (kinds in
// selectedKinds, a bit mask 1u << kind, in subfile order), relocates their
// headers and lays them out behind a 63-byte GMP header, read from source,
// the input opened by the command. The GMP is handed out as pieces that
// follow one another: its header with the header parts, then the data of
// each part, which stays in the buffer it was read into. The buffers are
// kept from one map to the next, so a run of many maps allocates (and the
// system hands out fresh pages) only for the largest.
class NtConverter {
 public:
  NtConverter();
  ~NtConverter();
  NtConverter(const NtConverter&) = delete;
  NtConverter& operator=(const NtConverter&) = delete;

  // The GMP of the map, valid until the next call; false (after the
  // messages of the conversion) when the map cannot be converted.
  bool convert(const ImgFile& file, const ByteSource& source, std::span<const Subfile> subfiles, uint32_t selectedKinds,
               Messages& messages);
  std::span<const std::span<const uint8_t>> pieces() const;
  uint64_t size() const { return size_; }
  const std::array<char, 8>& name() const;

 private:
  struct Work;
  std::unique_ptr<Work> work_;
  uint64_t size_ = 0;
};

}  // namespace vuk
