#include "img/bundle_input.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>

#include "img/directory_entry.h"
#include "img/header_sector.h"
#include "img/img_file.h"
#include "io/bytes.h"
#include "io/file_handle.h"
#include "io/folders.h"
#include "io/platform.h"

namespace vuk {

namespace {

constexpr uint32_t directoryStart = 2 * sectorSize;
constexpr uint8_t headerEntryMark = 3;
constexpr uint32_t largestBlockExponent = 11;
constexpr uint32_t mostBlocks = 0xfffe;
constexpr size_t largestDescriptionFile = 1 << 20;

// One subfile of the container: its directory name and where its bytes are.
struct BundleSubfile {
  std::array<char, 8> name{};
  std::array<char, 3> type{};
  uint64_t size = 0;
  std::string path;  // empty: the bytes are the MPS made here
};

// A SubProduct of Info.xml.
struct SubProduct {
  uint32_t productId = 0;
  std::string name;
  std::string directory;
  std::string tdb;
};

struct BundleDescription {
  uint32_t familyId = 0;
  std::string name;
  std::string typ;
  std::string mdr;
  std::vector<SubProduct> products;
};

std::string unescaped(std::string text) {
  static const std::pair<const char*, char> entities[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  for (const auto& [entity, c] : entities)
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
      text.replace(at, std::strlen(entity), 1, c);
  return text;
}

// The text of the first element name in xml from from on (up to the end of
// the range); none when there is none.
std::optional<std::string> element(const std::string& xml, const std::string& name, size_t from = 0,
                                   size_t end = std::string::npos) {
  const std::string open = "<" + name + ">";
  const size_t at = xml.find(open, from);
  if (at == std::string::npos || at >= end) return std::nullopt;
  const size_t begin = at + open.size();
  const size_t close = xml.find("</" + name + ">", begin);
  if (close == std::string::npos) return std::nullopt;
  std::string text = xml.substr(begin, close - begin);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  text.erase(0, std::min(text.find_first_not_of(" \t\r\n"), text.size()));
  return unescaped(text);
}

uint32_t numberOf(const std::optional<std::string>& text) {
  if (!text || text->empty() || text->size() > 9) return 0;
  uint32_t value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

// A name in the bundle is one name of a folder or file: nothing that leads
// elsewhere.
bool staysInside(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
         std::none_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; });
}

bool readWhole(const std::string& path, std::vector<uint8_t>& bytes, Messages& messages) {
  FileHandle file;
  if (reportFailure(messages, file.openForReading(path))) return false;
  uint64_t size = 0;
  if (reportFailure(messages, file.size(size))) return false;
  if (size > largestDescriptionFile) {
    reportFailure(messages, FileError(FileFailure::wrongData, path));
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  return !reportFailure(messages, file.readAt(bytes.data(), 0, bytes.size()));
}

std::optional<BundleDescription> readDescription(const std::string& folder, Messages& messages) {
  const std::string path = folder + "/Info.xml";
  std::vector<uint8_t> bytes;
  if (!readWhole(path, bytes, messages)) return std::nullopt;
  const std::string xml(bytes.begin(), bytes.end());
  BundleDescription info;
  info.familyId = numberOf(element(xml, "ID"));
  info.name = element(xml, "Name").value_or("");
  info.typ = element(xml, "TYP").value_or("");
  info.mdr = element(xml, "MDR").value_or("");
  for (size_t at = xml.find("<SubProduct>"); at != std::string::npos; at = xml.find("<SubProduct>", at + 1)) {
    const size_t end = xml.find("</SubProduct>", at);
    SubProduct product;
    product.productId = numberOf(element(xml, "ID", at, end));
    product.name = element(xml, "Name", at, end).value_or(info.name);
    product.directory = element(xml, "Directory", at, end).value_or("");
    product.tdb = element(xml, "TDB", at, end).value_or("");
    info.products.push_back(std::move(product));
  }
  bool inside = info.products.size() > 0 && (info.typ.empty() || staysInside(info.typ)) &&
                (info.mdr.empty() || staysInside(info.mdr));
  for (const SubProduct& product : info.products)
    inside = inside && staysInside(product.directory) && staysInside(product.tdb);
  if (info.familyId == 0 || !inside) {
    reportFailure(messages, FileError(FileFailure::wrongData, path));
    return std::nullopt;
  }
  return info;
}

// NAME.EXT as a directory name, upper case; none when it does not fit.
bool directoryNameOf(const std::string& fileName, BundleSubfile& subfile) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || dot == 0 || fileName.size() - dot - 1 != 3) return false;
  const std::string stem = fileName.substr(0, std::min<size_t>(dot, 8));
  subfile.name.fill(' ');
  for (size_t i = 0; i < stem.size(); ++i) subfile.name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(stem[i])));
  for (size_t i = 0; i < 3; ++i)
    subfile.type[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(fileName[dot + 1 + i])));
  return true;
}

// A subfile file that is there with at least size bytes.
bool fileOfSize(const std::string& path, uint64_t size, Messages& messages) {
  FileHandle file;
  if (reportFailure(messages, file.openForReading(path))) return false;
  uint64_t have = 0;
  if (reportFailure(messages, file.size(have))) return false;
  if (have < size) {
    reportFailure(messages, FileError(FileFailure::read, path));
    return false;
  }
  return true;
}

struct TdbTile {
  uint32_t number = 0;
  std::string description;
  std::vector<std::pair<std::string, uint32_t>> subfiles;  // file name, size
};

// The map records of a product file (the newer layout, which names the
// subfiles); false when they cannot be read.
bool readTdbTiles(const std::vector<uint8_t>& tdb, std::vector<TdbTile>& tiles) {
  size_t at = 0;
  while (at + 3 <= tdb.size()) {
    const char letter = static_cast<char>(tdb[at]);
    const size_t length = readU16(tdb.data() + at + 1);
    const size_t begin = at + 3;
    const size_t end = begin + length;
    if (end > tdb.size()) return false;
    at = end;
    if (letter != 'L') continue;
    size_t p = begin;
    if (p + 24 > end) return false;
    TdbTile tile;
    tile.number = readU32(tdb.data() + p);
    p += 24;
    const size_t textEnd = std::find(tdb.begin() + static_cast<ptrdiff_t>(p), tdb.begin() + static_cast<ptrdiff_t>(end), 0) -
                           tdb.begin();
    if (textEnd >= end) return false;
    tile.description.assign(tdb.begin() + static_cast<ptrdiff_t>(p), tdb.begin() + static_cast<ptrdiff_t>(textEnd));
    p = textEnd + 1;
    if (p + 4 > end) return false;
    const uint16_t count = readU16(tdb.data() + p + 2);
    p += 4;
    if (p + 4u * count + 7 > end) return false;
    std::vector<uint32_t> sizes(count);
    for (uint32_t i = 0; i < count; ++i) sizes[i] = readU32(tdb.data() + p + 4 * i);
    p += 4u * count + 7;  // three flag bytes and a 32-bit value
    for (uint32_t i = 0; i < count; ++i) {
      const size_t nameEnd =
          std::find(tdb.begin() + static_cast<ptrdiff_t>(p), tdb.begin() + static_cast<ptrdiff_t>(end), 0) - tdb.begin();
      if (nameEnd >= end) return false;
      tile.subfiles.emplace_back(std::string(tdb.begin() + static_cast<ptrdiff_t>(p), tdb.begin() + static_cast<ptrdiff_t>(nameEnd)),
                                 sizes[i]);
      p = nameEnd + 1;
    }
    tiles.push_back(std::move(tile));
  }
  return true;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void appendRecord(std::vector<uint8_t>& mps, char letter, const std::vector<uint8_t>& payload) {
  mps.push_back(static_cast<uint8_t>(letter));
  mps.push_back(static_cast<uint8_t>(payload.size()));
  mps.push_back(static_cast<uint8_t>(payload.size() >> 8));
  mps.insert(mps.end(), payload.begin(), payload.end());
}

void putU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  putU16(out, v & 0xffff);
  putU16(out, v >> 16);
}

void putText(std::vector<uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// The maps of one product: their subfiles, and the MPS records that give
// them their product.
bool readProduct(const std::string& folder, const BundleDescription& info, const SubProduct& product,
                 std::vector<BundleSubfile>& subfiles, std::vector<uint8_t>& mps, Messages& messages) {
  const std::string directory = folder + "/" + product.directory;
  std::vector<uint8_t> tdb;
  if (!readWhole(directory + "/" + product.tdb, tdb, messages)) return false;
  std::vector<TdbTile> tiles;
  if (!readTdbTiles(tdb, tiles)) {
    reportFailure(messages, FileError(FileFailure::wrongData, directory + "/" + product.tdb));
    return false;
  }
  // Every file of the product's map folders, by its upper-case name.
  std::map<std::string, std::string> files;
  std::vector<std::string> names;
  if (!folderNames(directory, names)) {
    reportFailure(messages, FileError(FileFailure::open, directory, errno));
    return false;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = directory + "/" + name;
    std::vector<std::string> inside;
    if (!isFolder(path) || !folderNames(path, inside)) continue;
    for (const std::string& file : inside) files.emplace(upper(file), path + "/" + file);
  }
  for (const TdbTile& tile : tiles) {
    for (const auto& [name, size] : tile.subfiles) {
      BundleSubfile subfile;
      const auto found = files.find(upper(name));
      if (!staysInside(name) || !directoryNameOf(name, subfile)) {
        reportFailure(messages, FileError(FileFailure::wrongData, directory + "/" + product.tdb));
        return false;
      }
      const std::string path =
          found != files.end() ? found->second : directory + "/" + name.substr(0, name.rfind('.')) + "/" + name;
      if (!fileOfSize(path, size, messages)) return false;
      subfile.size = size;
      subfile.path = path;
      subfiles.push_back(std::move(subfile));
    }
    std::vector<uint8_t> record;
    putU16(record, product.productId);
    putU16(record, info.familyId);
    putU32(record, tile.number);
    putText(record, product.name);
    putText(record, tile.description);
    putText(record, "");
    putU32(record, tile.number);
    putU32(record, 0);
    appendRecord(mps, 'L', record);
  }
  return true;
}

// The header area of the container: the header sector and the directory
// with an entry for the area itself and those of every subfile.
std::vector<uint8_t> buildHeadArea(const std::vector<BundleSubfile>& subfiles, uint32_t blockSize,
                                   uint32_t headerBytes) {
  namespace hs = headersector;
  std::vector<uint8_t> head(headerBytes, 0);
  uint8_t* h = head.data();
  h[hs::directorySector] = directoryStart / sectorSize;
  std::memcpy(h + hs::signatureDisk, "DSKIMG", 6);
  std::memcpy(h + hs::signatureGarmin, "GARMIN", 6);
  std::memset(h + hs::descriptionFirst, ' ', hs::descriptionFirstLength);
  std::memset(h + hs::descriptionSecond, ' ', hs::descriptionSecondLength);
  h[hs::blockExponent1] = 9;
  uint8_t exponent = 0;
  while ((sectorSize << exponent) < blockSize) ++exponent;
  h[hs::blockExponent2] = exponent;

  uint32_t offset = directoryStart;
  uint32_t nextBlock = 0;
  // Entries for a range of blocks, 240 to an entry.
  auto addEntries = [&](const std::array<char, 8>& name, const std::array<char, 3>& type, uint64_t size, bool area) {
    const uint32_t blocks = static_cast<uint32_t>((size + blockSize - 1) / blockSize);
    uint32_t part = 0;
    for (uint32_t first = 0; first < std::max(blocks, 1u); first += blocksPerEntry, ++part) {
      uint8_t* e = h + offset;
      offset += directoryEntrySize;
      e[dirent::usedFlag] = 1;
      std::memcpy(e + dirent::name, name.data(), 8);
      std::memcpy(e + dirent::type, type.data(), 3);
      if (part == 0) writeU32(e + dirent::size, static_cast<uint32_t>(size));
      if (area) e[dirent::headerMark] = headerEntryMark;
      e[dirent::part] = static_cast<uint8_t>(part);
      std::memset(e + dirent::blocks, 0xff, 2 * blocksPerEntry);
      for (uint32_t i = 0; i < blocksPerEntry && first + i < blocks; ++i)
        writeU16(e + dirent::blocks + 2 * i, static_cast<uint16_t>(nextBlock++));
    }
  };
  std::array<char, 8> blank8;
  std::array<char, 3> blank3;
  blank8.fill(' ');
  blank3.fill(' ');
  addEntries(blank8, blank3, headerBytes, true);
  for (const BundleSubfile& subfile : subfiles) addEntries(subfile.name, subfile.type, subfile.size, false);
  return head;
}

uint32_t entriesFor(uint64_t size, uint32_t blockSize) {
  const uint64_t blocks = (size + blockSize - 1) / blockSize;
  return static_cast<uint32_t>(std::max<uint64_t>((blocks + blocksPerEntry - 1) / blocksPerEntry, 1));
}

std::string withoutEndSeparators(std::string path) {
  while (path.size() > 1 && std::string(pathSeparators).find(path.back()) != std::string::npos) path.pop_back();
  return path;
}

}  // namespace

bool isBundleInput(const std::string& path) {
  if (!isFolder(path)) return false;
  const std::string name = withoutEndSeparators(path);
  const std::string ending = ".gmap";
  const bool named = name.size() >= ending.size() &&
                     std::equal(ending.begin(), ending.end(), name.end() - static_cast<ptrdiff_t>(ending.size()),
                                [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
  return named || fileExists(name + "/Info.xml");
}

std::shared_ptr<const BundleFiles> readBundle(const std::string& path, Messages& messages) {
  const std::string folder = withoutEndSeparators(path);
  const std::optional<BundleDescription> info = readDescription(folder, messages);
  if (!info) return nullptr;

  std::vector<BundleSubfile> subfiles;
  std::vector<uint8_t> mps;
  for (const SubProduct& product : info->products)
    if (!readProduct(folder, *info, product, subfiles, mps, messages)) return nullptr;
  for (const SubProduct& product : info->products) {
    std::vector<uint8_t> record;
    putU16(record, product.productId);
    putU16(record, info->familyId);
    putText(record, product.name);
    appendRecord(mps, 'F', record);
  }
  // The TYP and the index files, as the bundle names them.
  if (!info->typ.empty()) {
    BundleSubfile typ;
    typ.path = folder + "/" + info->typ;
    EntryStatus status;
    if (!directoryNameOf(info->typ, typ) || !entryStatus(typ.path, status)) {
      reportFailure(messages, FileError(FileFailure::open, typ.path));
      return nullptr;
    }
    typ.size = status.size;
    subfiles.push_back(std::move(typ));
  }
  if (!info->mdr.empty()) {
    std::vector<std::string> names;
    const std::string mdr = folder + "/" + info->mdr;
    if (!folderNames(mdr, names)) {
      reportFailure(messages, FileError(FileFailure::open, mdr, errno));
      return nullptr;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      BundleSubfile subfile;
      subfile.path = mdr + "/" + name;
      EntryStatus status;
      if (!directoryNameOf(name, subfile) || !entryStatus(subfile.path, status) ||
          status.kind != EntryStatus::Kind::file)
        continue;
      subfile.size = status.size;
      subfiles.push_back(std::move(subfile));
    }
  }
  BundleSubfile mpsSubfile;
  mpsSubfile.name = {'B', 'U', 'N', 'D', 'L', 'E', ' ', ' '};
  mpsSubfile.type = {'M', 'P', 'S'};
  mpsSubfile.size = mps.size();
  subfiles.insert(subfiles.begin(), mpsSubfile);

  // The smallest block size whose block numbers reach every byte.
  for (uint32_t exponent = 0; exponent <= largestBlockExponent; ++exponent) {
    const uint32_t blockSize = sectorSize << exponent;
    uint64_t entries = 1;
    uint64_t blocks = 0;
    for (const BundleSubfile& subfile : subfiles) {
      entries += entriesFor(subfile.size, blockSize);
      blocks += (subfile.size + blockSize - 1) / blockSize;
    }
    const uint64_t area = directoryStart + entries * directoryEntrySize;
    const uint64_t headerBytes = (area + blockSize - 1) / blockSize * blockSize;
    blocks += headerBytes / blockSize;
    if (blocks > mostBlocks || headerBytes > UINT32_MAX) continue;
    auto files = std::make_shared<BundleFiles>();
    files->path = folder;
    files->head = buildHeadArea(subfiles, blockSize, static_cast<uint32_t>(headerBytes));
    uint64_t position = headerBytes;
    for (const BundleSubfile& subfile : subfiles) {
      if (subfile.path.empty())
        files->head.insert(files->head.end(), mps.begin(), mps.end());
      else
        files->pieces.push_back({position, subfile.size, subfile.path});
      position += (subfile.size + blockSize - 1) / blockSize * blockSize;
    }
    files->size = position;
    return files;
  }
  reportFailure(messages, FileError(FileFailure::tooLarge, folder));
  return nullptr;
}

size_t BundleSource::readPart(uint8_t* buffer, uint64_t position, size_t length, FileError& error) const {
  const BundleFiles& files = *files_;
  if (position < files.head.size()) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(length, files.head.size() - position));
    std::memcpy(buffer, files.head.data() + position, count);
    return count;
  }
  // The piece that holds position, or the gap before the next one.
  auto next = std::upper_bound(files.pieces.begin(), files.pieces.end(), position,
                               [](uint64_t p, const BundleFiles::Piece& piece) { return p < piece.position; });
  if (next != files.pieces.begin()) {
    const auto& piece = *std::prev(next);
    const size_t index = static_cast<size_t>(std::prev(next) - files.pieces.begin());
    if (position < piece.position + piece.size) {
      const size_t count = static_cast<size_t>(std::min<uint64_t>(length, piece.position + piece.size - position));
      if (openPiece_ != index) {
        openPiece_ = SIZE_MAX;
        if ((error = open_.openForReading(piece.path)).failed()) return 0;
        openPiece_ = index;
      }
      if ((error = open_.readAt(buffer, position - piece.position, count)).failed()) return 0;
      return count;
    }
  }
  const uint64_t gapEnd = next != files.pieces.end() ? next->position : files.size;
  const size_t count = static_cast<size_t>(std::min<uint64_t>(length, gapEnd > position ? gapEnd - position : 0));
  std::memset(buffer, 0, count);
  return count;
}

size_t BundleSource::readRun(uint8_t* buffer, uint64_t position, size_t length, FileError& error) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t done = 0;
  while (done < length) {
    const size_t count = readPart(buffer + done, position + done, length - done, error);
    if (error.failed() || count == 0) break;
    done += count;
  }
  return done;
}

FileError BundleSource::readAt(void* buffer, uint64_t position, size_t length, uint8_t key) const {
  auto* out = static_cast<uint8_t*>(buffer);
  FileError error;
  if (readRun(out, position, length, error) != length)
    return error.failed() ? error : FileError(FileFailure::read, files_->path);
  if (key != 0)
    for (size_t i = 0; i < length; ++i) out[i] ^= key;
  return {};
}

size_t BundleSource::readSome(void* buffer, uint64_t position, size_t length) const {
  FileError error;
  return readRun(static_cast<uint8_t*>(buffer), position, length, error);
}

FileError InputSource::open(const ImgFile& file) {
  if (file.bundleFiles) {
    source_ = std::make_unique<BundleSource>(file.bundleFiles);
    return {};
  }
  auto source = std::make_unique<FileSource>();
  if (FileError error = source->open(file.path); error.failed()) return error;
  source_ = std::move(source);
  return {};
}

}  // namespace vuk
