#include "io/messages.h"

#include <cstdarg>
#include <cstdio>

namespace vuk {

namespace {
uint32_t warnings = 0;
}

void message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
}

void emptyLine() { std::putchar('\n'); }

void warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  ++warnings;
}

void countWarning() { ++warnings; }

uint32_t warningCount() { return warnings; }

void outOfMemory() { std::puts("Out of memeory."); }

}  // namespace vuk
