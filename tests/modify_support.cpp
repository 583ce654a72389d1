/*
 * Compares files byte by byte, crafts TYP and MPS subfiles and runs mkgmap as an outside check for
 * the modification tests. The comparison helpers work on byte vectors alone and leave the verdict
 * to the caller's expectations. The crafting helpers build on the crafted subfile functions, and
 * the mkgmap helpers go through the shell.
 */
#include "modify_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "crafted_subfiles.h"
#include "img/header_sector.h"
#include "image_builder.h"

namespace vuktest {

std::string differences(const Bytes& actual, const Bytes& expected) {
  if (actual.size() != expected.size())
    return "size " + std::to_string(actual.size()) + " instead of " + std::to_string(expected.size());
  std::string text;
  int shown = 0;
  // Stops after 20 differences, so a badly damaged file still gives a short message.
  for (size_t i = 0; i < actual.size() && shown < 20; ++i) {
    if (actual[i] == expected[i]) continue;
    char line[64];
    std::snprintf(line, sizeof line, "0x%zx: %02x instead of %02x\n", i, actual[i], expected[i]);
    text += line;
    ++shown;
  }
  return text;
}

uint8_t byteSum(const Bytes& bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  // A wrap of the 32-bit sum loses only multiples of 256, so the low byte is right for input of
  // any length.
  return static_cast<uint8_t>(sum);
}

std::string output(const std::string& lines) { return banner() + lines; }

Bytes withDatesOf(Bytes expected, const Bytes& actual) {
  namespace hs = vuk::headersector;
  // Left unchanged on a size mismatch, so that a later comparison still reports it.
  if (expected.size() != actual.size() || expected.size() < 512) return expected;
  for (uint32_t at : {hs::updateMonth, hs::updateYear}) expected[at] = actual[at];
  for (uint32_t at = hs::creationDate; at < hs::creationDate + 7; ++at) expected[at] = actual[at];
  return expected;
}

Bytes typFile(uint32_t size, uint16_t familyId, uint16_t productId, uint16_t codePage, uint8_t seed) {
  Bytes b = typBytes(codePage);
  const Bytes tail = patternBytes(size, seed);
  // The pattern is cut from the header's length on, so the result has exactly size bytes; a size
  // below that length would put the iterator past the end.
  b.insert(b.end(), tail.begin() + static_cast<std::ptrdiff_t>(b.size()), tail.end());
  putU16(b, 0x2f, familyId);
  putU16(b, 0x31, productId);
  return b;
}

Bytes mpsWith(const std::vector<uint32_t>& mapNumbers, uint16_t familyId, uint16_t productId, const std::string& product,
              const std::string& mapset) {
  Bytes mps;
  for (uint32_t number : mapNumbers) appendMapRecord(mps, productId, familyId, number);
  appendProductRecord(mps, productId, familyId, product);
  append(mps, mapsetRecord(mapset));
  return mps;
}

bool haveMkgmap() { return std::system("command -v mkgmap >/dev/null 2>&1") == 0; }

bool mkgmapReads(const Workspace& space, const std::vector<std::string>& names, std::string& log) {
  std::string command = "cd '" + space.folder() +
                        "' && mkgmap --no-tdbfile --family-id=4321 --product-id=1 --output-dir=gm --gmapsupp";
  for (const std::string& name : names) command += " '" + name + "'";
  command += " > mkgmap.log 2>&1";
  const int status = std::system(command.c_str());
  const Bytes text = space.read("mkgmap.log");
  log.assign(text.begin(), text.end());
  // The exit status alone is not enough: the log must also be free of errors and state that no map
  // failed.
  return status == 0 && log.find("SEVERE") == std::string::npos && log.find("ERROR") == std::string::npos &&
         log.find("Number of MapFailedExceptions: 0") != std::string::npos;
}

}  // namespace vuktest
