// One row per map in directory order: name, class, size, subfile count, code
// page, draw priority with the transparent and signed flags, Product and
// Family ID, and the names of its MPS map record.
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

namespace {

void printMapRow(Messages& out, const MapFacts& map, const ReportSettings& settings) {
  out.message(" %s %s %9u%3u", printable(map.name).c_str(), className(map.mapClass), map.totalSize, map.subfileCount);
  if (map.badData) out.message(" ???");

  if (map.codePage != 0) {
    out.message("%6u", map.codePage);
  } else if (map.hasTre || map.hasRecord || map.ids) {
    out.message("      ");
  } else {
    out.message("\n");
    return;
  }

  if (map.hasTre)
    out.message(" %4u %c%c", static_cast<unsigned>(map.drawPriority), map.transparent ? 'T' : ' ', map.signedMap ? 'S' : ' ');
  else if (map.hasRecord || map.ids)
    out.message("        ");

  if (map.ids) out.message("%4u %5u", map.ids->productId, map.ids->familyId);

  if (map.texts) {
    if (map.texts->second.counts) out.message("  %s", printable(map.texts->second.text).c_str());
    if (settings.verbose) printThirdAndFirst(out, *map.texts);
  }
  out.message("\n");
}

}  // namespace

void printMapList(Messages& out, const ImgFile& file, const ReportSettings& settings) {
  if (file.maps.empty()) return;
  out.message("\nMap              length s-f  CP    prio  PID   FID  name\n");
  for (const MapFacts& map : mapFacts(file)) printMapRow(out, map, settings);
}

}  // namespace vuk::report
