// Whatever a writing command takes over from its inputs unchanged reaches the
// new file through these two copies: the subfiles of one map, or a whole
// stand-alone input file as one subfile. Both append at the writer's place,
// pad to the block boundary and add the directory entries. A classic map
// may instead be handed to a conversion that the command supplies (the NT
// conversion of -j -z), whose subfile is written in its place.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "img/img_file.h"
#include "io/byte_source.h"
#include "io/messages.h"
#include "writer/image_writer.h"

namespace vuk {

// Subfile kinds whose data must start with "GARMIN" at byte 2.
constexpr uint32_t signedKinds = kindsWith(&KindRow::signedData);

// One subfile made from a whole map: its bytes are the pieces one after
// another, size in all. They belong to the conversion and stay valid until
// it runs again.
struct ConvertedSubfile {
  std::span<const std::span<const uint8_t>> pieces;
  uint64_t size = 0;
  DirectoryName name{};
};

// Turns the subfiles of a map whose kind bit is in kindMask into one
// subfile; none when it cannot (after printing what it prints).
using MapConversion = std::function<std::optional<ConvertedSubfile>(
    const ImgFile& file, const ByteSource& source, std::span<const Subfile> subfiles, uint32_t kindMask)>;

struct CopySettings {
  // Classic maps go through this conversion when it is set; it takes the
  // subfiles of convertedKinds, and a warning names every other subfile of
  // the map that it leaves out.
  MapConversion convertClassicMaps;
  uint32_t convertedKinds = 0;
  // An NT map keeps the DEM and NOD data inside its GMP; when they were
  // asked to be left out (-q), a warning says so.
  bool demLeftOut = false;
  bool nodLeftOut = false;
  // Copied subfiles take this 8-character name instead of their own (-S).
  std::optional<std::array<char, 8>> rename;
};

// The subfiles of map of file whose kind bit is in kindMask, read from
// source, the input opened by the command.
struct MapSubfiles {
  const ImgFile& file;
  const ByteSource& source;
  const ImgMap& map;
  uint32_t kindMask = 0;
};

// Copies the subfiles of a map. A subfile whose name and type are already in the
// output is not written again: silently when its bytes equal the first
// ones, otherwise with a warning naming it and the input (the same holds
// for stand-alone files and converted maps). A failed conversion prints "Conversion to NT format
// wasn't done, map %s.\n\n".
bool copyMapSubfiles(const MapSubfiles& copied, ImageWriter& writer, const CopySettings& settings,
                     Messages& messages);

// Copies a whole stand-alone input file under the given directory name.
bool copyStandaloneFile(const ImgFile& file, const ByteSource& source, ImageWriter& writer, const DirectoryName& name,
                        Messages& messages);

// The directory name a stand-alone file is stored under. A file whose name
// part comes out blank (a base name such as "..." or ".typ") is stored as
// FILEnnnn with its type, nnnn its position among the inputs (from 1): an
// entry with a blank name and type is skipped by readers.
DirectoryName standaloneDirectoryName(const ImgFile& file, uint32_t position);

// True when name and type are all blanks: readers take such an entry for
// part of the header area, so none is ever written.
bool isBlankName(const DirectoryName& name);

}  // namespace vuk
