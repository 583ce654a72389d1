#include "writer/subfile_copy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "img/block_io.h"
#include "io/format.h"

namespace vuk {

namespace {

bool startsWithSignature(const uint8_t* data, uint32_t length) {
  return length >= 8 && std::memcmp(data + 2, "GARMIN", 6) == 0;
}

DirectoryName renamed(DirectoryName name, const CopySettings& settings) {
  if (settings.rename) std::copy(settings.rename->begin(), settings.rename->end(), name.begin());
  return name;
}

bool copySubfile(const ImgFile& file, const Subfile& subfile, ImageWriter& writer, const CopySettings& settings,
                 Messages& messages) {
  const bool checkSignature = (signedKinds & maskBit(subfile.kind)) != 0;
  const bool copied = writer.appendFrom(subfile.size, [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
    if (!readFromSubfile(file, subfile.firstSlot, static_cast<uint32_t>(offset), buffer, count)) return false;
    if (offset == 0 && checkSignature && !startsWithSignature(buffer, count)) {
      messages.message("Read, wrong data in file %s.\n", file.path.c_str());
      return false;
    }
    return true;
  });
  return copied && writer.endSubfile(renamed(directoryName(subfile.name, subfile.type), settings));
}

bool writeConverted(const ConvertedSubfile& converted, ImageWriter& writer, const CopySettings& settings) {
  return writer.append(converted.bytes.data(), converted.bytes.size()) &&
         writer.endSubfile(renamed(converted.name, settings));
}

}  // namespace

bool copyMapSubfiles(const ImgFile& file, const ImgMap& map, ImageWriter& writer, uint32_t kindMask,
                     const CopySettings& settings, Messages& messages) {
  const std::span<const Subfile> subfiles = file.subfilesOf(map);
  if (settings.convertClassicMaps && map.mapClass == classMpc) {
    std::optional<ConvertedSubfile> converted = settings.convertClassicMaps(file, subfiles, kindMask);
    if (converted && writeConverted(*converted, writer, settings)) return true;
    messages.message("Conversion to NT format wasn't done, map %s.\n\n", map.nameText().c_str());
    return false;
  }
  if (map.mapClass == classNt) {
    // The routing and elevation data of an NT map lie inside its GMP.
    if (settings.demLeftOut && map.hasDem)
      messages.warning("==Warning: DEM data not removed from NT map %s.\n", map.nameText().c_str());
    if (settings.nodLeftOut && map.hasNod)
      messages.warning("==Warning: NOD data not removed from NT map %s.\n", map.nameText().c_str());
  }
  for (const Subfile& subfile : subfiles) {
    if ((kindMask & maskBit(subfile.kind)) == 0) continue;
    if (isBlankName(renamed(directoryName(subfile.name, subfile.type), settings))) {
      messages.warning("== Warning: subfile with a blank name left out, file %s.\n", file.path.c_str());
      continue;
    }
    if (!copySubfile(file, subfile, writer, settings, messages)) return false;
  }
  return true;
}

bool copyStandaloneFile(const ImgFile& file, ImageWriter& writer, const DirectoryName& name) {
  const bool copied = writer.appendFrom(file.fileSize, [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
    return file.source->readAt(buffer, offset, count);
  });
  return copied && writer.endSubfile(name);
}

bool isBlankName(const DirectoryName& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

DirectoryName standaloneDirectoryName(const ImgFile& file, uint32_t position) {
  DirectoryName name;
  name.fill(' ');
  auto setType = [&](const char* type) { std::copy_n(type, std::min<size_t>(std::strlen(type), 3), name.begin() + 8); };
  auto nameFromPath = [&] {
    const std::string base = baseName(file.path);
    for (size_t i = 0; i < base.size() && i < 8 && base[i] != '.'; ++i) name[i] = base[i];
    if (std::all_of(name.begin(), name.begin() + 8, [](char c) { return c == ' '; })) {
      char text[16];
      std::snprintf(text, sizeof text, "FILE%04u", position % 10000);
      std::copy_n(text, 8, name.begin());
    }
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
