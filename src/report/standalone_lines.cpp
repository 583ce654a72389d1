// The line of an input that is a single subfile saved as a file of its own.
#include "io/format.h"
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

void printStandaloneBlock(const ImgFile& file, const RunOptions& options) {
  if (file.soloClass == 0) return;
  const char* name = className(file.soloClass);
  // A map subfile on its own is named by its kind.
  if (file.soloClass == classOther) name = file.soloKind == kindNone ? " ? " : kindName(file.soloKind);
  message("\nData %s:  length %6llu", name, static_cast<unsigned long long>(file.soloSize));
  if (file.soloFamilyId != 0 || file.soloProductId != 0)
    message(", %s %u, %s %u", "PID", file.soloProductId, "FID", file.soloFamilyId);
  message(", %s %s", "name", baseName(file.path).c_str());
  if (options.verbose && file.soloKind != kindNone && file.solo) printSubfileDetails(*file.solo);
  message("\n");
}

}  // namespace vuk::report
