// The -@ list file: one input file name per line.
#pragma once

#include <string>
#include <vector>

#include "io/messages.h"

namespace vuk {

// Appends the names of the list file to inputPaths in file order. Lines are read at most 1199 bytes at a time, so a longer
// line gives several names; bytes up to 0x20 are trimmed from both ends and
// empty lines are skipped. With verbose every name is printed into messages as
// it is added. Returns false after printing why the list could not be read.
bool readListFile(const std::string& listPath, bool verbose, std::vector<std::string>& inputPaths,
                  Messages& messages);

}  // namespace vuk
