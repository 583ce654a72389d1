#include "workspace.h"

#include <filesystem>

namespace vuktest {

std::string Workspace::copy(const std::string& name, const std::string& target) {
  const std::string path = dir.file(target.empty() ? name : target);
  writeFile(path, readFile(dataPath(name)));
  return path;
}

void Workspace::put(const std::string& name, const Bytes& bytes) { writeFile(dir.file(name), bytes); }

Bytes Workspace::read(const std::string& name) const { return readFile(dir.file(name)); }

void Workspace::readOnly(const std::string& name) {
  std::filesystem::permissions(dir.file(name), std::filesystem::perms(0444));
  readOnly_.push_back(name);
}

RunResult Workspace::runUnprivileged(const std::vector<std::string>& args) const {
  return runVukUnprivileged(args, dir.path(), readOnly_);
}

void FixtureTest::SetUp() {
  std::filesystem::create_directory(dir.file("index"));
  std::filesystem::create_directory(dir.file("out"));
  for (const char* name :
       {"map1252.img", "map1252b.img", "gmapsupp2.img", "gmapsupp-typ.img", "fixstyle.typ", "index/fixidx_mdr.img",
        "gmapsupp2-xor5a.img", "mapdem.img", "mapbigdem.img", "map6bit.img", "mapblock2k.img", "fixidx.img"})
    std::filesystem::copy_file(dataPath(name), dir.file(name));
}

}  // namespace vuktest
