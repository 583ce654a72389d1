// A fresh folder holding copies of files, in which the tests run vuk, so
// that paths in messages stay short; and the fixture of the tests that
// work on copies of every file of tests/data.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_view.h"
#include "test_support.h"

namespace vuktest {

class Workspace {
 public:
  // Copies tests/data/name into the folder (as target, when given).
  std::string copy(const std::string& name, const std::string& target = "");
  void put(const std::string& name, const Bytes& bytes);
  Bytes read(const std::string& name) const;
  std::string path(const std::string& name) const { return dir.file(name); }
  const std::string& folder() const { return dir.path(); }
  // A file of the folder read as a container.
  Image input(const std::string& name) const { return Image::read(path(name)); }
  // A file of the folder's "out" folder, and the same read as a container.
  std::string out(const std::string& name) const { return dir.file("out/" + name); }
  Image outImage(const std::string& name) const { return Image::read(out(name)); }
  RunResult run(const std::vector<std::string>& args) const { return runVuk(args, dir.path()); }
  // Makes a file of the folder one that runUnprivileged cannot write.
  void readOnly(const std::string& name);
  // Runs vuk as a user that may write every file of the folder but the
  // read-only ones (the user nobody, owning those files, when the tests run
  // as root, since root writes any file).
  RunResult runUnprivileged(const std::vector<std::string>& args) const;

  TempDir dir;

 private:
  std::vector<std::string> readOnly_;
};

// A workspace with copies of the fixtures (in the subfolders they have in
// tests/data) and an empty "out" folder.
class FixtureTest : public testing::Test, public Workspace {
 protected:
  void SetUp() override;
};

}  // namespace vuktest
