#include <string>
#include <vector>

#include "cli/driver.h"
#include "cli/heap_setup.h"
#include "io/temporary_files.h"

int main(int argc, char** argv) {
  vuk::setUpHeap();
  vuk::removeTemporariesOnSignals();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return vuk::runVuk(args);
}
