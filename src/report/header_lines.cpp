// The first lines of a report: the file itself and the container header.
#include "io/messages.h"
#include "report/report_sections.h"

namespace vuk::report {

void printFileLines(Messages& out, const ImgFile& file) {
  out.message("File:\t\t%s, length %llu\n", file.path.c_str(), static_cast<unsigned long long>(file.fileSize));
  if (file.loadStatus != 0 || file.fatDefects != 0) out.message("File format errors (%i)\n", static_cast<int>(file.loadStatus));
}

void printHeaderLines(Messages& out, const ImgFile& file, const ReportSettings& settings) {
  const std::optional<HeaderFacts> header = headerFacts(file);
  if (!header) return;
  out.message("%-10s\t%s, %s, XOR %02X, V %u.%02u, Ms %u", "Header:  ", header->date.c_str(), header->signature.c_str(),
              static_cast<unsigned>(header->scrambleByte), static_cast<unsigned>(header->versionMajor),
              static_cast<unsigned>(header->versionMinor), static_cast<unsigned>(header->mapSourceFlag));
  if (!header->productCode.empty()) out.message(", %s", header->productCode.c_str());
  out.message("\n");
  out.message("%-10s\t%s\n", "Mapset:  ", printable(header->description).c_str());

  if (settings.verbose) {
    out.message("fat:\t\t%Xh - %Xh - %Xh, block %u\n", file.directory.firstFatOffset, file.directory.fatStart, file.fatEnd(),
            file.blockSize);
    out.message("maps:\t\t%u, sub-files %u\n", static_cast<unsigned>(file.maps.size()),
            static_cast<unsigned>(file.subfiles.size()));
  }
}

}  // namespace vuk::report
