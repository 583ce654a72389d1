// The information report as JSON: one object per input, made from the same
// facts as the text report.
#pragma once

#include <string>
#include <vector>

#include "img/img_file.h"
#include "io/json_writer.h"

namespace vuk {

// The version of the document's layout; it grows when a field changes its
// meaning or goes, not when one is added.
inline constexpr unsigned jsonReportVersion = 1;

// The object of one input: what it holds, the lines its loading printed
// and, for a file that could not be loaded, error.
void writeJsonReport(JsonWriter& json, const ImgFile& file, const std::vector<std::string>& messages,
                     const std::string& error);

// Bytes of a code page as UTF-8; a byte that does not decode becomes \xNN.
std::string decodedText(uint32_t codePage, const std::string& bytes);

}  // namespace vuk
