// libFuzzer entry: every input is written to a file and loaded as the tool
// loads its inputs, under a container name or a stand-alone subfile name
// chosen by its last byte, with verbose notes on; what loads is reported,
// verbose and not. One input in four (by its first byte: 0 or 1 modulo 8) is also joined into
// a new file, as it is or converted to NT maps without DEM and routing data:
// writing a file costs far more than reading one, and the reader is what
// meets the untrusted bytes first.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "img/load.h"
#include "join/join.h"
#include "report/report.h"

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
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last byte picks the name ending, so stand-alone readers are reached too.
  static const char* const names[] = {"input.img", "input.typ", "input.mmr", "input.jcv", "input.trf", "input.idx"};
  const std::string path = workDir + "/" + names[size == 0 ? 0 : data[size - 1] % 6];
  writeInput(path, data, size);

  vuk::Messages sink;
  vuk::LoadSettings settings;
  settings.verbose = true;
  settings.acceptOtherData = size % 2 == 1;
  vuk::ImgFile file(path);
  if (vuk::loadImgFile(file, settings, sink)) {
    vuk::printReport(sink, file, vuk::ReportSettings{true});
    vuk::printReport(sink, file, vuk::ReportSettings{false});
  }
  const uint8_t joinChoice = size == 0 ? 0xff : data[0] % 8;
  if (file.loadStatus == vuk::loadedOk && joinChoice < 2) {
    vuk::JoinSettings join;
    join.outputName = workDir + "/joined.img";
    join.verbose = true;
    if (joinChoice == 1) {
      join.convertToNt = true;
      join.leaveOutDem = join.leaveOutNod = true;
    }
    const vuk::RunContext context{sink};
    vuk::joinFiles(std::span<vuk::ImgFile>(&file, 1), join, context);
    unlink(join.outputName.c_str());
  }
  unlink(path.c_str());
  return 0;
}
