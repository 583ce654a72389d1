#include "split/split_list.h"


namespace vuk {

namespace {

constexpr const char* listName = "split.lst";

}  // namespace

void SplitList::open(const std::string& directory, bool verbose) {
  if (!text_.create(directory, listName, true)) {
    messages_.countWarning();
    return;
  }
  active_ = true;
  if (verbose) messages_.message("Creating file %s\n", listName);
}

bool SplitList::add(const std::string& name) {
  if (!active_) return true;
  return text_.write(name) && text_.write("\n");
}

bool SplitList::close() {
  if (!active_) return true;
  active_ = false;
  return text_.close();
}

}  // namespace vuk
