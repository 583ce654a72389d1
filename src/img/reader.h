// The stages of the reader, each in a file of its own; loadImgFile runs
// them in order on the bytes of the file it opened (source). Each decides
// for its own reads and prints the message of a failure, once, when it
// fails.
#pragma once

#include <cstdint>

#include "img/img_file.h"
#include "img/load.h"
#include "io/byte_source.h"
#include "io/messages.h"

namespace vuk {

// Header sector and header area (header.cpp). A file that is no container is
// handed to identifyStandalone.
bool readHeader(ImgFile& file, const ByteSource& source, const LoadSettings& settings, Messages& messages);

// Recognises a file that is no container by its name ending and its first
// bytes (standalone.cpp). Sets soloClass, soloKind, soloSize and the values.
bool identifyStandalone(ImgFile& file, const uint8_t* bytes, uint32_t count, const LoadSettings& settings);

// Builds the file's own Subfile and reads its header (standalone.cpp).
bool describeStandalone(ImgFile& file, const ByteSource& source, Messages& messages);

// Directory entries into subfiles, with the header readers called for each
// subfile (directory.cpp).
bool readDirectory(ImgFile& file, const ByteSource& source, Messages& messages);

// The header readers of one subfile (tre_header.cpp, lbl_header.cpp,
// dem_header.cpp, aux_header.cpp): TRE, LBL and DEM, each acting only for
// its own kinds (and GMP), then the auxiliary kinds.
bool readTreHeader(ImgFile& file, const ByteSource& source, Subfile& subfile, Messages& messages);
bool readLblHeader(ImgFile& file, const ByteSource& source, Subfile& subfile, Messages& messages);
bool readDemHeader(ImgFile& file, const ByteSource& source, Subfile& subfile, Messages& messages);
bool readAuxHeader(ImgFile& file, const ByteSource& source, Subfile& subfile, Messages& messages);
// The header readers the kind of the subfile has (HeaderReader in its row
// of kindTable), in the order above (directory.cpp).
bool readSubfileHeader(ImgFile& file, const ByteSource& source, Subfile& subfile, Messages& messages);

// Groups subfiles into maps, fills mapOrder and map numbers (maps.cpp).
bool buildMaps(ImgFile& file, Messages& messages);

// The MPS subfile (mps.cpp).
bool loadMpsData(ImgFile& file, const ByteSource& source, Messages& messages);
bool readMpsRecords(ImgFile& file, const LoadSettings& settings, Messages& messages);

// The code page most maps of the file use (maps.cpp).
void chooseFileCodePage(ImgFile& file);

}  // namespace vuk
