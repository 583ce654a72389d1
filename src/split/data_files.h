// Data maps written as plain files (a TYP map becomes NAME.TYP, an SID map
// NAME.dat, ...), stand-alone inputs copied into the output directory, and
// the TYP-only split of -s -x.
#pragma once

#include "img/img_file.h"
#include "io/byte_source.h"
#include "split/map_split_rules.h"
#include "split/split_context.h"
#include "split/split_records.h"

namespace vuk {

// Writes the bytes of all the map's subfiles, one after the other, into its
// data file. A file that exists already or cannot be made is passed over
// (success, record.written stays clear). The input is read from source. On
// failure the reader's or the output's message has been printed.
bool writeDataFile(const ImgFile& file, const ByteSource& source, const ImgMap& map, const SplitContext& context,
                   MapSplitRecord& record);

// Copies a stand-alone input into the output directory under its base name,
// unless a file of that name is there already (then the rules' note is
// printed and nothing is copied). A copy that cannot be made or written
// fails.
bool copyStandaloneInput(const ImgFile& file, const MapSplitRules& rules, const SplitContext& context,
                         InputSplitRecord& record);

// -s -x: the TYP maps of a container as data files, a stand-alone TYP file
// copied over; everything else is passed over.
bool splitInputTypOnly(const ImgFile& file, const MapSplitRules& rules, const SplitContext& context,
                       InputSplitRecord& record);

// After a map's data file or image: "Write error, file %s.\n" with the map's
// name when it failed, the name into the split list when a file was written.
bool finishMapOutput(bool succeeded, const ImgMap& map, const MapSplitRecord& record, const SplitContext& context);

}  // namespace vuk
