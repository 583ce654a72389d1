// The first lines of a report: the file itself and the container header.
#include "img/header_sector.h"
#include "img/product_code.h"
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

namespace {

// The product code: 12 characters of 6 bits each (plus 32), four to each
// group of 3 bytes; the group at 0x36 holds the first four, the one at 0x30
// the last four. Trailing blanks are dropped.
std::string productCode(const KeptBytes& header) {
  uint8_t packed[packedProductCodeLength];
  for (size_t i = 0; i < packedProductCodeLength; ++i) packed[i] = header.u8(headersector::productCode + i);
  return unpackProductCode(packed);
}

// The mapset description without the blanks and control bytes at its end;
// its first character stays even when it is one of them (a zero byte ends
// the text).
std::string mapsetDescription(const ImgFile& file, const KeptBytes& header) {
  std::string text = file.description();
  if (const uint8_t first = header.u8(headersector::descriptionFirst); text.empty() && first != 0)
    text.push_back(static_cast<char>(first));
  return printable(std::move(text));
}

}  // namespace

void printFileLines(Messages& out, const ImgFile& file) {
  out.message("File:\t\t%s, length %llu\n", file.path.c_str(), static_cast<unsigned long long>(file.fileSize));
  if (file.loadStatus != 0 || file.fatDefects != 0) out.message("File format errors (%i)\n", static_cast<int>(file.loadStatus));
}

void printHeaderLines(Messages& out, const ImgFile& file, const ReportSettings& settings) {
  if (file.fatEnd() == 0 || file.headerArea.empty()) return;
  KeptBytes header(file.headerArea);

  std::string signature;
  for (uint32_t i = 0; i < 6; ++i) signature.push_back(static_cast<char>(header.u8(headersector::signatureDisk + i)));
  out.message("%-10s\t%s, %s, XOR %02X, V %u.%02u, Ms %u", "Header:  ",
          headerDate(header, headersector::creationDate).c_str(), signature.c_str(),
          static_cast<unsigned>(file.scrambleByte()), static_cast<unsigned>(header.u8(headersector::versionMajor)),
          static_cast<unsigned>(header.u8(headersector::versionMinor)),
          static_cast<unsigned>(header.u8(headersector::mapSourceFlag)));
  if (std::string code = productCode(header); !code.empty()) out.message(", %s", code.c_str());
  out.message("\n");
  out.message("%-10s\t%s\n", "Mapset:  ", mapsetDescription(file, header).c_str());

  if (settings.verbose) {
    out.message("fat:\t\t%Xh - %Xh - %Xh, block %u\n", file.directory.firstFatOffset, file.directory.fatStart, file.fatEnd(),
            file.blockSize);
    out.message("maps:\t\t%u, sub-files %u\n", static_cast<unsigned>(file.maps.size()),
            static_cast<unsigned>(file.subfiles.size()));
  }
}

}  // namespace vuk::report
