// The in-memory model of one input file: its header area and directory, its
// live subfiles with what their headers say, the maps they form and the
// records of its MPS subfile. The reader builds it once; commands read it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "img/subfile_kind.h"
#include "io/format.h"

namespace vuk {

constexpr uint32_t sectorSize = 512;
constexpr uint32_t directoryEntrySize = 512;
constexpr uint32_t blocksPerEntry = 240;
constexpr uint16_t blockListEnd = 0xffff;

// Directory defect bits of a subfile.
enum FatDefect : uint8_t {
  defectTooFewEntries = 1,     // needs more entries than the directory has behind its first
  defectBrokenChain = 2,       // a continuation entry is unused or has another name
  defectBlockPastEnd = 4,      // a block number is not below fileBlocks
  defectBlockInHeader = 8,     // a block number points into the header area
  defectShortBlockList = 0x10, // the listed blocks hold less than the declared size
};

// One directory entry from fatStart on.
struct FatSlot {
  uint32_t dirOffset = 0;       // offset of the entry in headerArea
  int32_t chain = -1;           // run of entries that belong together; -1 none
  int32_t firstPartIndex = -1;  // index in firstParts for a live first entry; -1 other; -2 superseded
  uint32_t chainHeadOffset = 0; // unused entries: first entry of their run; otherwise the entry itself
};

// The product records of a TRE or MMR header, unscrambled.
struct ProductSection {
  uint32_t key = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t recordCount = 0;
  uint16_t recordSize = 0;
  std::vector<uint8_t> records;  // recordCount * recordSize bytes
  bool present() const { return recordCount != 0; }

  // The Family ID (first two bytes) and Product ID (third byte) of the first
  // record; none when there is no record of at least three bytes.
  struct Ids {
    uint32_t familyId = 0;
    uint32_t productId = 0;
  };
  std::optional<Ids> firstIds() const {
    if (!present() || recordSize < 3 || records.size() < 3) return std::nullopt;
    return Ids{static_cast<uint32_t>(records[0] | records[1] << 8), records[2]};
  }
};

struct TreInfo {
  uint32_t headerOffset = 0;     // 0 for a TRE; the TRE part's offset in a GMP
  uint32_t textLimit = 0;        // the free text of the header ends here
  uint32_t levelTableOffset = 0;
  uint32_t levelTableSize = 0;
  uint32_t mapId = 0;
  std::vector<uint8_t> header;   // the header bytes held
  std::vector<uint8_t> levelTable;  // up to 128 bytes, as stored
  uint8_t firstDetailBits = 0;
  ProductSection product;
  bool demPresent = false;       // GMP only
  bool routingPresent = false;   // GMP only
};

struct LblInfo {
  uint32_t headerOffset = 0;
  uint32_t sortOffset = 0;
  uint32_t sortLength = 0;
  std::string sortText;          // up to 198 bytes
  bool hasExtraValues = false;   // the values below come from a header longer than 409 bytes
  // The picture sections, each value named as the field it is read from
  // (lbl_layout.h).
  uint32_t pictureTableOffset = 0;
  uint32_t pictureTableSize = 0;
  uint16_t pictureRecordSize = 0;
  uint32_t pictureDataOffset = 0;
  uint32_t pictureDataSize = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> header;
};

struct DemInfo {
  uint32_t headerOffset = 0;
  uint32_t recordsOffset = 0;
  uint16_t recordSize = 0;
  uint16_t recordCount = 0;
  std::vector<uint8_t> header;
  std::vector<uint8_t> firstRecord;  // up to 100 bytes; empty when the records were not kept
};

struct AuxInfo {
  uint32_t kind = 0;
  uint32_t familyId = 0;
  uint32_t productId = 0;
  uint32_t storedValue = 0;      // MMR: the value its product key comes from
  uint32_t codePage = 0;
  bool hasJcvValues = false;
  std::array<uint32_t, 2> jcvValues{};
  ProductSection product;        // MMR
  std::vector<uint8_t> header;   // first min(size, 512) bytes
};

// The parts of a GMP header that were read: one per part it holds.
struct GmpInfo {
  std::optional<TreInfo> tre;
  std::optional<LblInfo> lbl;
  std::optional<DemInfo> dem;
};

// What the reader kept of the header of one subfile, by the header reader
// its kind has.
using SubfileHeader = std::variant<TreInfo, LblInfo, DemInfo, AuxInfo, GmpInfo>;

// The parts of header information a subfile may hold.
enum class HeaderPart { tre, lbl, dem, aux };

// One live subfile.
struct Subfile {
  SubfileKind kind = kindNone;
  std::array<char, 8> name{};
  std::array<char, 3> type{};
  uint32_t size = 0;             // usable size, cut to the blocks listed
  uint32_t declaredSize = 0;
  uint32_t firstSlot = 0;        // its entries follow in part order
  uint32_t dirOffset = 0;
  int32_t map = -1;              // index in ImgFile::maps
  std::unique_ptr<SubfileHeader> header;  // none when nothing was kept
  uint8_t badData = 0;
  uint8_t fatDefects = 0;

  // The header information of each part; none when it was not kept. A GMP
  // may hold TRE, LBL and DEM information at once.
  const TreInfo* tre() const { return part<TreInfo>(&GmpInfo::tre); }
  const LblInfo* lbl() const { return part<LblInfo>(&GmpInfo::lbl); }
  const DemInfo* dem() const { return part<DemInfo>(&GmpInfo::dem); }
  const AuxInfo* aux() const { return header ? std::get_if<AuxInfo>(header.get()) : nullptr; }
  TreInfo* tre() { return const_cast<TreInfo*>(std::as_const(*this).tre()); }
  LblInfo* lbl() { return const_cast<LblInfo*>(std::as_const(*this).lbl()); }
  AuxInfo* aux() { return header ? std::get_if<AuxInfo>(header.get()) : nullptr; }
  bool holds(HeaderPart part) const;
  // Keeps the information of one part: the header itself, or a part of a GMP.
  template <typename Info>
  void keep(Info info, std::optional<Info> GmpInfo::*gmpPart) {
    if (kind != kindGmp) {
      header = std::make_unique<SubfileHeader>(std::move(info));
      return;
    }
    if (!header || !std::holds_alternative<GmpInfo>(*header)) header = std::make_unique<SubfileHeader>(GmpInfo{});
    std::get<GmpInfo>(*header).*gmpPart = std::move(info);
  }

  // Name and type as one 11-character text, such as 12345678TRE, fit for
  // messages.
  std::string nameType() const;

 private:
  template <typename Info>
  const Info* part(std::optional<Info> GmpInfo::*gmpPart) const {
    if (!header) return nullptr;
    if (const Info* info = std::get_if<Info>(header.get())) return info;
    if (const GmpInfo* gmp = std::get_if<GmpInfo>(header.get())) return (gmp->*gmpPart) ? &*(gmp->*gmpPart) : nullptr;
    return nullptr;
  }
};

struct BundleFiles;

struct FirstPart {
  uint32_t dirOffset = 0;
  uint32_t sortedSlot = 0;
  int32_t subfile = -1;          // index in ImgFile::subfiles
};

struct ImgMap {
  uint32_t mapClass = classNone;
  uint32_t mapNumber = 0;        // from the TRE, else the map name, else the MPS record
  uint32_t sequence = 0;
  std::array<char, 8> name{};
  std::array<char, 3> typeName{};  // class 15 only
  uint32_t firstSubfile = 0;
  uint32_t subfileCount = 0;
  uint32_t kindMask = 0;
  uint32_t totalSize = 0;
  int32_t mpsRecord = -1;        // index in ImgFile::mpsRecords
  bool listed = false;
  uint8_t badDataCount = 0;
  uint8_t fatDefects = 0;

  // The name, fit for messages.
  std::string nameText() const { return printable(std::string(name.data(), name.size())); }
  // A map proper: a classic (MPC) or an NT map.
  bool isClassicOrNt() const { return mapClass == classMpc || mapClass == classNt; }
};

// One record of the loaded MPS subfile.
struct MpsRecordRef {
  uint8_t letter = 0;
  bool linked = false;
  uint32_t offset = 0;           // first byte of the record in mpsData
  uint32_t length = 0;           // payload length + 3
  uint32_t codePage = 0;
};

// Load stages recorded in loadStatus when they fail.
enum LoadStage : uint32_t {
  loadedOk = 0,
  stageOpen = 1,
  stageSize = 2,
  stageHeader = 3,
  stageDirectory = 4,
  stageMaps = 5,
  stageMpsData = 6,
  stageMpsRecords = 7,
};

// Where the directory lies in the header area, and how its entries make up
// the subfiles: the reader's bookkeeping, which block transfers and in-place
// edits go by.
struct DirectoryLayout {
  uint32_t firstFatOffset = 0;   // the entry of the header area itself
  uint32_t fatStart = 0;         // first entry behind the header area's own entries
  uint32_t headerBlocks = 0;
  uint32_t fileBlocks = 0;
  std::vector<FatSlot> fatSlots; // every entry from fatStart to the end of the header area kept
  std::vector<FirstPart> firstParts;

  uint32_t slotCount() const { return static_cast<uint32_t>(fatSlots.size()); }
};

struct ImgFile {
  std::string path;
  uint32_t loadStatus = loadedOk;
  uint64_t fileSize = 0;
  uint32_t xorMask = 0;          // scramble byte in all four bytes; 0 when plain
  uint32_t blockSize = 0;
  std::vector<uint8_t> headerArea;  // unscrambled, from offset 0, up to the last entry kept
  uint32_t fatDefects = 0;
  uint32_t fileCodePage = 0;
  DirectoryLayout directory;
  std::vector<Subfile> subfiles;
  std::vector<ImgMap> maps;
  std::vector<uint32_t> mapOrder;  // map indexes in the order of their first directory entries

  bool mpsIsBlueChart = false;
  uint32_t mpsLength = 0;
  uint32_t mpsMapIndex = 0;  // place in mapOrder of mpsMap()
  uint32_t mpsReserve = 0;
  uint32_t mpsSlackLength = 0;
  std::vector<uint8_t> mpsData;
  std::vector<MpsRecordRef> mpsRecords;

  // A stand-alone subfile file (not a container); its size is fileSize.
  uint32_t soloClass = 0;        // 0 for a container
  SubfileKind soloKind = kindNone;
  uint32_t soloFamilyId = 0;
  uint32_t soloProductId = 0;
  uint32_t soloCodePage = 0;
  std::unique_ptr<Subfile> solo; // describes the file as a one-subfile container

  // A bundle folder: the files its container is made of (see
  // bundle_input.h); none for a file.
  std::shared_ptr<const BundleFiles> bundleFiles;

  explicit ImgFile(std::string filePath) : path(std::move(filePath)) {}

  uint8_t scrambleByte() const { return static_cast<uint8_t>(xorMask); }
  bool isStandalone() const { return soloClass != 0; }
  uint32_t fatEnd() const { return static_cast<uint32_t>(headerArea.size()); }
  const uint8_t* entry(uint32_t slot) const { return headerArea.data() + directory.fatSlots[slot].dirOffset; }

  // One map with its index in maps.
  struct OrderedMap {
    uint32_t index;
    const ImgMap& map;
  };
  // The maps in the order of their first directory entries (mapOrder), each
  // with its index; an index the model does not hold is passed over.
  class OrderedMaps {
   public:
    class Iterator {
     public:
      Iterator(const ImgFile& file, size_t at) : file_(&file), at_(at) { skip(); }
      OrderedMap operator*() const { return {file_->mapOrder[at_], file_->maps[file_->mapOrder[at_]]}; }
      Iterator& operator++() {
        ++at_;
        skip();
        return *this;
      }
      bool operator!=(const Iterator& other) const { return at_ != other.at_; }

     private:
      void skip() {
        while (at_ < file_->mapOrder.size() && file_->mapOrder[at_] >= file_->maps.size()) ++at_;
      }
      const ImgFile* file_;
      size_t at_;
    };
    explicit OrderedMaps(const ImgFile& file) : file_(file) {}
    Iterator begin() const { return Iterator(file_, 0); }
    Iterator end() const { return Iterator(file_, file_.mapOrder.size()); }

   private:
    const ImgFile& file_;
  };
  OrderedMaps mapsInOrder() const { return OrderedMaps(*this); }

  // The subfiles of a map, in directory order.
  std::span<const Subfile> subfilesOf(const ImgMap& map) const;
  std::span<Subfile> subfilesOf(const ImgMap& map) {
    const size_t count = std::as_const(*this).subfilesOf(map).size();
    return count == 0 ? std::span<Subfile>() : std::span<Subfile>(subfiles).subspan(map.firstSubfile, count);
  }
  // The first subfile of a map that holds header information of a part;
  // none when no subfile of the map does. The in-place edits change the
  // subfile through the second form.
  const Subfile* subfileWith(const ImgMap& map, HeaderPart part) const;
  Subfile* subfileWith(const ImgMap& map, HeaderPart part) {
    return const_cast<Subfile*>(std::as_const(*this).subfileWith(map, part));
  }
  // Header information of a map: that of its first subfile with it; none
  // when it has none.
  const TreInfo* tre(const ImgMap& map) const { return infoOf(map, &Subfile::tre); }
  const LblInfo* lbl(const ImgMap& map) const { return infoOf(map, &Subfile::lbl); }
  const DemInfo* dem(const ImgMap& map) const { return infoOf(map, &Subfile::dem); }
  const AuxInfo* aux(const ImgMap& map) const { return infoOf(map, &Subfile::aux); }
  // The map has elevation or routing data: a DEM or NOD subfile, or the
  // parts of an NT map's GMP.
  bool hasDem(const ImgMap& map) const;
  bool hasNod(const ImgMap& map) const;
  // The code page the map's LBL or auxiliary header names; 0 for none.
  uint32_t codePage(const ImgMap& map) const;
  // The map a subfile belongs to; none for a subfile of no map.
  const ImgMap* mapOf(const Subfile& subfile) const;
  ImgMap* mapOf(const Subfile& subfile) { return const_cast<ImgMap*>(std::as_const(*this).mapOf(subfile)); }
  // The subfile a first directory entry makes; none for an entry that
  // makes none.
  const Subfile* subfileOf(const FirstPart& part) const;
  // The 'L' record of the MPS linked to the map; none when it has none.
  const MpsRecordRef* mapRecord(const ImgMap& map) const;
  // The map whose first subfile holds the MPS data read; none without one.
  const ImgMap* mpsMap() const;
  // The bytes of a record of the MPS, its letter first; empty when they lie
  // beyond the data read.
  std::span<const uint8_t> recordBytes(const MpsRecordRef& record) const;
  // The 50 description bytes of the container's header (20 at 0x49, 30 at
  // 0x65) without the blanks and control bytes at their end; empty for a
  // file without them.
  std::string description() const;

 private:
  template <typename Info>
  const Info* infoOf(const ImgMap& map, const Info* (Subfile::*get)() const) const {
    for (const Subfile& subfile : subfilesOf(map))
      if (const Info* info = (subfile.*get)()) return info;
    return nullptr;
  }
};

}  // namespace vuk
