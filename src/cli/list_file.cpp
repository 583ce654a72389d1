/*
 * Turns a text file into input paths: it is read line by line, each line is trimmed, and what
 * remains goes through nameFromConsole into the caller's vector. Names appended before a failure
 * stay there, so a false result does not mean inputPaths is unchanged.
 */
#include "cli/list_file.h"

#include <cstdio>
#include <new>

#include "io/messages.h"
#include "io/platform.h"

namespace vuk {

namespace {

// The cast keeps bytes from 0x80 up from counting as blank where char is signed.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Reads one line of any length, with its line feed. False at the end of the
// file (or on a read error) with nothing read.
bool readLine(std::FILE* file, std::string& line) {
  line.clear();
  for (int c; (c = std::getc(file)) != EOF;) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // A last line without a line feed still counts; only an empty buffer means the end.
  return !line.empty();
}

// Owns the stream and closes it on every return path; copying is deleted so that it is closed
// once.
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
                  Messages& messages) {
  std::FILE* opened = openStream(listPath, "rb");
  if (!opened) {
    messages.message("File list open error, file: %s.\n", listPath.c_str());
    return false;
  }
  ListFile list(opened);
  std::string line;
  while (true) {
    try {
      if (!readLine(list.get(), line)) break;
    } catch (const std::bad_alloc&) {
      // Spelt right here, unlike the common out-of-memory message.
      messages.line("Out of memory.");
      return false;
    }
    size_t begin = 0;
    while (begin < line.size() && isBlank(line[begin])) ++begin;
    size_t end = line.size();
    while (end > begin && isBlank(line[end - 1])) --end;
    if (begin == end) continue;

    try {
      inputPaths.push_back(nameFromConsole(line.substr(begin, end - begin)));
    } catch (const std::bad_alloc&) {
      messages.outOfMemory();
      return false;
    }
    if (verbose) messages.message("Input file: %s.\n", inputPaths.back().c_str());
  }
  // readLine returns false for a read error as for the end of the file; the stream's error flag
  // tells them apart.
  if (std::ferror(list.get())) {
    messages.message("File list read error, file: %s.\n", listPath.c_str());
    return false;
  }
  return true;
}

}  // namespace vuk
