// Reading and checking the header sector, finding the directory and loading
// the header area.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "img/directory_entry.h"
#include "img/header_sector.h"
#include "img/reader.h"
#include "io/messages.h"
#include "io/scramble.h"

namespace vuk {

namespace {

constexpr uint32_t identificationBytes = 16384;
constexpr uint32_t smallestContainer = 2048;
constexpr uint32_t lastSearchedSector = 0x1200;

// The scramble byte the signature at 0x41 reveals, or -1 when it reads as
// no signature at all.
int findScrambleByte(const uint8_t* bytes) {
  static const char garmin[] = "GARMIN";
  const uint8_t* signature = bytes + headersector::signatureGarmin;
  if (std::memcmp(signature, garmin, 6) == 0) return 0;
  if (signature[0] == 'G') return -1;
  uint8_t key = signature[0] ^ 'G';
  for (int i = 1; i < 6; ++i)
    if ((signature[i] ^ garmin[i]) != key) return -1;
  return key;
}

bool diskSignatureMatches(const uint8_t* bytes, uint8_t key) {
  char text[6];
  for (int i = 0; i < 6; ++i) text[i] = static_cast<char>(bytes[headersector::signatureDisk + i] ^ key);
  return std::memcmp(text, "DSKIMG", 6) == 0 || std::memcmp(text, "DSDIMG", 6) == 0;
}

// The entry that describes the header area: used, with a blank name and type.
bool isHeaderAreaEntry(const uint8_t* entry) {
  return entry[0] == 1 && std::memcmp(entry + 1, "           ", 11) == 0;
}

// Offset of the first directory entry, or 0 when none qualifies.
uint32_t findFirstEntry(const uint8_t* bytes, uint32_t count) {
  uint32_t named = bytes[headersector::directorySector] * sectorSize;
  if (named != 0 && named + sectorSize <= count && isHeaderAreaEntry(bytes + named)) return named;
  uint32_t offset = count > 5119 ? lastSearchedSector : (count / sectorSize - 1) * sectorSize;
  for (; offset >= sectorSize; offset -= sectorSize)
    if (isHeaderAreaEntry(bytes + offset)) return offset;
  return 0;
}

bool isBlankName(const uint8_t* entry) {
  return std::memcmp(entry + dirent::name, "           ", 11) == 0;
}

uint32_t blocksFor(uint64_t bytes, uint32_t blockSize) {
  uint64_t blocks = (bytes + blockSize - 1) / blockSize;
  return static_cast<uint32_t>(std::min<uint64_t>(blocks, UINT32_MAX));
}

// Reads the header area, which holds the whole directory, into headerArea.
// It is appended piece by piece: a vector sized first would be zero-filled,
// and touching megabytes of fresh memory twice costs more than the read.
// When the file cannot deliver it all, it is read again in one piece, as the
// source's error and the bytes it leaves behind are wanted.
FileError readHeaderArea(ImgFile& file, const ByteSource& source, uint32_t length, uint8_t key) {
  constexpr uint32_t pieceSize = 65536;
  std::vector<uint8_t>& area = file.headerArea;
  area.clear();
  area.reserve(length);
  std::vector<uint8_t> piece(std::min(length, pieceSize));
  while (area.size() < length) {
    const size_t wanted = std::min<size_t>(pieceSize, length - area.size());
    const size_t got = source.readSome(piece.data(), area.size(), wanted);
    area.insert(area.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < wanted) {
      area.assign(length, 0);
      return source.readAt(area.data(), 0, length, key);
    }
  }
  scrambleBuffer(area.data(), area.size(), key);
  return {};
}

}  // namespace

bool readHeader(ImgFile& file, const ByteSource& source, const LoadSettings& settings, Messages& messages) {
  const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(file.fileSize, identificationBytes));
  uint8_t bytes[identificationBytes];
  if (reportFailure(messages, source.readAt(bytes, 0, count))) return false;

  int key = count < smallestContainer ? -1 : findScrambleByte(bytes);
  if (key < 0 || !diskSignatureMatches(bytes, static_cast<uint8_t>(key))) {
    if (identifyStandalone(file, bytes, count, settings)) return true;
    messages.message("Wrong header (DSKIMG GARMIN), file %s.\n", file.path.c_str());
    return false;
  }
  const uint8_t scramble = static_cast<uint8_t>(key);
  file.xorMask = scramble * 0x01010101u;
  scrambleBuffer(bytes, count, scramble);

  if (bytes[headersector::blockExponent1] != 9 || bytes[headersector::blockExponent2] > 11) {
    messages.message("Wrong header (block size), file %s.\n", file.path.c_str());
    return false;
  }
  file.blockSize = sectorSize << bytes[headersector::blockExponent2];

  file.directory.firstFatOffset = findFirstEntry(bytes, count);
  if (file.directory.firstFatOffset == 0) {
    messages.message("Wrong header (first FAT), file %s.\n", file.path.c_str());
    return false;
  }

  const uint32_t headerLength = dirent::sizeOf(bytes + file.directory.firstFatOffset);
  if (headerLength % file.blockSize != 0 && settings.verbose)
    messages.message("Header length not even, file %s.\n", file.path.c_str());
  if (headerLength > file.fileSize || headerLength < uint64_t{file.directory.firstFatOffset} + 2 * directoryEntrySize) {
    messages.message("Wrong header (fat size), file %s.\n", file.path.c_str());
    return false;
  }

  if (reportFailure(messages, readHeaderArea(file, source, headerLength, scramble))) return false;
  const uint8_t* area = file.headerArea.data();

  file.directory.fatStart = file.directory.firstFatOffset + directoryEntrySize;
  while (file.directory.fatStart + directoryEntrySize <= headerLength && isBlankName(area + file.directory.fatStart))
    file.directory.fatStart += directoryEntrySize;

  file.directory.headerBlocks = blocksFor(headerLength, file.blockSize);
  file.directory.fileBlocks = blocksFor(file.fileSize, file.blockSize);

  // Unused entries behind the last used one are dropped from memory when they
  // cover more than a block.
  uint32_t lastUsed = file.directory.fatStart;
  for (uint32_t offset = file.directory.fatStart; offset + directoryEntrySize <= headerLength; offset += directoryEntrySize)
    if (area[offset] != 0) lastUsed = offset;
  uint64_t keptEnd = uint64_t{lastUsed} + directoryEntrySize;
  if (keptEnd + file.blockSize < headerLength) {
    file.headerArea.resize(static_cast<size_t>(keptEnd));
    file.headerArea.shrink_to_fit();
  }
  DirectoryLayout& directory = file.directory;
  const uint32_t slotCount = (file.fatEnd() - directory.fatStart) / directoryEntrySize;
  directory.fatSlots.resize(slotCount);
  for (uint32_t i = 0; i < slotCount; ++i) {
    FatSlot& slot = directory.fatSlots[i];
    slot.dirOffset = slot.chainHeadOffset = directory.fatStart + i * directoryEntrySize;
  }
  return true;
}

}  // namespace vuk
