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
  return static_cast<uint8_t>(sum);
}

uint16_t getU16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }
uint32_t getU32(const Bytes& b, size_t at) { return getU16(b, at) | (static_cast<uint32_t>(getU16(b, at + 2)) << 16); }
void setU16(Bytes& b, size_t at, uint32_t value) { putU16(b, at, value); }
void setU32(Bytes& b, size_t at, uint32_t value) { putU32(b, at, value); }

Container::Container(Bytes bytes) : bytes_(std::move(bytes)) {
  blockSize_ = 1u << (bytes_.at(0x61) + bytes_.at(0x62));
}

std::vector<size_t> Container::entries(const std::string& nameType) const {
  const size_t start = static_cast<size_t>(bytes_.at(0x40)) * 512;
  const size_t headerLength = getU32(bytes_, start + 0x0c);
  std::vector<size_t> found;
  for (size_t at = start + 512; at + 512 <= headerLength; at += 512) {
    if (bytes_[at] != 1 || std::memcmp(&bytes_[at + 1], nameType.data(), 11) != 0) continue;
    if (bytes_[at + 0x11] != found.size()) throw std::runtime_error("entries of " + nameType + " out of order");
    found.push_back(at);
  }
  if (found.empty()) throw std::runtime_error("no subfile " + nameType);
  return found;
}

uint32_t Container::size(const std::string& nameType) const { return getU32(bytes_, entries(nameType).front() + 0x0c); }

size_t Container::at(const std::string& nameType, uint32_t offset) const {
  const std::vector<size_t> list = entries(nameType);
  const uint32_t block = offset / blockSize_;
  const size_t entry = list.at(block / 240);
  const uint16_t number = getU16(bytes_, entry + 0x20 + 2 * (block % 240));
  if (number == 0xffff) throw std::runtime_error("block not listed");
  return static_cast<size_t>(number) * blockSize_ + offset % blockSize_;
}

Bytes Container::subfile(const std::string& nameType) const {
  Bytes data;
  const uint32_t total = size(nameType);
  for (uint32_t offset = 0; offset < total; ++offset) data.push_back(bytes_.at(at(nameType, offset)));
  return data;
}

std::string Workspace::copy(const std::string& name, const std::string& target) {
  const std::string path = dir_.file(target.empty() ? name : target);
  writeFile(path, readFile(dataPath(name)));
  return path;
}

void Workspace::put(const std::string& name, const Bytes& bytes) { writeFile(dir_.file(name), bytes); }

Bytes Workspace::read(const std::string& name) const { return readFile(dir_.file(name)); }

void Workspace::readOnly(const std::string& name) {
  std::filesystem::permissions(dir_.file(name), std::filesystem::perms(0444));
  readOnly_.push_back(name);
}

RunResult Workspace::runUnprivileged(const std::vector<std::string>& args) const {
  return runVukUnprivileged(args, dir_.path(), readOnly_);
}

std::string output(const std::string& lines) { return banner() + lines; }

Bytes withDatesOf(Bytes expected, const Bytes& actual) {
  namespace hs = vuk::headersector;
  if (expected.size() != actual.size() || expected.size() < 512) return expected;
  for (uint32_t at : {hs::updateMonth, hs::updateYear}) expected[at] = actual[at];
  for (uint32_t at = hs::creationDate; at < hs::creationDate + 7; ++at) expected[at] = actual[at];
  return expected;
}

Bytes typFile(uint32_t size, uint16_t familyId, uint16_t productId, uint16_t codePage, uint8_t seed) {
  Bytes b = typBytes(codePage);
  const Bytes tail = patternBytes(size, seed);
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
  Bytes v(mapset.begin(), mapset.end());
  v.insert(v.end(), {0, 0});
  appendRecord(mps, 'V', v);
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
  return status == 0 && log.find("SEVERE") == std::string::npos && log.find("ERROR") == std::string::npos &&
         log.find("Number of MapFailedExceptions: 0") != std::string::npos;
}

}  // namespace vuktest
