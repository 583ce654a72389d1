// Groups the subfiles of a container into maps: the subfiles of one map are
// consecutive in the sorted subfile list and share one name; an SRT joins the
// index, classic or NT map of its name.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "img/map_numbers.h"
#include "img/reader.h"
#include "io/messages.h"

namespace vuk {

namespace {

constexpr size_t mostCodePagesCounted = 20;

// An SRT belongs to the index, classic or NT map of the same name.
bool classesJoin(uint32_t mapClass, uint32_t subfileClass) {
  if (mapClass == subfileClass) return true;
  auto sortsWith = [](uint32_t a, uint32_t b) {
    return a == classSrt && (b == classIndex || b == classMpc || b == classNt);
  };
  return sortsWith(mapClass, subfileClass) || sortsWith(subfileClass, mapClass);
}

bool joinsMap(const ImgMap& map, const Subfile& subfile) {
  if (map.kindMask & maskBit(subfile.kind)) return false;
  if (!classesJoin(map.mapClass, classOfKind(subfile.kind))) return false;
  if (map.mapClass == classOther && std::memcmp(subfile.type.data(), map.typeName.data(), 3) != 0) return false;
  return std::memcmp(subfile.name.data(), map.name.data(), 8) == 0;
}

ImgMap startMap(const Subfile& subfile, uint32_t index, const ImgMap* previous) {
  ImgMap map;
  map.mapClass = classOfKind(subfile.kind);
  map.name = subfile.name;
  if (map.mapClass == classOther) map.typeName = subfile.type;
  map.kindMask = maskBit(subfile.kind);
  map.totalSize = subfile.size;
  map.subfileCount = 1;
  map.firstSubfile = index;
  map.fatDefects = subfile.fatDefects;
  // Two maps of one name and class that the grouping had to keep apart.
  if (previous != nullptr && previous->name == map.name && previous->mapClass == map.mapClass)
    map.sequence = previous->sequence + 1;
  return map;
}

void joinMap(ImgMap& map, const Subfile& subfile) {
  map.totalSize += subfile.size;
  ++map.subfileCount;
  map.kindMask |= maskBit(subfile.kind);
  map.fatDefects |= subfile.fatDefects;
  // A map that began with its SRT becomes the map the SRT sorts for.
  if (map.mapClass == classSrt) map.mapClass = classOfKind(subfile.kind);
}

// What the map learns from each of its subfiles: the map number its first
// TRE information carries, and the count of subfiles with bad data.
void takeSubfileInfo(ImgMap& map, const Subfile& subfile, bool firstTre) {
  if (firstTre) map.mapNumber = subfile.tre()->mapId;
  if (subfile.badData && map.badDataCount < 0xff) ++map.badDataCount;
}

// Maps in the order of the first directory entries of their subfiles.
bool fillMapOrder(ImgFile& file, Messages& messages) {
  file.mapOrder.reserve(file.maps.size());
  for (const FirstPart& part : file.directory.firstParts) {
    const Subfile* subfile = file.subfileOf(part);
    ImgMap* map = subfile != nullptr ? file.mapOf(*subfile) : nullptr;
    if (map == nullptr || map->listed) continue;
    map->listed = true;
    file.mapOrder.push_back(static_cast<uint32_t>(subfile->map));
  }
  if (file.mapOrder.size() != file.maps.size()) {
    messages.line("Map analyse error.");
    return false;
  }
  return true;
}

// Classic and NT maps without a map ID in their TRE take it from a name such
// as I0012345 or 00074565.
void mapNumbersFromNames(ImgFile& file) {
  for (ImgMap& map : file.maps) {
    if (!map.isClassicOrNt()) continue;
    if (map.mapNumber != 0 || static_cast<unsigned char>(map.name[7]) <= ' ') continue;
    map.mapNumber = mapNumberFromName(map.name);
  }
}

}  // namespace

bool buildMaps(ImgFile& file, Messages& messages) {
  file.maps.clear();
  file.mapOrder.clear();
  if (file.subfiles.empty()) return true;
  for (size_t i = 0; i < file.subfiles.size(); ++i) {
    Subfile& subfile = file.subfiles[i];
    if (file.maps.empty() || !joinsMap(file.maps.back(), subfile)) {
      const ImgMap* previous = file.maps.empty() ? nullptr : &file.maps.back();
      ImgMap map = startMap(subfile, static_cast<uint32_t>(i), previous);
      file.maps.push_back(std::move(map));
    } else {
      joinMap(file.maps.back(), subfile);
    }
    const bool firstTre = subfile.tre() != nullptr && file.subfileWith(file.maps.back(), HeaderPart::tre) == &subfile;
    takeSubfileInfo(file.maps.back(), subfile, firstTre);
    subfile.map = static_cast<int32_t>(file.maps.size() - 1);
  }
  if (!fillMapOrder(file, messages)) return false;
  mapNumbersFromNames(file);
  return true;
}

void chooseFileCodePage(ImgFile& file) {
  std::vector<std::pair<uint32_t, uint32_t>> counts;  // code page, maps using it; in order first met
  counts.reserve(mostCodePagesCounted);
  for (const auto& [index, map] : file.mapsInOrder()) {
    uint32_t codePage = file.codePage(map);
    if (codePage == 0) continue;
    auto known = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == codePage; });
    if (known != counts.end()) {
      ++known->second;
    } else if (counts.size() < mostCodePagesCounted) {
      counts.emplace_back(codePage, 1);
    }
  }
  uint32_t best = 0;
  uint32_t bestCount = 0;
  for (const auto& [codePage, count] : counts) {
    if (count > bestCount) {
      best = codePage;
      bestCount = count;
    }
  }
  file.fileCodePage = best;
}

}  // namespace vuk
