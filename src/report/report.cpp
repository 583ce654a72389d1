// Placeholder until the information report lands: it prints nothing yet.
#include "report/report.h"

namespace vuk {

void printReport(const ImgFile&, const RunOptions&) {}

}  // namespace vuk
