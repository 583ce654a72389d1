// libFuzzer entry: every input is loaded from memory as the tool loads its
// inputs, under a container name or a stand-alone subfile name chosen by its
// last byte, with verbose notes on; what loads is reported, verbose and not,
// and as the JSON document of -i -J.
// Inputs whose first byte is 0 or 1 are also written to a file and joined
// into a new one, as they are (0) or converted to NT maps without DEM and
// routing data (1): writing a file costs far more than reading one, so the
// fuzzer spends most of its time on the reader, which meets the untrusted
// bytes first, and still reaches every writer path.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "img/load.h"
#include "io/byte_source.h"
#include "join/join.h"
#include "report/report.h"
#include "report/report_json.h"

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
  vuk::Messages sink;
  vuk::LoadSettings settings;
  settings.verbose = true;
  settings.acceptOtherData = size % 2 == 1;
  vuk::ImgFile file(path);
  auto bytes = std::make_unique<vuk::MemorySource>(std::vector<uint8_t>(data, data + size), path);
  if (!vuk::loadImgFile(file, std::move(bytes), settings, sink)) return 0;
  vuk::printReport(sink, file, vuk::ReportSettings{true});
  vuk::printReport(sink, file, vuk::ReportSettings{false});
  vuk::JsonWriter json;
  vuk::writeJsonReport(json, file, {}, {});

  if (size == 0 || data[0] > 1) return 0;
  writeInput(path, data, size);
  vuk::JoinSettings join;
  join.outputName = workDir + "/joined.img";
  join.verbose = true;
  if (data[0] == 1) {
    join.convertToNt = true;
    join.leaveOutDem = join.leaveOutNod = true;
  }
  const vuk::RunContext context{sink};
  vuk::joinFiles(std::span<vuk::ImgFile>(&file, 1), join, context);
  unlink(join.outputName.c_str());
  unlink(path.c_str());
  return 0;
}
