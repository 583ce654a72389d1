// Every message the tool prints goes to standard output through these calls,
// so the order of lines is the order of events.
#pragma once

#include <cstdint>

namespace vuk {

// Prints a formatted message as given (the format carries its own line feeds).
void message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints a formatted text followed by a line feed.
void line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints an empty line.
void emptyLine();

// Prints a warning (the format carries its own "== Warning:" and line feeds)
// and counts it.
void warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Counts a warning that was printed through message().
void countWarning();

uint32_t warningCount();

// The one message for an allocation that failed.
void outOfMemory();

}  // namespace vuk
