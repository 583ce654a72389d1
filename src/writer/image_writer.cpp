/*
 * Turns a plan and a stream of subfile bytes into a finished image, holding a few buffers and a
 * stretch of the directory in memory. start checks the plan and enters the header area as the
 * first blocks. Subfile bytes then pass through append or appendFrom until endSubfile pads them
 * and has their block numbers entered. position_ in the file and nextBlock_ in the directory must
 * advance by the same whole blocks. Sums gather in byteSum_, sums_ and directorySum_ until
 * writeHeader merges them. endData comes before writeHeader, because the checksum covers the
 * geometry and the zeroed rest of the directory.
 */
#include "writer/image_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "img/directory_entry.h"
#include "img/header_dates.h"
#include "img/header_sector.h"
#include "io/byte_sum.h"
#include "io/bytes.h"
#include "writer/format_limits.h"

namespace vuk {

namespace {

constexpr uint32_t headerEntryMark = 3;

// Inverts blockSize = 512 << e, the form in which the header stores the block size: 512 gives 0,
// 4096 gives 3 and 1 MiB gives 11, the largest exponent tried.
uint8_t blockExponent(uint32_t blockSize) {
  for (uint8_t e = 0; e <= 11; ++e)
    if ((512u << e) == blockSize) return e;
  return 0;
}

}  // namespace

DirectoryName directoryName(const std::array<char, 8>& name, const std::array<char, 3>& type) {
  DirectoryName result;
  std::copy(name.begin(), name.end(), result.begin());
  std::copy(type.begin(), type.end(), result.begin() + 8);
  return result;
}

// Larger files get larger cylinders, which slows the growth of their number: 128 sectors (64 KiB)
// below 16 MiB, 512 (256 KiB) from there and 8192 (4 MiB) from 64 MiB on.
DiskGeometry diskGeometry(uint64_t fileBytes) {
  DiskGeometry g;
  if (fileBytes >= 64ull * 1024 * 1024) {
    g.heads = 256;
    g.sectorsPerTrack = 32;
  } else if (fileBytes >= 16ull * 1024 * 1024) {
    g.heads = 16;
    g.sectorsPerTrack = 32;
  } else {
    g.heads = 16;
    g.sectorsPerTrack = 8;
  }
  const uint64_t sectors = (fileBytes + 511) / 512;
  const uint64_t perCylinder = static_cast<uint64_t>(g.heads) * g.sectorsPerTrack;
  // One cylinder is added even when the division is exact, so the geometry reaches past the end of
  // the file. A file of 1 MiB has 2048 sectors at 128 per cylinder: 2048 / 128 + 1 = 17 cylinders,
  // or 2176 sectors in total.
  const uint64_t cylinders = sectors / perCylinder + 1;
  g.cylinders = static_cast<uint32_t>(cylinders);
  g.totalSectors = static_cast<uint32_t>(cylinders * perCylinder);
  return g;
}

ImageWriter::ImageWriter(const Shape& shape, OutputFile& output)
    : output_(output), blockSize_(shape.blockSize), headerBase_(shape.headerBase), headerBytes_(shape.headerBytes) {}

FileError ImageWriter::begin(const ImageLayout& plan, const HeaderSettings& header, OutputFile& output,
                             const RunContext& context, std::unique_ptr<ImageWriter>& writer) {
  return start({plan.blockSize, plan.headerBase, plan.headerBytes}, header, output, context, writer);
}

FileError ImageWriter::begin(const MapLayout& plan, const HeaderSettings& header, OutputFile& output,
                             const RunContext& context, std::unique_ptr<ImageWriter>& writer) {
  return start({plan.blockSize, plan.headerBase, plan.headerBytes}, header, output, context, writer);
}

// Both begin overloads end here. The caller's pointer is emptied first and set as the last step,
// so after a failure it holds no writer and a half-built one is destroyed on return.
FileError ImageWriter::start(const Shape& shape, const HeaderSettings& header, OutputFile& output,
                             const RunContext& context, std::unique_ptr<ImageWriter>& writer) {
  writer.reset();
  // The header area holds the header sector, the directory's first entry
  // and whole blocks.
  if (shape.headerBase < 1024 || shape.headerBytes < shape.headerBase + directoryEntrySize || shape.blockSize == 0 ||
      shape.blockSize > maxBlockSize || shape.headerBytes % shape.blockSize != 0)
    return FileError(FileFailure::writeStructure, output.path());
  std::unique_ptr<ImageWriter> made;
  try {
    made.reset(new ImageWriter(shape, output));
    made->allocate();
  } catch (const std::bad_alloc&) {
    return FileError(FileFailure::outOfMemory, output.path());
  }
  made->buildHeader(header, context.time);
  output.writeInBackground(context.writes);
  DirectoryName blank;
  blank.fill(' ');
  // The header area enters the directory like a subfile with a blank name, so it takes the lowest
  // block numbers. With 8192 header bytes and blocks of 4096 it gets blocks 0 and 1, and the first
  // subfile starts at block 2.
  if (FileError error = made->addDirectoryEntries(shape.headerBytes, blank); error.failed()) return error;
  uint8_t* entry = made->headerAt(shape.headerBase);
  entry[dirent::headerMark] = headerEntryMark;
  entry[dirent::part] = 0;
  made->position_ = static_cast<uint64_t>(made->nextBlock_) * shape.blockSize;
  made->stagingStart_ = made->position_;
  writer = std::move(made);
  return {};
}

// A directory no larger than directoryWindow fits the window whole and later goes out in one write
// with the header sector. One staging buffer is enough to begin with; flush makes another when a
// background write keeps this one busy.
void ImageWriter::allocate() {
  windowBytes_ = std::min(headerBytes_ - headerBase_, directoryWindow);
  header_.assign(headerBase_ + windowBytes_, 0);
  buffers_[0].reset(new uint8_t[copyChunk]);
  staging_ = buffers_[0].get();
}

void ImageWriter::buildHeader(const HeaderSettings& header, const RunTime& date) {
  namespace hs = headersector;
  uint8_t* h = header_.data();
  std::memset(h, 0, headerBase_);
  std::memset(h + headerBase_, 0xff, windowBytes_);
  windowStart_ = headerBase_;

  h[hs::directorySector] = static_cast<uint8_t>(headerBase_ / 512);
  std::memcpy(h + hs::signatureDisk, "DSKIMG", 6);
  std::memcpy(h + hs::signatureGarmin, "GARMIN", 6);
  std::memset(h + hs::descriptionFirst, ' ', hs::descriptionFirstLength);
  std::memset(h + hs::descriptionSecond, ' ', hs::descriptionSecondLength);

  if (header.versionMajor) h[hs::versionMajor] = *header.versionMajor;
  if (header.versionMinor) h[hs::versionMinor] = *header.versionMinor;
  if (header.mapSourceFlag) h[hs::mapSourceFlag] = *header.mapSourceFlag;
  if (header.productCode) packProductCode(h + hs::productCode, *header.productCode);

  stampHeaderDates(h, date, false);

  // The block size is 2 to the power of the sum of both exponents: 9 stands for 512 bytes, so
  // blocks of 4096 store 9 and 3.
  h[hs::blockExponent1] = 9;
  h[hs::blockExponent2] = blockExponent(blockSize_);

  nextBlock_ = 0;
  directoryPosition_ = headerBase_;
}

ImageWriter::~ImageWriter() {
  // Writes still under way read from buffers of this object.
  output_.abandonWrites();
}

// Leaves staging_ at an empty buffer, possibly another one than before, so a pointer into the old
// buffer must not be used after this call.
FileError ImageWriter::flush() {
  if (stagingUsed_ == 0) return {};
  uint64_t ticket = 0;
  if (FileError error = output_.startWriteAt(staging_, stagingStart_, stagingUsed_, ticket, &sums_[current_]);
      error.failed())
    return error;
  stagingStart_ += stagingUsed_;
  stagingUsed_ = 0;
  // With ticket 0 the write and its sum are complete, so the same buffer can fill again and no
  // turn is taken.
  if (ticket == 0) {  // written already
    byteSum_ += sums_[current_];
    return {};
  }
  // The buffer goes out in the background while the next one fills, once
  // its own last write has ended.
  tickets_[current_] = ticket;
  current_ = (current_ + 1) % stagingBuffers;
  if (!buffers_[current_]) {
    buffers_[current_].reset(new (std::nothrow) uint8_t[copyChunk]);
    if (!buffers_[current_]) return failure(FileFailure::outOfMemory);
  } else if (FileError error = settle(current_); error.failed()) {
    return error;
  }
  staging_ = buffers_[current_].get();
  return {};
}

// Clearing the ticket makes a second call do nothing, so the sum of a write enters byteSum_ once.
// It has to be collected before the buffer is used again, as the next write overwrites sums_.
FileError ImageWriter::settle(unsigned buffer) {
  if (tickets_[buffer] == 0) return {};
  if (FileError error = output_.waitForWrite(tickets_[buffer]); error.failed()) return error;
  byteSum_ += sums_[buffer];
  tickets_[buffer] = 0;
  return {};
}

FileError ImageWriter::settleAll() {
  for (unsigned buffer = 0; buffer < stagingBuffers; ++buffer)
    if (FileError error = settle(buffer); error.failed()) return error;
  return {};
}

// Nothing is counted until commit, so a caller that stops in between adds no bytes to the file.
// The room is taken after the flush because that may switch buffers.
FileError ImageWriter::reserve(uint32_t length, uint8_t*& room) {
  room = nullptr;
  if (length > copyChunk) return failure(FileFailure::write);
  if (stagingUsed_ + length > copyChunk) {
    if (FileError error = flush(); error.failed()) return error;
  }
  room = staging_ + stagingUsed_;
  return {};
}

void ImageWriter::commit(uint32_t length) {
  stagingUsed_ += length;
  pending_ += length;
}

FileError ImageWriter::append(const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (length >= copyChunk) {
    // Large pieces go straight to the file.
    if (FileError error = flush(); error.failed()) return error;
    // The flush has emptied the buffer, so stagingStart_ is where these bytes belong. They get no
    // ticket, hence their sum is added at once.
    if (FileError error = output_.writeAt(bytes, stagingStart_, length); error.failed()) return error;
    byteSum_ += byteSum(bytes, length);
    stagingStart_ += length;
    pending_ += length;
    return {};
  }
  uint8_t* room = nullptr;
  if (FileError error = reserve(static_cast<uint32_t>(length), room); error.failed()) return error;
  if (length != 0) std::memcpy(room, bytes, length);
  commit(static_cast<uint32_t>(length));
  return {};
}

FileError ImageWriter::appendFrom(uint64_t length, const PieceReader& read) {
  for (uint64_t done = 0; done < length;) {
    // Pieces fill the staging buffer to its end, so the file is written in
    // whole buffers; only a small rest goes out early, which keeps every
    // piece large enough to show a subfile's signature.
    const uint64_t left = length - done;
    // With 200 KiB staged and 100 KiB left, the 56 KiB of room are less than minimumPiece, so the
    // buffer goes out first and the rest arrives as one piece. With 190 KiB staged, a piece of 66
    // KiB fills the buffer and the last 34 KiB follow after a flush.
    if (copyChunk - stagingUsed_ < std::min<uint64_t>(left, minimumPiece)) {
      if (FileError error = flush(); error.failed()) return error;
    }
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(copyChunk - stagingUsed_, left));
    if (FileError error = read(staging_ + stagingUsed_, done, piece); error.failed()) return error;
    commit(piece);
    done += piece;
  }
  return {};
}

FileError ImageWriter::endSubfile(const DirectoryName& name) {
  // Taken before the padding, since the directory carries the real length while position_ moves by
  // the padded one.
  const uint64_t size = pending_;
  // The outer remainder turns a full block of padding into none. With blocks of 4096, a subfile of
  // 10000 bytes has 1808 in its last block and gets 2288 zeros, 3 blocks in all; one of 8192 bytes
  // gets none.
  uint64_t padding = (blockSize_ - size % blockSize_) % blockSize_;
  while (padding > 0) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(padding, copyChunk));
    uint8_t* room = nullptr;
    if (FileError error = reserve(piece, room); error.failed()) return error;
    std::memset(room, 0, piece);
    stagingUsed_ += piece;
    padding -= piece;
    pending_ += piece;
  }
  const uint64_t start = position_;
  position_ += pending_;
  pending_ = 0;
  if (FileError error = addDirectoryEntries(size, name); error.failed()) return error;
  if (size != 0) {
    try {
      // try_emplace keeps the first subfile of a name; a later one of the same name does not
      // replace what written returns.
      written_.try_emplace(std::string(name.data(), name.size()), WrittenSubfile{start, size});
    } catch (const std::bad_alloc&) {
      return failure(FileFailure::outOfMemory);
    }
  }
  return {};
}

const ImageWriter::WrittenSubfile* ImageWriter::written(const DirectoryName& name) const {
  auto found = written_.find(std::string(name.data(), name.size()));
  return found == written_.end() ? nullptr : &found->second;
}

// The new bytes borrow the staging buffer without a commit, so neither the file nor the sums take
// them in. A difference is no failure: the call succeeds with same left false.
FileError ImageWriter::sameAsWritten(const WrittenSubfile& first, uint64_t size, const PieceReader& read, bool& same) {
  same = false;
  if (size != first.size) return {};
  // The staging buffer takes the new bytes; what it held goes out first.
  if (FileError error = flush(); error.failed()) return error;
  // The earlier subfile may still be on its way out in a background write, which must end before
  // its bytes are read back.
  if (FileError error = settleAll(); error.failed()) return error;
  try {
    compare_.resize(copyChunk);
  } catch (const std::bad_alloc&) {
    return failure(FileFailure::outOfMemory);
  }
  for (uint64_t done = 0; done < size;) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(copyChunk, size - done));
    if (FileError error = read(staging_, done, piece); error.failed()) return error;
    if (!output_.readBack(compare_.data(), first.position + done, piece)) return {};
    if (std::memcmp(staging_, compare_.data(), piece) != 0) return {};
    done += piece;
  }
  same = true;
  return {};
}

// The limits are checked before the first entry is made, so a subfile beyond them leaves the
// directory and nextBlock_ as they were.
FileError ImageWriter::addDirectoryEntries(uint64_t size, const DirectoryName& name) {
  const uint64_t blocks = (size + blockSize_ - 1) / blockSize_;
  if (blocks == 0) return {};
  const uint64_t entries = (blocks + blocksPerEntry - 1) / blocksPerEntry;
  if (size > maxSubfileSize || nextBlock_ + blocks > maxImageBlocks) return failure(FileFailure::tooLarge);
  // Part numbers have one byte.
  if (entries > maxEntriesPerSubfile || directoryPosition_ + directoryEntrySize * entries > headerBytes_)
    return failure(FileFailure::writeStructure);
  uint64_t left = blocks;
  for (uint64_t part = 0; left > 0; ++part) {
    // An entry is built whole inside the window. When the next one would not fit, the finished
    // entries go out and the window starts anew at this position.
    if (directoryPosition_ + directoryEntrySize > windowStart_ + windowBytes_) {
      if (FileError error = writeDirectoryUpTo(directoryPosition_); error.failed()) return error;
    }
    uint8_t* entry = headerAt(directoryPosition_);
    std::memset(entry, 0, dirent::blocks);
    entry[dirent::usedFlag] = 1;
    std::memcpy(entry + dirent::name, name.data(), name.size());
    // The first part carries the size of the whole subfile, the following parts 0.
    writeU32(entry + dirent::size, part == 0 ? static_cast<uint32_t>(size) : 0);
    entry[dirent::part] = static_cast<uint8_t>(part);
    std::memset(entry + dirent::blocks, 0xff, directoryEntrySize - dirent::blocks);
    const uint32_t here = static_cast<uint32_t>(std::min<uint64_t>(left, blocksPerEntry));
    for (uint32_t i = 0; i < here; ++i) writeU16(entry + dirent::blocks + 2 * i, static_cast<uint16_t>(nextBlock_++));
    left -= here;
    directoryPosition_ += directoryEntrySize;
  }
  return {};
}

// Maps a file offset to its place in header_. With headerBase_ 4096 and the window moved to
// 1052672, position 1053184 is byte 4096 + 512 = 4608. Directory positions before windowStart_ are
// no longer in memory.
uint8_t* ImageWriter::headerAt(uint32_t position) {
  return header_.data() + (position < headerBase_ ? position : headerBase_ + (position - windowStart_));
}

FileError ImageWriter::writeDirectoryUpTo(uint32_t end) {
  uint8_t* window = header_.data() + headerBase_;
  const uint32_t length = end - windowStart_;
  if (FileError error = output_.writeAt(window, windowStart_, length); error.failed()) return error;
  // The window is overwritten next, so this is the last chance to sum these bytes for the
  // checksum.
  directorySum_ += byteSum(window, length);
  windowStart_ = end;
  std::memset(window, 0xff, windowBytes_);
  return {};
}

void ImageWriter::setDescription(const std::string& text) {
  namespace hs = headersector;
  char description[hs::descriptionFirstLength + hs::descriptionSecondLength];
  std::memset(description, ' ', sizeof description);
  std::memcpy(description, text.data(), std::min(text.size(), sizeof description));
  std::memcpy(header_.data() + hs::descriptionFirst, description, hs::descriptionFirstLength);
  std::memcpy(header_.data() + hs::descriptionSecond, description + hs::descriptionFirstLength,
              hs::descriptionSecondLength);
}

FileError ImageWriter::endData() {
  namespace hs = headersector;
  if (FileError error = flush(); error.failed()) return error;
  // The directory room left over is zero.
  uint32_t unused = directoryPosition_;
  // Each round zeroes the window from the first unused byte and writes it out, until the rest of
  // the header area fits the window. That last stretch stays in memory for writeHeader.
  while (headerBytes_ - windowStart_ > windowBytes_) {
    const uint32_t end = windowStart_ + windowBytes_;
    std::memset(headerAt(unused), 0, end - unused);
    if (FileError error = writeDirectoryUpTo(end); error.failed()) return error;
    unused = end;
  }
  std::memset(headerAt(unused), 0, headerBytes_ - unused);
  uint8_t* h = header_.data();

  // The geometry describes the file as written: a plan that counted fewer
  // MPS bytes than were written still gives a consistent header.
  const uint64_t written = std::max<uint64_t>(position_, headerBytes_);
  const DiskGeometry g = diskGeometry(written);
  const uint8_t exponent = h[hs::blockExponent2];
  h[hs::geometryMarker] = 2;
  writeU16(h + hs::sectorsPerTrack, static_cast<uint16_t>(g.sectorsPerTrack));
  writeU16(h + hs::sectorsCopy, static_cast<uint16_t>(g.sectorsPerTrack));
  writeU16(h + hs::heads, static_cast<uint16_t>(g.heads));
  writeU16(h + hs::headsCopy, static_cast<uint16_t>(g.heads));
  writeU16(h + hs::cylinders, static_cast<uint16_t>(g.cylinders));
  // Shifting sectors by the exponent counts blocks: 2176 sectors with exponent 3 are 272 blocks. A
  // count of 65536 does not fit 16 bits and would read as 0, so 0xffff is stored.
  const uint16_t shifted = static_cast<uint16_t>(g.totalSectors >> exponent);
  writeU16(h + hs::totalSectorsShifted, shifted == 0 ? 0xffff : shifted);
  h[hs::partitionStartSector] = 1;
  h[hs::partitionEndHead] = static_cast<uint8_t>(g.heads - 1);
  // The low six bits hold the sector, the upper two take bits 8 and 9 of the last cylinder.
  // Cylinder 600 (0x258) with 32 sectors gives 0x80 | 0x20 = 0xa0 here and 0x58 in the next byte.
  h[hs::partitionEndSector] = static_cast<uint8_t>(g.sectorsPerTrack | (((g.cylinders - 1) & 0x300) >> 2));
  h[hs::partitionEndCylinder] = static_cast<uint8_t>((g.cylinders - 1) & 0xff);
  writeU32(h + hs::totalSectors, g.totalSectors);
  h[hs::bootSignature] = 0x55;
  h[hs::bootSignature + 1] = 0xaa;
  return {};
}

FileError ImageWriter::writeHeader() {
  namespace hs = headersector;
  if (FileError error = settleAll(); error.failed()) return error;
  uint8_t* h = header_.data();
  h[hs::checksum] = 0;
  const uint32_t windowLength = headerBytes_ - windowStart_;
  const uint32_t sum = byteSum_ + directorySum_ + byteSum(h, headerBase_) + byteSum(headerAt(windowStart_), windowLength);
  // The negated sum brings the total to 0 modulo 256: a sum ending in 0x34 needs 0xcc. Overflow of
  // the 32-bit sums does no harm, as 2^32 is a multiple of 256.
  h[hs::checksum] = static_cast<uint8_t>(0u - sum);
  // A directory that never left the window goes out with the header sector.
  if (windowStart_ == headerBase_) return output_.writeAt(h, 0, headerBytes_);
  // Once the window has moved, header_ is no longer one continuous stretch of the file, so its two
  // parts go to their own offsets.
  if (FileError error = output_.writeAt(h, 0, headerBase_); error.failed()) return error;
  return output_.writeAt(headerAt(windowStart_), windowStart_, windowLength);
}

}  // namespace vuk
