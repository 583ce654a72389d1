// The records of the MPS subfile, one line each. Product names ('F') and the
// mapset name ('V') are always listed; the rest only in verbose mode.
#include <algorithm>

#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

namespace {

// Texts of 'F' and 'V' records are shown up to this many characters.
constexpr uint32_t recordTextLimit = 198;

void printLength(Messages& out, uint8_t letter, uint32_t total) { out.message(" %c: %s %u\n", letter, "len.", total); }

// Product: Product and Family ID, then the product name.
void printProduct(Messages& out, const KeptBytes& r, uint32_t t, bool verbose) {
  if (t > 7) {
    std::string name = textUpToZero(r, 7, std::min(t - 7, recordTextLimit));
    out.message(" F: %s %u, %s %u, %s\n", "PID", static_cast<unsigned>(r.u16(3)), "FID", static_cast<unsigned>(r.u16(5)),
            name.c_str());
  } else if (verbose) {
    if (t == 7)
      out.message(" F: %s %u, %s %u\n", "PID", static_cast<unsigned>(r.u16(3)), "FID", static_cast<unsigned>(r.u16(5)));
    else
      printLength(out, 'F', t);
  }
}

// Mapset name, then one byte.
void printMapsetName(Messages& out, const KeptBytes& r, uint32_t t, bool verbose) {
  if (t <= 3) {
    if (verbose) printLength(out, 'V', t);
    return;
  }
  std::string name = textUpToZero(r, 3, std::min(t - 3, recordTextLimit));
  if (r.u8(t - 2) != 0)
    out.message(" V: %s\n", name.c_str());
  else
    out.message(" V: %s (%X)\n", name.c_str(), static_cast<unsigned>(r.u8(t - 1)));
}

// Map: Product and Family ID, and with its map part the map ID, the map
// number, the last value and the three texts.
void printMap(Messages& out, const KeptBytes& r, uint32_t t) {
  out.message(" L: %s %u, %s %u", "PID", static_cast<unsigned>(r.u16(3)), "FID", static_cast<unsigned>(r.u16(5)));
  if (t > 21) {
    out.message(", %s %X, (%u %X)", "map", r.u32(t - 8), r.u32(7), r.u32(t - 4));
    MapTexts texts = mapTexts(r, t - 8);
    out.message(",  %s", texts.second.counts ? texts.second.text.c_str() : "-");
    printThirdAndFirst(out, texts);
  }
  out.message("\n");
}

void printRecord(Messages& out, const KeptBytes& r, uint8_t letter, uint32_t t, bool verbose) {
  if (letter == 'F') return printProduct(out, r, t, verbose);
  if (letter == 'V') return printMapsetName(out, r, t, verbose);
  if (!verbose) return;
  switch (letter) {
    case 'D':
      if (t <= 10)
        printLength(out, 'D', t);
      else
        out.message(" D: %s [%u - %u], (%04X)\n", "levels", static_cast<unsigned>(r.u8(7)), static_cast<unsigned>(r.u8(8)),
                r.u32(3));
      break;
    case 'L':
      if (t <= 6)
        printLength(out, 'L', t);
      else
        printMap(out, r, t);
      break;
    case 'M':
      if (t <= 6)
        printLength(out, 'M', t);
      else if (t <= 12)
        out.message(" M: %s %X\n", "map", r.u32(3));
      else
        out.message(" M: %s %X, %s [%u - %u], (%04X)\n", "map", r.u32(3), "levels", static_cast<unsigned>(r.u8(11)),
                static_cast<unsigned>(r.u8(12)), r.u32(7));
      break;
    case 'P':
      if (t <= 6)
        printLength(out, 'P', t);
      else if (t <= 12)
        out.message(" P: %s %u, %s %u\n", "PID", static_cast<unsigned>(r.u16(3)), "FID", static_cast<unsigned>(r.u16(5)));
      else
        out.message(" P: %s %u, %s %u, (%X %X %X)\n", "PID", static_cast<unsigned>(r.u16(3)), "FID",
                static_cast<unsigned>(r.u16(5)), static_cast<unsigned>(r.u16(7)), static_cast<unsigned>(r.u16(9)),
                static_cast<unsigned>(r.u16(11)));
      break;
    default:
      printLength(out, letter, t);
      break;
  }
}

}  // namespace

void printMpsRecords(Messages& out, const ImgFile& file, const ReportSettings& settings) {
  if (file.mpsLength == 0 || file.mpsData.empty()) return;
  out.message("\nData MPS\n");
  for (const MpsRecordRef& record : file.mpsRecords) {
    KeptBytes bytes(file.recordBytes(record));
    if (bytes.size() == 0) continue;  // not within the data the reader kept
    printRecord(out, bytes, record.letter, record.length, settings.verbose);
  }
}

}  // namespace vuk::report
