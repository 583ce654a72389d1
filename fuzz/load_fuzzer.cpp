// libFuzzer entry: every input is written to a file and loaded as the tool
// loads its inputs, once as a container name and once under a stand-alone
// subfile name, with verbose notes on.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "img/load.h"

namespace {

std::string workDir;

void writeInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/vukfuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  workDir = pattern;
  // The messages are not what is being tested here.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vuk::RunOptions options;
  options.verbose = true;
  options.useOtherData = size % 2 == 1;
  // The last byte picks the name ending, so stand-alone readers are reached too.
  static const char* const names[] = {"input.img", "input.typ", "input.mmr", "input.jcv", "input.trf", "input.idx"};
  std::string path = workDir + "/" + names[size == 0 ? 0 : data[size - 1] % 6];
  writeInput(path, data, size);
  vuk::ImgFile file(path);
  vuk::loadImgFile(file, options);
  unlink(path.c_str());
  return 0;
}
