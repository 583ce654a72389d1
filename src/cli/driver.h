// The run: start-up, command line, loading every input, the report and the
// one command, turned into the process exit code.
#pragma once

#include <string>
#include <vector>

namespace vuk {

// Exit codes of the tool.
enum ExitCode : int {
  exitDone = 0,
  exitUsage = 1,
  exitInput = 2,
  exitMissing = 3,
  exitCommandFailed = 4,
};

// args are the words behind the program name.
int runVuk(const std::vector<std::string>& args);

}  // namespace vuk
