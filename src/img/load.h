// Loading one input file into its model.
#pragma once

#include <memory>

#include "img/img_file.h"
#include "io/byte_source.h"
#include "io/messages.h"

namespace vuk {

struct LoadSettings {
  bool verbose = false;          // notes on odd but usable files
  bool acceptOtherData = false;  // a file that is neither container nor known subfile is taken as data (-x)
};

// Opens the file at file.path, checks and reads the whole file: header,
// directory, subfile headers, maps and MPS records; closes it again. The
// model keeps no open file: a command that reads subfile data opens the
// file itself. On failure (memory that runs out included) the message is
// printed and loadStatus names the stage that failed.
bool loadImgFile(ImgFile& file, const LoadSettings& settings, Messages& messages);

// The same from bytes that are already open (a file, or memory); they are
// closed when the load ends.
bool loadImgFile(ImgFile& file, std::unique_ptr<ByteSource> source, const LoadSettings& settings,
                 Messages& messages);

}  // namespace vuk
