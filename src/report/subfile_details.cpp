// The details that the reader kept of a subfile's header, shown under its
// row in verbose mode: TRE, then LBL, then DEM, then the auxiliary kinds.
#include <cmath>

#include "img/dem_layout.h"
#include "img/tre_layout.h"
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

namespace {

// Free text segments of a TRE header are cut at this many characters.
constexpr size_t segmentLimit = 198;

// One line per product record: Product ID (third byte), Family ID (first two
// bytes) and region (fourth and fifth bytes).
void printProductRecords(Messages& out, const ProductSection& product) {
  if (!product.present()) return;
  KeptBytes records(product.records);
  for (uint64_t i = 0; i < product.recordCount; ++i) {
    uint64_t base = i * product.recordSize;
    if (!records.holds(base, 1)) break;
    out.message("\n\t%s %u, %s %u, %s %u,%u", "PID", static_cast<unsigned>(records.u8(base + 2)), "FID",
            static_cast<unsigned>(records.u16(base)), "region", static_cast<unsigned>(records.u8(base + 3)),
            static_cast<unsigned>(records.u8(base + 4)));
  }
}

// The text between the end of the header and the first section, one line per
// segment: a zero byte or a line feed ends a segment, and so does any byte
// that comes when the segment is full (that byte is lost); other control
// bytes show as dots.
void printFreeText(Messages& out, const TreInfo& tre, const KeptBytes& header) {
  if (tre.textLimit == 0) return;
  std::string segment;
  auto flush = [&out, &segment] {
    if (!segment.empty()) out.message("\n\t%s", segment.c_str());
    segment.clear();
  };
  for (uint64_t at = header.u16(0); at + 1 < tre.textLimit && header.holds(at, 1); ++at) {
    uint8_t c = header.u8(at);
    if (c == 0 || c == '\n' || segment.size() >= segmentLimit) {
      flush();
    } else {
      segment.push_back(printableByte(c));
    }
  }
  flush();
}

void printTreDetails(Messages& out, const TreInfo& tre) {
  KeptBytes header(tre.header);
  const uint32_t headerLength = header.u16(0);
  if (headerLength > tre::mapIdAbove)
    out.message("\n\t%s %x (%u)", "map", header.u32(tre::mapId), header.u32(tre::mapId));
  printProductRecords(out, tre.product);

  out.message("\n\t%s %s", "date", headerDate(header, tre::date).c_str());
  const uint8_t flags = header.u8(tre::flags);
  out.message("\n\t%s %u, %s %u %u %u %u", "priority", static_cast<unsigned>(header.u8(tre::drawPriority)), "parameters",
              static_cast<unsigned>(header.u8(tre::displayParameters)),
              static_cast<unsigned>(header.u8(tre::displayParameters + 1)),
              static_cast<unsigned>(header.u8(tre::displayParameters + 2)), static_cast<unsigned>(flags));
  if (flags & tre::transparentFlag) out.message(", %s", "transparent");
  if (tre::isSignedMap(headerLength, header.u32(tre::signatureFirst), header.u32(tre::signatureSecond)))
    out.message(", %s", "signed");

  // Zoom levels: 4-byte records of zoom byte, bits per coordinate and count.
  // Record 0 is always shown (as zeros when the table is empty).
  KeptBytes levels(tre.levelTable);
  const uint64_t levelCount = levels.size() / 4;
  out.message("\n\t%s [%u", "levels", static_cast<unsigned>(levels.u8(1)));
  for (uint64_t i = 1; i < levelCount; ++i) out.message(",%u", static_cast<unsigned>(levels.u8(4 * i + 1)));
  out.message("], %s [%x", "zoom", static_cast<unsigned>(levels.u8(0)));
  for (uint64_t i = 1; i < levelCount; ++i) out.message(",%x", static_cast<unsigned>(levels.u8(4 * i)));
  out.message("]");

  out.message("\n\tN: %3.6lf, S: %3.6lf, W: %3.6lf, E: %3.6lf", boundDegrees(header.u24(tre::northBound), false),
              boundDegrees(header.u24(tre::southBound), true), boundDegrees(header.u24(tre::westBound), true),
              boundDegrees(header.u24(tre::eastBound), false));
  printFreeText(out, tre, header);
}

void printLblDetails(Messages& out, const LblInfo& lbl) {
  out.message("\n\t%s %4u", "CP", lbl.codePage);
  if (!lbl.sortText.empty()) out.message(", %s", printable(lbl.sortText).c_str());
  if (lbl.hasExtraValues && lbl.pictureRecordSize != 0) {
    uint32_t bitmaps = lbl.pictureTableSize / lbl.pictureRecordSize;
    if (bitmaps != 0 && lbl.pictureDataSize != 0)
      out.message("\n\t%s %u, %s %u (%u)", "Bitmaps", bitmaps, "size", lbl.pictureDataSize, static_cast<unsigned>(lbl.pictureRecordSize));
  }
}

// Zoom-level count and the north-west corner of the first level, in units of
// 360 / 2^32 degrees.
void printDemDetails(Messages& out, const DemInfo& dem) {
  KeptBytes header(dem.header);
  KeptBytes record(dem.firstRecord);
  const unsigned levels = header.u16(dem::recordCount);
  if (levels == 0 || header.u16(dem::recordSize) < 48 || !record.holds(0x28, 8)) return;
  const double unit = 360.0 / 4294967296.0;
  out.message("\n\t%s: %u, N: %3.6lf, W: %3.6lf", "DEM layers", levels,
          static_cast<int32_t>(record.u32(0x2c)) * unit, static_cast<int32_t>(record.u32(0x28)) * unit);
}

void printAuxDetails(Messages& out, const AuxInfo& aux) {
  KeptBytes header(aux.header);
  switch (aux.kind) {
    case kindTyp:
      out.message("\n\t%s %s, %s %4u, %s %u, %s %u", "date", headerDate(header, 0x0e).c_str(), "CP", aux.codePage, "PID",
              aux.productId, "FID", aux.familyId);
      break;
    case kindTrf:
      out.message("\n\t%s %s, %s %4u", "date", headerDate(header, 0x0e).c_str(), "CP", aux.codePage);
      break;
    case kindMmr: {
      if (aux.storedValue != 0) out.message("\n\t%s %x (%u)", "map", aux.storedValue, aux.storedValue);
      printProductRecords(out, aux.product);
      std::string text = shortText(header, 0x0e, 19);
      if (!text.empty())
        out.message("\n\t%s %4u, %s", "CP", aux.codePage, text.c_str());
      else
        out.message("\n\t%s %4u", "CP", aux.codePage);
      break;
    }
    case kindMd2:
      out.message("\n\t%s %s", "date", headerDate(header, 0x04).c_str());
      if (header.u8(0x5b) != 0) out.message("\n\t%s", shortText(header, 0x5b, 13).c_str());
      break;
    case kindIdx:
      out.message("\n\t%s %s", "date", headerDate(header, 0x1a).c_str());
      break;
    case kindQsi:
      out.message("\n\t%s %u", "FID", aux.familyId);
      break;
    case kindJcv: {
      out.message("\n\t%s %s", "date", headerDate(header, 0x0e).c_str());
      std::string text = shortText(header, 0x15, 12);
      if (!text.empty()) out.message("\n\t%s", text.c_str());
      if (aux.hasJcvValues && aux.jcvValues[0] != 0 && aux.jcvValues[1] != 0)
        out.message("\n\t%s %u*%u", "picture size", aux.jcvValues[0], aux.jcvValues[1]);
      break;
    }
    default:
      break;
  }
}

}  // namespace

void printSubfileDetails(Messages& out, const Subfile& subfile) {
  if (subfile.tre()) printTreDetails(out, *subfile.tre());
  if (subfile.lbl()) printLblDetails(out, *subfile.lbl());
  if (subfile.dem()) printDemDetails(out, *subfile.dem());
  if (subfile.aux()) printAuxDetails(out, *subfile.aux());
}

}  // namespace vuk::report
