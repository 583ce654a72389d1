#include "cli/list_file.h"

#include <cstdio>
#include <new>

#include "io/messages.h"

namespace vuk {

namespace {

// A line is read in pieces of at most this many bytes.
constexpr size_t kPieceLength = 1199;

bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Reads up to kPieceLength bytes, stopping behind a line feed. False at the
// end of the file (or on a read error) with nothing read.
bool readPiece(std::FILE* file, char* piece, size_t& length) {
  length = 0;
  while (length < kPieceLength) {
    int c = std::getc(file);
    if (c == EOF) break;
    piece[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  return length > 0;
}

class ListFile {
 public:
  explicit ListFile(std::FILE* file) : file_(file) {}
  ~ListFile() { std::fclose(file_); }
  ListFile(const ListFile&) = delete;
  ListFile& operator=(const ListFile&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

}  // namespace

bool readListFile(const std::string& listPath, bool verbose, std::vector<std::string>& inputPaths,
                  uint32_t& nameCount, Messages& messages) {
  std::FILE* opened = std::fopen(listPath.c_str(), "rb");
  if (!opened) {
    messages.message("File list open error, file: %s.\n", listPath.c_str());
    return false;
  }
  ListFile list(opened);
  char piece[kPieceLength];
  size_t length = 0;
  uint32_t count = 0;
  while (readPiece(list.get(), piece, length)) {
    size_t begin = 0;
    while (begin < length && isBlank(piece[begin])) ++begin;
    size_t end = length;
    while (end > begin && isBlank(piece[end - 1])) --end;
    if (begin == end) continue;

    std::string name;
    try {
      name.assign(piece + begin, end - begin);
    } catch (const std::bad_alloc&) {
      // Spelt right here, unlike the common out-of-memory message.
      messages.line("Out of memory.");
      return false;
    }
    try {
      inputPaths.push_back(std::move(name));
    } catch (const std::bad_alloc&) {
      messages.outOfMemory();
      return false;
    }
    ++count;
    if (verbose) messages.message("Input file: %s.\n", inputPaths.back().c_str());
  }
  if (std::ferror(list.get())) {
    messages.message("File list read error, file: %s.\n", listPath.c_str());
    return false;
  }
  nameCount += count;
  return true;
}

}  // namespace vuk
