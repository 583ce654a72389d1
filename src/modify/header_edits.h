// Edits of the container header: version, MapSource flag, product code and
// dates (-c, -h), and the mapset name as the header's description (-m).
#pragma once

#include <string>
#include <vector>

#include "img/img_file.h"
#include "io/run_context.h"
#include "modify/modify_settings.h"

namespace vuk {

// -h and -c. Writes nothing, and prints nothing, when no byte changes.
bool editHeader(ImgFile& file, const ModifySettings& settings, const RunContext& context);

// -m: the mapset name, cut to 50 characters and blank-padded, as the two
// description fields of the header; nothing without a mapset name.
bool writeMapsetNameIntoHeader(ImgFile& file, const ModifySettings& settings, const RunContext& context);
// The same as bytes, for an edit that writes them with others: the first
// bytes of the header area with the name in place (empty when the header
// area is too short to hold them), and the line that says they were written.
std::vector<uint8_t> headerWithMapsetName(const ImgFile& file, const std::string& mapsetName);
void printMapsetNameInHeader(const ImgFile& file, const std::string& mapsetName, Messages& messages);

// Copies header bytes that reached the file into the header area in memory,
// all but the checksum byte, which the write itself keeps there.
void keepHeaderBytes(ImgFile& file, const std::vector<uint8_t>& header);

}  // namespace vuk
