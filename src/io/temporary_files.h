// The temporary files that outputs are written under until they take their
// names. A run ended by a signal (interrupted from the keyboard, terminated,
// its terminal or its pipe gone) removes every one of them before it ends
// with that signal, so nothing half-written is left behind; a run that
// ends by itself removes them through its outputs.
#pragma once

#include <string>

namespace vuk {

// Has SIGINT, SIGTERM, SIGHUP and SIGPIPE (on Windows the console's
// Ctrl-C, Ctrl-Break and close) remove the registered temporary files and
// then end the process as the signal would have.
void removeTemporariesOnSignals();

// Creates the new file path, as createNewFile does, remembered for removal
// on a signal from before it exists: no signal, on whichever thread it
// comes, leaves it behind. The descriptor, or -1 with errno. number gets
// the number to forget it by, or -1 when it could not be remembered (the
// file is still removed by its owner).
int createTemporary(const std::string& path, int& number);
// Forgets it again (before it is renamed or removed by its owner).
void forgetTemporary(int number);

// A temporary folder, removed with all it holds on a signal; one at a time.
// False when one is remembered already or the name is too long.
bool rememberTemporaryFolder(const std::string& path);
void forgetTemporaryFolder();

}  // namespace vuk
