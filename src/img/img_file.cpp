#include "img/img_file.h"

#include <algorithm>

namespace vuk {

std::string Subfile::nameType() const {
  std::string text(name.data(), name.size());
  text.append(type.data(), type.size());
  return printable(std::move(text));
}

bool ImgFile::openSource(Messages& messages) {
  auto file = std::make_unique<FileSource>();
  if (!file->open(path, messages)) return false;
  source = std::move(file);
  return true;
}

std::span<const Subfile> ImgFile::subfilesOf(const ImgMap& map) const {
  if (map.firstSubfile >= subfiles.size()) return {};
  const size_t count = std::min<size_t>(map.subfileCount, subfiles.size() - map.firstSubfile);
  return std::span<const Subfile>(subfiles).subspan(map.firstSubfile, count);
}

uint32_t ImgFile::codePage(const ImgMap& map) const {
  if (const LblInfo* info = lbl(map)) return info->codePage;
  if (const AuxInfo* info = aux(map)) return info->codePage;
  return 0;
}

}  // namespace vuk
