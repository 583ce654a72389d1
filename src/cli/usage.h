// The usage and help texts.
#pragma once

namespace vuk {

// command 0 prints the general usage; 'i', 'j', 'S', 's', 'G', 'g', 'k' or
// 'w' the usage of that command.
void printUsage(char command);

// The full help: every command with all of its options.
void printFullHelp();

}  // namespace vuk
