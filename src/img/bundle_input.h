// A map bundle (.gmap folder) as an input. Its maps, TYP and MDR index lie
// in files of their own; the reader puts them behind one another as the
// subfiles of a container that exists only as a description (which file
// holds which range), with a header, a directory and an MPS subfile made
// from the bundle's Info.xml and product files. The loader reads that
// container as it reads any other, so every command sees the same model,
// and reads the bytes of a subfile through an InputSource, which knows
// where they lie.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "io/byte_source.h"
#include "io/messages.h"

namespace vuk {

struct ImgFile;

// The ranges of the container a bundle makes: the header area and the MPS
// subfile in memory from position 0, then each file at its position.
struct BundleFiles {
  struct Piece {
    uint64_t position = 0;
    uint64_t size = 0;
    std::string path;
  };
  std::string path;           // of the bundle, for messages
  std::vector<uint8_t> head;
  std::vector<Piece> pieces;  // by position
  uint64_t size = 0;          // of the whole container, blocks filled up
};

// A folder given as an input is read as a bundle when its name ends in
// ".gmap" (any case) or it holds an Info.xml; other folders are no input.
bool isBundleInput(const std::string& path);

// The container of the bundle at path; none after the message when the
// bundle cannot be read: no Info.xml or product file, a listed subfile file
// missing or shorter than listed, a name that leads out of the bundle.
std::shared_ptr<const BundleFiles> readBundle(const std::string& path, Messages& messages);

// Reads the container of a bundle from its files, one open at a time.
class BundleSource : public ByteSource {
 public:
  explicit BundleSource(std::shared_ptr<const BundleFiles> files) : files_(std::move(files)) {}
  FileError readAt(void* buffer, uint64_t position, size_t length, uint8_t key = 0) const override;
  size_t readSome(void* buffer, uint64_t position, size_t length) const override;
  FileError size(uint64_t& size) const override {
    size = files_->size;
    return {};
  }

 private:
  // Copies what lies at position (up to length bytes) into buffer: the
  // count, 0 with error set when a file fails.
  size_t readPart(uint8_t* buffer, uint64_t position, size_t length, FileError& error) const;
  // Reads up to length bytes through the pieces: the count, short at the
  // end or where a file fails (error set).
  size_t readRun(uint8_t* buffer, uint64_t position, size_t length, FileError& error) const;

  std::shared_ptr<const BundleFiles> files_;
  mutable std::mutex mutex_;
  mutable FileHandle open_;
  mutable size_t openPiece_ = SIZE_MAX;
};

// The bytes of an input as the commands read them: the file itself, or the
// files of a bundle.
class InputSource : public ByteSource {
 public:
  // FileFailure::open for a file that cannot be opened.
  FileError open(const ImgFile& file);
  FileError readAt(void* buffer, uint64_t position, size_t length, uint8_t key = 0) const override {
    return source_->readAt(buffer, position, length, key);
  }
  size_t readSome(void* buffer, uint64_t position, size_t length) const override {
    return source_->readSome(buffer, position, length);
  }
  FileError size(uint64_t& size) const override { return source_->size(size); }

 private:
  std::unique_ptr<ByteSource> source_;
};

}  // namespace vuk
