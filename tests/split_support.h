// What the split tests share besides their workspace: the names of the
// files in a folder, and small subfiles with the signature the copy checks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_view.h"
#include "test_support.h"
#include "workspace.h"

namespace vuktest {

// The names in a folder, sorted; temporary files would show up here.
inline std::vector<std::string> filesIn(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string textOf(const std::string& path) {
  const Bytes bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// A subfile of size bytes that starts like a real one of its type:
// "GARMIN " and the type at byte 2, a pattern behind.
inline Bytes signedBytes(const std::string& type, uint32_t size, uint8_t seed = 1) {
  Bytes bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + seed);
  const std::string signature = "GARMIN " + type;
  std::copy(signature.begin(), signature.end(), bytes.begin() + 2);
  return bytes;
}

}  // namespace vuktest
