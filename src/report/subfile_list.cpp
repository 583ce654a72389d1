// One row per directory entry that starts a subfile, in directory order,
// with the details of the subfile's header under it.
#include "io/format.h"
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

void printSubfileList(Messages& out, const ImgFile& file) {
  if (file.directory.firstParts.empty() || file.subfiles.empty()) return;
  out.message("\nSub-file         fat     length\n");
  for (const FirstPart& part : file.directory.firstParts) {
    const Subfile* made = file.subfileOf(part);
    if (made == nullptr) {
      out.message(" ???          %6Xh\n", part.dirOffset);
      continue;
    }
    const Subfile& subfile = *made;
    std::string nameAndType(subfile.name.data(), subfile.name.size());
    nameAndType.push_back(' ');
    nameAndType.append(subfile.type.data(), subfile.type.size());
    out.message(" %s %6Xh %9u", printable(nameAndType).c_str(), subfile.dirOffset, subfile.size);
    if (subfile.badData != 0 || subfile.fatDefects != 0) out.message(" ???");
    printSubfileDetails(out, subfile);
    out.message("\n");
  }
}

}  // namespace vuk::report
