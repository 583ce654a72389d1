// The information report of one input file (-i).
#pragma once

#include "img/img_file.h"
#include "io/messages.h"

namespace vuk {

struct ReportSettings {
  bool verbose = false;  // the directory, subfile details and more of each record
};

void printReport(Messages& out, const ImgFile& file, const ReportSettings& settings);

}  // namespace vuk
