/*
 * Carries subfiles from the inputs into the new image. Each source of bytes (a subfile of a map, a
 * converted map, a whole stand-alone file) is wrapped in a PieceReader that fills a buffer from a
 * given offset, and writeUnlessNamed pulls the data through it, either to append it or to compare
 * it with a subfile of the same name written before. Names are settled first, including a rename,
 * because that comparison goes by the final directory name. A false result means a failure that
 * has already been reported.
 */
#include "writer/subfile_copy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "img/block_io.h"
#include "io/format.h"

namespace vuk {

namespace {

bool startsWithSignature(const uint8_t* data, uint32_t length) {
  // The signature fills bytes 2 to 7, so a piece shorter than 8 bytes can't hold it and is refused
  // before the comparison reads past its end.
  return length >= 8 && std::memcmp(data + 2, "GARMIN", 6) == 0;
}

// A name as warnings show it: "00004321.SRT".
std::string shownName(const DirectoryName& name) {
  std::string base(name.data(), 8);
  std::string type(name.data() + 8, 3);
  // For an all-blank part find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole part
  // is erased.
  base.erase(base.find_last_not_of(' ') + 1);
  type.erase(type.find_last_not_of(' ') + 1);
  return printable(type.empty() ? base : base + "." + type);
}

// One output holds one subfile of a name: a subfile whose name is taken
// already is left out, silently when its bytes equal those written, with a
// warning when they differ. Otherwise it is written.
FileError writeUnlessNamed(const std::string& path, const DirectoryName& name, uint64_t size, ImageWriter& writer,
                           const ImageWriter::PieceReader& read, Messages& messages) {
  if (const ImageWriter::WrittenSubfile* first = writer.written(name)) {
    bool same = false;
    // same is looked at only after the comparison went through; a read error is returned rather
    // than taken for a difference.
    if (FileError error = writer.sameAsWritten(*first, size, read, same); error.failed()) return error;
    if (!same)
      messages.warning("== Warning: subfile %s differs from the one of that name already written, left out, file %s.\n",
                       shownName(name).c_str(), path.c_str());
    // Leaving the subfile out counts as success even when it differs, so the copy goes on with the
    // next one.
    return {};
  }
  if (FileError error = writer.appendFrom(size, read); error.failed()) return error;
  return writer.endSubfile(name);
}

// Replaces the first 8 characters only. The type stays, which keeps the renamed subfiles of one
// map apart from each other.
DirectoryName renamed(DirectoryName name, const CopySettings& settings) {
  if (settings.rename) std::copy(settings.rename->begin(), settings.rename->end(), name.begin());
  return name;
}

bool copySubfile(const ImgFile& file, const ByteSource& source, const Subfile& subfile, ImageWriter& writer,
                 const CopySettings& settings, Messages& messages) {
  const bool checkSignature = (signedKinds & maskBit(subfile.kind)) != 0;
  const ImageWriter::PieceReader read = [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
    FileError error = readFromSubfile(file, source, subfile.firstSlot, static_cast<uint32_t>(offset), buffer, count);
    if (error.failed()) return error;
    // Only the piece at offset 0 holds the signature. Wrong data there comes back as a read error.
    if (offset == 0 && checkSignature && !startsWithSignature(buffer, count))
      return FileError(FileFailure::wrongData, file.path);
    return FileError();
  };
  const DirectoryName name = renamed(directoryName(subfile.name, subfile.type), settings);
  return !reportFailure(messages, writeUnlessNamed(file.path, name, subfile.size, writer, read, messages));
}

bool writeConverted(const ImgFile& file, const ConvertedSubfile& converted, ImageWriter& writer,
                    const CopySettings& settings, Messages& messages) {
  const DirectoryName name = renamed(converted.name, settings);
  // The pieces go through the writer's buffers like the bytes of a copied
  // subfile, so that the file is written while the next map is converted.
  const ImageWriter::PieceReader read = [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
    // Each call searches from the first piece, so no position is kept between calls. With pieces
    // of 100 and 50 bytes, a read of 30 at offset 90 takes 10 bytes from the first and 20 from the
    // start of the second.
    for (std::span<const uint8_t> piece : converted.pieces) {
      if (count == 0) break;
      // Offset counts from the start of the current piece. Empty pieces are passed over here too.
      if (offset >= piece.size()) {
        offset -= piece.size();
        continue;
      }
      const size_t taken = std::min<uint64_t>(piece.size() - offset, count);
      std::memcpy(buffer, piece.data() + offset, taken);
      buffer += taken;
      count -= static_cast<uint32_t>(taken);
      offset = 0;
    }
    // Bytes still wanted mean that the pieces hold less than the size stated for them.
    return count == 0 ? FileError() : FileError(FileFailure::readStructure, file.path);
  };
  return !reportFailure(messages, writeUnlessNamed(file.path, name, converted.size, writer, read, messages));
}

}  // namespace

bool copyMapSubfiles(const MapSubfiles& copied, ImageWriter& writer, const CopySettings& settings,
                     Messages& messages) {
  const auto& [file, source, map, kindMask] = copied;
  const std::span<const Subfile> subfiles = file.subfilesOf(map);
  if (settings.convertClassicMaps && map.mapClass == classMpc) {
    std::optional<ConvertedSubfile> converted = settings.convertClassicMaps(file, source, subfiles, kindMask);
    if (converted && writeConverted(file, *converted, writer, settings, messages)) {
      // Names the subfiles that were asked for but that the conversion doesn't take. Those outside
      // kindMask get no warning.
      for (const Subfile& subfile : subfiles)
        if ((kindMask & maskBit(subfile.kind) & ~settings.convertedKinds) != 0)
          messages.warning("== Warning: subfile %s not carried over into the NT map, file %s.\n",
                           shownName(directoryName(subfile.name, subfile.type)).c_str(), file.path.c_str());
      return true;
    }
    // Reached when the conversion gave nothing and also when its result couldn't be written.
    messages.message("Conversion to NT format wasn't done, map %s.\n\n", map.nameText().c_str());
    return false;
  }
  if (map.mapClass == classNt) {
    // The routing and elevation data of an NT map lie inside its GMP.
    if (settings.demLeftOut && file.hasDem(map))
      messages.warning("==Warning: DEM data not removed from NT map %s.\n", map.nameText().c_str());
    if (settings.nodLeftOut && file.hasNod(map))
      messages.warning("==Warning: NOD data not removed from NT map %s.\n", map.nameText().c_str());
  }
  for (const Subfile& subfile : subfiles) {
    if ((kindMask & maskBit(subfile.kind)) == 0) continue;
    // Tests the name as it will be stored, after any rename. A blank one is skipped without
    // failing the map.
    if (isBlankName(renamed(directoryName(subfile.name, subfile.type), settings))) {
      messages.warning("== Warning: subfile with a blank name left out, file %s.\n", file.path.c_str());
      continue;
    }
    // The first failure ends the map; subfiles copied before it are not taken back.
    if (!copySubfile(file, source, subfile, writer, settings, messages)) return false;
  }
  return true;
}

bool copyStandaloneFile(const ImgFile& file, const ByteSource& source, ImageWriter& writer, const DirectoryName& name,
                        Messages& messages) {
  // The subfile is the whole file, so offsets pass straight through, and no signature is checked
  // here.
  const ImageWriter::PieceReader read = [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
    return source.readAt(buffer, offset, count);
  };
  return !reportFailure(messages, writeUnlessNamed(file.path, name, file.fileSize, writer, read, messages));
}

bool isBlankName(const DirectoryName& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

DirectoryName standaloneDirectoryName(const ImgFile& file, uint32_t position) {
  DirectoryName name;
  name.fill(' ');
  // Takes at most 3 characters; a shorter type keeps the blanks filled in above.
  auto setType = [&](const char* type) { std::copy_n(type, std::min<size_t>(std::strlen(type), 3), name.begin() + 8); };
  auto nameFromPath = [&] {
    const std::string base = baseName(file.path);
    // Stops at the first dot, so "..." and ".typ" leave the name blank and get the FILE form
    // below.
    for (size_t i = 0; i < base.size() && i < 8 && base[i] != '.'; ++i) name[i] = base[i];
    if (std::all_of(name.begin(), name.begin() + 8, [](char c) { return c == ' '; })) {
      char text[16];
      // The remainder keeps the number to four digits and the text to exactly 8 characters:
      // position 12345 gives FILE2345.
      std::snprintf(text, sizeof text, "FILE%04u", position % 10000);
      std::copy_n(text, 8, name.begin());
    }
  };

  if (file.soloClass == classTrf || file.soloClass == classTyp) {
    const char* type = file.soloClass == classTrf ? "TRF" : "TYP";
    if (file.soloFamilyId != 0) {
      char text[32];
      // Family 4321 becomes "I00010E1".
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
    // From the base name: a dot in a folder name gives no type.
    const std::string base = baseName(file.path);
    // The type follows the last dot while the name ends at the first: "a.b.img" is stored as name
    // "a", type "img". An ending is cut to 3 characters, and a dot at the very end leaves the type
    // blank.
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos) {
      const std::string ending = base.substr(dot + 1, 3);
      std::copy(ending.begin(), ending.end(), name.begin() + 8);
    }
  }
  nameFromPath();
  return name;
}

}  // namespace vuk
