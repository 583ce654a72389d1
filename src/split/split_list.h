// "split.lst": with -t, the name of every file the split writes (one-map
// images, data files, extracted subfiles), one a line, in writing order.
#pragma once

#include <string>

#include "io/messages.h"
#include "io/text_output.h"

namespace vuk {

class SplitList {
 public:
  SplitList(Messages& messages, OutputGuard* guard) : messages_(messages), text_(guard) {}

  // Creates split.lst in the directory, replacing an existing one. A list
  // that cannot be made costs one warning and the split goes on without
  // it. With verbose, "Creating file %s\n".
  void open(const std::string& directory, bool verbose);

  // Adds a name; true without a list. False when the list could not be
  // written (the message is printed).
  bool add(const std::string& name);

  // Writes the rest and gives the list its name; true without a list.
  // "Write error, file %s.\n" when that fails; false, without a message,
  // after a failed add.
  bool close();

 private:
  Messages& messages_;
  TextOutput text_;
  bool active_ = false;
  bool failed_ = false;  // a write failed and was reported
};

}  // namespace vuk
