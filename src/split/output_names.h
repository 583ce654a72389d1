// The names of the files the split commands write. Most come from the
// contents of the input (map, subfile and type names), so every one is made
// safe before it is joined to the output directory: no name leaves the
// directory or carries control bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "img/img_file.h"

namespace vuk {

// A name from file contents made fit to be one file name: '/', '\\', ':',
// bytes below 0x20 and 0x7F become '_', and the names "." and ".." become
// "_" and "__"; on Windows also what the system would change or refuse
// (storableFileName). Ordinary names are left as they are.
std::string safeFileName(std::string name);

// The characters of a fixed-width name without the trailing characters at or
// below the blank; the first character always stays.
std::string trimmedName(std::span<const char> name);

// File name of a one-map image and the number it was named after (0 when
// named after the map name). A classic or NT map whose TRE data carries a
// map number is named after it; other maps after the number their name
// spells, or else after nextFreeNumber (which then grows) when that is not 0,
// or else after their name. SRT and MDR index maps are marked "_srt" and
// "_mdr", the second and later maps of one name "-1", "-2", ...
struct ImageFileName {
  std::string name;
  uint32_t number = 0;
};
ImageFileName imageFileName(const ImgFile& file, const ImgMap& map, uint32_t& nextFreeNumber);

// File name of a data map (TYP, TRF, ...): its name and its type.
std::string dataFileName(const ImgMap& map);

// File name of a subfile: NAME.TYPE.
std::string subfileFileName(const Subfile& subfile);

// File name of the map-source template of a map: NAME.mp.
std::string mapSourceFileName(const std::array<char, 8>& mapName);

// File name of the bounding-box list of an input: its base name with the
// ending after the last "." replaced by "list" (or ".list" added); empty for
// a base name longer than 80 characters.
std::string boxListFileName(const std::string& inputPath);

}  // namespace vuk
