// The texts of an MPS map record, shared by the map list and the record
// listing.
#include "io/format.h"
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

namespace {

constexpr uint32_t firstTextOffset = 11;

// The text that starts at start and must end (with its zero byte) before end.
// found tells whether that zero byte was met; next is the offset behind it.
bool boundedText(const KeptBytes& record, uint32_t start, uint32_t end, MapTexts::Text& text, uint32_t& next) {
  for (uint32_t at = start; at < end && record.holds(at, 1); ++at) {
    uint8_t c = record.u8(at);
    if (c == 0) {
      text.counts = at > start;
      next = at + 1;
      return true;
    }
    text.text.push_back(printableByte(c));
  }
  text.text.clear();
  return false;
}

}  // namespace

MapTexts mapTexts(const KeptBytes& record, uint32_t end) {
  MapTexts texts;
  uint32_t next = firstTextOffset;
  if (boundedText(record, next, end, texts.first, next) && boundedText(record, next, end, texts.second, next))
    boundedText(record, next, end, texts.third, next);
  return texts;
}

void printThirdAndFirst(Messages& out, const MapTexts& texts) {
  out.message("  >%s", texts.third.counts ? texts.third.text.c_str() : "-");
  if (texts.first.counts && texts.third.counts && texts.first.text == texts.third.text) return;
  out.message("  >%s", texts.first.counts ? texts.first.text.c_str() : "-");
}

}  // namespace vuk::report
