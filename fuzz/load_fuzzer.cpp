// libFuzzer entry: every input is loaded from memory as the tool loads its
// inputs, once under a container name or a stand-alone subfile name chosen
// by its last byte, with verbose notes on.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "img/load.h"
#include "io/byte_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last byte picks the name ending, so stand-alone readers are reached too.
  static const char* const names[] = {"input.img", "input.typ", "input.mmr", "input.jcv", "input.trf", "input.idx"};
  const std::string name = names[size == 0 ? 0 : data[size - 1] % 6];
  vuk::Messages sink;
  vuk::LoadSettings settings;
  settings.verbose = true;
  settings.acceptOtherData = size % 2 == 1;
  vuk::ImgFile file(name);
  vuk::loadImgFile(file, std::make_unique<vuk::MemorySource>(std::vector<uint8_t>(data, data + size), name, sink),
                   settings, sink);
  return 0;
}
