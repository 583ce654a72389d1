/*
 * Prepares the process (heap, signals, standard streams) before the driver runs; the driver's
 * result becomes the exit code.
 */
#include <string>
#include <vector>

#include "cli/driver.h"
#include "cli/heap_setup.h"
#include "io/platform.h"
#include "io/temporary_files.h"

int main(int argc, char** argv) {
  vuk::setUpHeap();
  vuk::removeTemporariesOnSignals();
  vuk::useBinaryStandardStreams();
  return vuk::runVuk(vuk::commandLineArguments(argc, argv));
}
