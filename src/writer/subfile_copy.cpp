#include "writer/subfile_copy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "img/block_io.h"
#include "io/messages.h"
#include "nt/nt_conversion.h"

namespace vuk {

namespace {

bool startsWithSignature(const uint8_t* data, uint32_t length) {
  return length >= 8 && std::memcmp(data + 2, "GARMIN", 6) == 0;
}

bool copySubfile(const ImgFile& file, const Subfile& subfile, ImageWriter& writer) {
  const bool checkSignature = (signedKinds & maskBit(subfile.kind)) != 0;
  uint8_t* buffer = writer.copyBuffer.data();
  for (uint32_t done = 0; done < subfile.size;) {
    const uint32_t piece = std::min(ImageWriter::copyChunk, subfile.size - done);
    if (!readFromSubfile(file, subfile.firstSlot, done, buffer, piece)) return false;
    if (done == 0 && checkSignature && !startsWithSignature(buffer, piece)) {
      message("Read, wrong data in file %s.\n", file.path.c_str());
      return false;
    }
    if (!writer.append(buffer, piece)) return false;
    done += piece;
  }
  if (!writer.padToBlock()) return false;
  DirectoryName name = directoryName(subfile.name, subfile.type);
  if (writer.renameMaps) std::copy_n(writer.mapName.begin(), 8, name.begin());
  return writer.addDirectoryEntries(subfile.size, name);
}

}  // namespace

bool copyMapSubfiles(const ImgFile& file, const ImgMap& map, ImageWriter& writer, uint32_t kindMask,
                     const RunOptions& options) {
  if (options.convertToNt && map.mapClass == classMpc) {
    if (convertToNtMap(file, map, writer, kindMask)) return true;
    message("Conversion to NT format wasn't done, map %s.\n\n", map.nameText().c_str());
    return false;
  }
  if (map.mapClass == classNt) {
    // The routing and elevation data of an NT map lie inside its GMP.
    if (options.noDem && map.hasDem) warning("==Warning: DEM data not removed from NT map %s.\n", map.nameText().c_str());
    if (options.noRouting && map.hasNod)
      warning("==Warning: NOD data not removed from NT map %s.\n", map.nameText().c_str());
  }
  for (uint32_t i = 0; i < map.subfileCount; ++i) {
    const size_t at = static_cast<size_t>(map.firstSubfile) + i;
    if (at >= file.subfiles.size()) break;
    const Subfile& subfile = file.subfiles[at];
    if ((kindMask & maskBit(subfile.kind)) == 0) continue;
    if (!copySubfile(file, subfile, writer)) return false;
  }
  return true;
}

bool copyStandaloneFile(const ImgFile& file, ImageWriter& writer, const DirectoryName& name) {
  const uint64_t size = file.fileSize;
  uint8_t* buffer = writer.copyBuffer.data();
  for (uint64_t done = 0; done < size;) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(ImageWriter::copyChunk, size - done));
    if (!file.source->readAt(buffer, done, piece) || !writer.append(buffer, piece)) return false;
    done += piece;
  }
  return writer.padToBlock() && writer.addDirectoryEntries(static_cast<uint32_t>(size), name);
}

DirectoryName standaloneDirectoryName(const ImgFile& file) {
  DirectoryName name;
  name.fill(' ');
  auto setType = [&](const char* type) { std::copy_n(type, std::min<size_t>(std::strlen(type), 3), name.begin() + 8); };
  auto nameFromPath = [&] {
    const size_t slash = file.path.rfind('/');
    const std::string base = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
    for (size_t i = 0; i < base.size() && i < 8 && base[i] != '.'; ++i) name[i] = base[i];
  };

  if (file.soloClass == classTrf || file.soloClass == classTyp) {
    const char* type = file.soloClass == classTrf ? "TRF" : "TYP";
    if (file.soloFamilyId != 0) {
      char text[32];
      std::snprintf(text, sizeof text, "I%07X", file.soloFamilyId);
      std::copy_n(text, std::min<size_t>(std::strlen(text), 8), name.begin());
    } else {
      nameFromPath();
    }
    setType(type);
    return name;
  }

  const char* kindType = file.soloKind == kindOther ? "" : typeOfKind(file.soloKind);
  // IDX, QSI and SID have no name of their own here.
  if (file.soloKind == kindIdx || file.soloKind == kindQsi || file.soloKind == kindSid) kindType = "";
  if (*kindType != '\0') {
    setType(kindType);
  } else {
    const size_t dot = file.path.rfind('.');
    if (dot != std::string::npos) {
      const std::string ending = file.path.substr(dot + 1, 3);
      std::copy(ending.begin(), ending.end(), name.begin() + 8);
    }
  }
  nameFromPath();
  return name;
}

}  // namespace vuk
