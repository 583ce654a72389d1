// libFuzzer entry: every input is loaded from memory as the tool loads its
// inputs, under a container name or a stand-alone subfile name chosen by its
// last byte, with verbose notes on; what loads is reported, verbose and not.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "img/load.h"
#include "io/byte_source.h"
#include "report/report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last byte picks the name ending, so stand-alone readers are reached too.
  static const char* const names[] = {"input.img", "input.typ", "input.mmr", "input.jcv", "input.trf", "input.idx"};
  const std::string name = names[size == 0 ? 0 : data[size - 1] % 6];
  vuk::Messages sink;
  vuk::LoadSettings settings;
  settings.verbose = true;
  settings.acceptOtherData = size % 2 == 1;
  vuk::ImgFile file(name);
  if (!vuk::loadImgFile(file, std::make_unique<vuk::MemorySource>(std::vector<uint8_t>(data, data + size), name, sink),
                        settings, sink))
    return 0;
  vuk::printReport(sink, file, vuk::ReportSettings{true});
  vuk::printReport(sink, file, vuk::ReportSettings{false});
  return 0;
}
