// The information report of one input file: what the reader found, printed
// from memory alone; the file is not read again and nothing can fail.
#include "report/report.h"

#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk {

void printReport(const ImgFile& file, const RunOptions& options) {
  // Each report stands between two empty lines on either side.
  message("\n\n");
  report::printFileLines(file);
  report::printHeaderLines(file, options);
  if (options.verbose) report::printSubfileList(file);
  report::printMapList(file, options);
  report::printStandaloneBlock(file, options);
  report::printMpsRecords(file, options);
  message("\n\n");
}

}  // namespace vuk
