// The line of an input that is a single subfile saved as a file of its own.
#include "io/format.h"
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

void printStandaloneBlock(Messages& out, const ImgFile& file, const ReportSettings& settings) {
  const std::optional<StandaloneFacts> solo = standaloneFacts(file);
  if (!solo) return;
  out.message("\nData %s:  length %6llu", solo->kindName.c_str(), static_cast<unsigned long long>(solo->size));
  if (solo->familyId != 0 || solo->productId != 0)
    out.message(", %s %u, %s %u", "PID", solo->productId, "FID", solo->familyId);
  out.message(", %s %s", "name", solo->name.c_str());
  if (settings.verbose && file.soloKind != kindNone && file.solo) printSubfileDetails(out, *file.solo);
  out.message("\n");
}

}  // namespace vuk::report
