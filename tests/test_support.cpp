#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "img/load.h"
#include "io/messages.h"

namespace vuktest {

std::string vukBinary() {
  const char* other = std::getenv("VUK_TEST_BINARY");
  // An empty variable counts as unset.
  return other != nullptr && *other != '\0' ? std::string(other) : std::string(VUK_BINARY);
}

std::string dataPath(const std::string& name) {
  // A test program run elsewhere than it was built, such as under Wine, is
  // told where the data is.
  const char* elsewhere = std::getenv("VUK_TEST_DATA");
  return (elsewhere != nullptr && *elsewhere != '\0' ? std::string(elsewhere) : std::string(VUK_TEST_DATA)) + "/" + name;
}

TempDir::~TempDir() {
  // With an error_code remove_all reports a failure without throwing filesystem_error, which would
  // end the test program if it left this destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path);
  // In one piece: byte by byte, tens of megabytes took seconds under the
  // sanitizers.
  const std::streamoff size = in.tellg();
  // A stream that cannot tell its position gives -1 and takes the slower path below.
  if (size >= 0 && in.seekg(0)) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (in.read(reinterpret_cast<char*>(bytes.data()), size) && in.gcount() == size) return bytes;
    // A short read leaves eofbit and failbit set; the seek back would fail while failbit stands.
    in.clear();
    in.seekg(0);
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void writeText(const std::string& path, const std::string& text) {
  writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

void writeAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  // Opening with in and out keeps the bytes around the patch and fails for a missing file; out
  // alone would truncate it.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

vuk::Messages& stdoutSink() {
  static vuk::Messages sink(stdout);
  return sink;
}

std::string messageOf(const vuk::FileError& error) {
  vuk::Messages sink;
  vuk::reportFailure(sink, error);
  return sink.text();
}

std::string captureOutput(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

LoadedImage::LoadedImage(const std::vector<uint8_t>& bytes, bool verbose)
    : file(""), dir_(std::make_unique<TempDir>()) {
  file.path = dir_->file("t.img");
  writeFile(file.path, bytes);
  load(verbose);
}

LoadedImage::LoadedImage(const std::string& path, const std::vector<uint8_t>& bytes, bool verbose) : file(path) {
  writeFile(path, bytes);
  load(verbose);
}

LoadedImage::LoadedImage(const std::string& path, bool verbose) : file(path) { load(verbose); }

void LoadedImage::load(bool verbose) {
  vuk::Messages sink;
  vuk::LoadSettings settings;
  settings.verbose = verbose;
  loaded = vuk::loadImgFile(file, settings, sink);
  output = sink.text();
  warnings = sink.warningCount();
}

bool haveGarminJudge() {
#ifdef VUK_GARMIN_OBJECTS
  return true;
#else
  return false;
#endif
}

std::vector<std::string> garminObjects(const std::vector<std::string>& args) {
  std::vector<std::string> lines;
#ifdef VUK_GARMIN_OBJECTS
  // libgarmin keeps some of what it allocates to the end.
  std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 '") + VUK_GARMIN_OBJECTS + "'";
  for (const std::string& arg : args) command += " '" + arg + "'";
  const RunResult run = shellOutput(command);
  EXPECT_EQ(run.exitCode, 0) << command;
  std::istringstream text(run.output);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
#else
  ADD_FAILURE() << "libgarmin judge not built";
  (void)args;
#endif
  return lines;
}

std::string banner() { return "vuk v0.8.220.853b\n\n"; }

std::string renumberedWarning(uint32_t from, uint32_t to, const std::string& file, const std::string& first) {
  char text[256];
  std::snprintf(text, sizeof text,
                "\n== Warning: map ID number taken by another map, map written under a new one.\n"
                "== Map ID %u (%X), new map ID %u (%X), file %s, first in file %s.\n\n",
                from, from, to, to, file.c_str(), first.c_str());
  return text;
}

}  // namespace vuktest
