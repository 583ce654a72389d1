// The line of an input that is a single subfile saved as a file of its own.
#include "io/format.h"
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

void printStandaloneBlock(Messages& out, const ImgFile& file, const ReportSettings& settings) {
  if (file.soloClass == 0) return;
  const char* name = className(file.soloClass);
  // A map subfile on its own is named by its kind.
  if (file.soloClass == classOther) name = file.soloKind == kindNone ? " ? " : kindName(file.soloKind);
  out.message("\nData %s:  length %6llu", name, static_cast<unsigned long long>(file.fileSize));
  if (file.soloFamilyId != 0 || file.soloProductId != 0)
    out.message(", %s %u, %s %u", "PID", file.soloProductId, "FID", file.soloFamilyId);
  out.message(", %s %s", "name", baseName(file.path).c_str());
  if (settings.verbose && file.soloKind != kindNone && file.solo) printSubfileDetails(out, *file.solo);
  out.message("\n");
}

}  // namespace vuk::report
