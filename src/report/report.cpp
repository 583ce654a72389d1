// The information report of one input file: what the reader found, printed
// from memory alone; the file is not read again and nothing can fail.
#include "report/report.h"

#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk {

void printReport(Messages& out, const ImgFile& file, const ReportSettings& settings) {
  // Each report stands between two empty lines on either side.
  out.message("\n\n");
  report::printFileLines(out, file);
  report::printHeaderLines(out, file, settings);
  if (settings.verbose) report::printSubfileList(out, file);
  report::printMapList(out, file, settings);
  report::printStandaloneBlock(out, file, settings);
  report::printMpsRecords(out, file, settings);
  out.message("\n\n");
}

}  // namespace vuk
