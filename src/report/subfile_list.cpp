// One row per directory entry that starts a subfile, in directory order,
// with the details of the subfile's header under it.
#include "io/format.h"
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

void printSubfileList(Messages& out, const ImgFile& file) {
  if (file.directory.firstParts.empty() || file.subfiles.empty()) return;
  out.message("\nSub-file         fat     length\n");
  const std::vector<SubfileFacts> subfiles = subfileFacts(file);
  for (size_t i = 0; i < subfiles.size(); ++i) {
    const SubfileFacts& subfile = subfiles[i];
    if (!subfile.made) {
      out.message(" ???          %6Xh\n", subfile.dirOffset);
      continue;
    }
    out.message(" %s %6Xh %9u", printable(subfile.name + ' ' + subfile.type).c_str(), subfile.dirOffset, subfile.size);
    if (subfile.damaged) out.message(" ???");
    printSubfileDetails(out, *file.subfileOf(file.directory.firstParts[i]));
    out.message("\n");
  }
}

}  // namespace vuk::report
