#include "modify/header_edits.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "img/header_dates.h"
#include "img/header_sector.h"
#include "img/product_code.h"
#include "io/byte_patches.h"
#include "io/bytes.h"
#include "modify/in_place_edit.h"

namespace vuk {

namespace hs = headersector;

namespace {

constexpr uint32_t headerEditLength = 80;    // the header bytes the header edit writes
constexpr uint32_t descriptionEditLength = 256;
constexpr size_t descriptionLength = hs::descriptionFirstLength + hs::descriptionSecondLength;

// Writes the first header.size() bytes of the header and keeps them in the
// model once they are in the file.
bool writeHeaderBytes(ImgFile& file, const std::vector<uint8_t>& header, Messages& messages) {
  InPlaceEdit edit(file, messages);
  if (!edit.open()) return false;
  edit.fileBytes(0, header.data(), header.size());
  if (!edit.write(ChecksumRule::keep)) return false;
  keepHeaderBytes(file, header);
  return true;
}

}  // namespace

void keepHeaderBytes(ImgFile& file, const std::vector<uint8_t>& header) {
  const uint8_t checksum = file.headerArea[checksumPosition];
  std::copy(header.begin(), header.end(), file.headerArea.begin());
  file.headerArea[checksumPosition] = checksum;
}

bool editHeader(ImgFile& file, const ModifySettings& settings, const RunContext& context) {
  if (file.headerArea.size() < headerEditLength) return true;
  std::vector<uint8_t> header(file.headerArea.begin(), file.headerArea.begin() + headerEditLength);

  bool changed = false;
  if (settings.refreshHeaderDate) {
    stampHeaderDates(header.data(), context.time, true);
    changed = true;
  }
  auto set = [&](uint32_t at, const std::optional<uint8_t>& value) {
    if (value && header[at] != *value) {
      header[at] = *value;
      changed = true;
    }
  };
  set(hs::versionMajor, settings.versionMajor);
  set(hs::versionMinor, settings.versionMinor);
  set(hs::mapSourceFlag, settings.mapSourceFlag);
  if (settings.productCode) {
    uint8_t packed[9];
    packProductCode(packed, *settings.productCode);
    if (std::memcmp(packed, header.data() + hs::productCode, sizeof packed) != 0) {
      std::memcpy(header.data() + hs::productCode, packed, sizeof packed);
      changed = true;
    }
  }
  if (!changed) return true;
  if (!writeHeaderBytes(file, header, context.messages)) return false;

  if (settings.refreshHeaderDate) context.messages.message("Refresh header date, file %s.\n", file.path.c_str());
  if (settings.versionGiven()) {
    std::string code = unpackProductCode(header.data() + hs::productCode);
    if (!code.empty()) code.insert(0, ", ");
    context.messages.message("Header map version %u.%02u, Ms %u%s, file %s.\n", header[hs::versionMajor],
                             header[hs::versionMinor], header[hs::mapSourceFlag], printable(code).c_str(),
                             file.path.c_str());
  }
  return true;
}

std::vector<uint8_t> headerWithMapsetName(const ImgFile& file, const std::string& mapsetName) {
  if (file.headerArea.size() < descriptionEditLength) return {};
  std::string text = mapsetName.substr(0, descriptionLength);
  text.resize(descriptionLength, ' ');
  std::vector<uint8_t> header(file.headerArea.begin(), file.headerArea.begin() + descriptionEditLength);
  std::memcpy(header.data() + hs::descriptionFirst, text.data(), hs::descriptionFirstLength);
  std::memcpy(header.data() + hs::descriptionSecond, text.data() + hs::descriptionFirstLength,
              hs::descriptionSecondLength);
  return header;
}

void printMapsetNameInHeader(const ImgFile& file, const std::string& mapsetName, Messages& messages) {
  messages.message("File %s write mapset name [%.50s] into header.\n", file.path.c_str(), mapsetName.c_str());
}

bool writeMapsetNameIntoHeader(ImgFile& file, const ModifySettings& settings, const RunContext& context) {
  if (!settings.mapsetName) return true;
  const std::vector<uint8_t> header = headerWithMapsetName(file, *settings.mapsetName);
  if (header.empty()) return true;
  if (!writeHeaderBytes(file, header, context.messages)) return false;
  printMapsetNameInHeader(file, *settings.mapsetName, context.messages);
  return true;
}

}  // namespace vuk
