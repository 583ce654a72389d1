/*
 * Keeps the list of written names as a text output that open creates, add extends and close
 * commits. While no list is active, add and close report success, so callers need not ask whether
 * one exists.
 */
#include "split/split_list.h"


namespace vuk {

namespace {

constexpr const char* listName = "split.lst";

}  // namespace

void SplitList::open(const std::string& directory, bool verbose) {
  failed_ = false;
  if (reportFailure(messages_, text_.create(directory, listName, true))) {
    messages_.countWarning();
    return;
  }
  active_ = true;
  if (verbose) messages_.message("Creating file %s\n", listName);
}

bool SplitList::add(const std::string& name) {
  if (!active_) return true;
  if (failed_) return false;
  // The line break is not tried once the name fails, so one failure prints one message.
  failed_ = reportFailure(messages_, text_.write(name)) || reportFailure(messages_, text_.write("\n"));
  return !failed_;
}

bool SplitList::close() {
  if (!active_) return true;
  active_ = false;
  FileError closed = text_.close();
  return !failed_ && !reportFailure(messages_, closed);
}

}  // namespace vuk
