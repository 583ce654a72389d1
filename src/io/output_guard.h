// What every output file of a run is checked against: the files the run
// reads. A command may name its outputs after anything (a map, a family, a
// mapset), so no name is safe by itself; what is compared is the file an
// output would replace, by its identity, links followed, and by its name
// as its folder compares names: a folder that folds case (FAT and exFAT
// on a memory card) takes "MAP.IMG" for "map.img", and through FUSE each
// spelling there has an identity of its own. The guard also counts the
// outputs that could not be made, so a run that passed files over does not
// end as a success.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/file_error.h"

namespace vuk {

class Progress;

// Whether names a and b, both leading to an entry of one folder, name the
// same entry there: equal names, or names equal but for case in a folder
// that folds case. Such a folder shows itself by a name that leads to an
// entry and is not among those it lists; listed tells whether the folder
// lists a name exactly.
bool sameNameInFolder(const std::string& a, const std::string& b,
                      const std::function<bool(const std::string&)>& listed);

class OutputGuard {
 public:
  OutputGuard() = default;
  OutputGuard(const OutputGuard&) = delete;
  OutputGuard& operator=(const OutputGuard&) = delete;

  // Keeps every later output off the file at path (nothing when it cannot be
  // found).
  void protect(const std::string& path);

  // FileFailure::outputIsInput when path is or leads to a protected file;
  // the refusal counts as an output that could not be made.
  FileError check(const std::string& path);

  // An output that could not be created.
  void countFailure() { failures_.fetch_add(1, std::memory_order_relaxed); }
  uint32_t failures() const { return failures_.load(std::memory_order_relaxed); }

  // The outputs that took their names, for the run that must say why it
  // made none.
  void countMade() { made_.fetch_add(1, std::memory_order_relaxed); }
  uint32_t made() const { return made_.load(std::memory_order_relaxed); }
  // An output passed over because a file of its name exists.
  void countExisting() { existing_.fetch_add(1, std::memory_order_relaxed); }
  uint32_t existing() const { return existing_.load(std::memory_order_relaxed); }

  // The progress line every output counts its bytes on; none without one.
  void showProgress(Progress* progress) { progress_ = progress; }
  Progress* progress() const { return progress_; }

 private:
  struct Input {
    uint64_t device;
    uint64_t inode;
    std::string path;  // links followed
  };
  std::vector<Input> protected_;
  std::atomic<uint32_t> failures_{0};
  std::atomic<uint32_t> made_{0};
  std::atomic<uint32_t> existing_{0};
  Progress* progress_ = nullptr;
};

}  // namespace vuk
