// The records of the MPS subfile, one line each. Product names ('F') and the
// mapset name ('V') are always listed; the rest only in verbose mode.
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

namespace {

void printIds(Messages& out, uint8_t letter, const ProductPair& ids) {
  out.message(" %c: %s %u, %s %u", letter, "PID", ids.productId, "FID", ids.familyId);
}

void printRecord(Messages& out, const MpsRecordFacts& r, bool verbose) {
  const bool listed = (r.letter == 'F' || r.letter == 'V') && r.name;
  if (!verbose && !listed) return;
  if (!r.ids && !r.name && !r.mapId && !r.levels) {
    out.message(" %c: %s %u\n", r.letter, "len.", r.length);
    return;
  }
  switch (r.letter) {
    case 'F':
      printIds(out, 'F', *r.ids);
      if (r.name) out.message(", %s", printable(*r.name).c_str());
      break;
    case 'V':
      out.message(" V: %s", printable(*r.name).c_str());
      if (r.lastByte) out.message(" (%X)", static_cast<unsigned>(*r.lastByte));
      break;
    case 'D':
      out.message(" D: %s [%u - %u], (%04X)", "levels", static_cast<unsigned>(r.levels->first),
                  static_cast<unsigned>(r.levels->second), *r.levelValue);
      break;
    case 'L':
      printIds(out, 'L', *r.ids);
      if (r.mapId) {
        out.message(", %s %X, (%u %X)", "map", *r.mapId, *r.mapNumber, *r.lastValue);
        out.message(",  %s", r.texts->second.counts ? printable(r.texts->second.text).c_str() : "-");
        printThirdAndFirst(out, *r.texts);
      }
      break;
    case 'M':
      out.message(" M: %s %X", "map", *r.mapId);
      if (r.levels)
        out.message(", %s [%u - %u], (%04X)", "levels", static_cast<unsigned>(r.levels->first),
                    static_cast<unsigned>(r.levels->second), *r.levelValue);
      break;
    case 'P':
      printIds(out, 'P', *r.ids);
      if (r.values)
        out.message(", (%X %X %X)", static_cast<unsigned>((*r.values)[0]), static_cast<unsigned>((*r.values)[1]),
                    static_cast<unsigned>((*r.values)[2]));
      break;
    default:
      break;
  }
  out.message("\n");
}

}  // namespace

void printThirdAndFirst(Messages& out, const MapTexts& texts) {
  const std::string third = printable(texts.third.text);
  const std::string first = printable(texts.first.text);
  out.message("  >%s", texts.third.counts ? third.c_str() : "-");
  if (texts.first.counts && texts.third.counts && first == third) return;
  out.message("  >%s", texts.first.counts ? first.c_str() : "-");
}

void printMpsRecords(Messages& out, const ImgFile& file, const ReportSettings& settings) {
  if (file.mpsLength == 0 || file.mpsData.empty()) return;
  out.message("\nData MPS\n");
  for (const MpsRecordFacts& record : mpsRecordFacts(file)) printRecord(out, record, settings.verbose);
}

}  // namespace vuk::report
