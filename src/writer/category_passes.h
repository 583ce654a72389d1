// The category passes that write the maps and data of the inputs into a new
// image, each category across all inputs in run order: "indexes",
// "data MD2", "data TRF", "data TYP", "data MMR", "maps NT", "maps MPC",
// then "other" for every class present and not written yet. The join runs
// them over all inputs; the family files of -G run them over the maps of
// one family.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "img/img_file.h"
#include "io/byte_source.h"
#include "io/messages.h"
#include "writer/image_layout.h"
#include "writer/image_writer.h"
#include "writer/mps_records.h"
#include "writer/mps_writer.h"
#include "writer/subfile_copy.h"

namespace vuk {

struct PassSettings {
  bool verbose = false;         // progress lines per input, map and data file
  uint32_t excludedKinds = 0;   // subfile kinds left out of classic maps (-q)
  CopySettings copy;
  MapRecordSettings records;    // what generated map records carry
  // One per input when the maps taking part, and their names, differ from
  // input to input (the join); empty: the selection given to a pass holds
  // for every input and every map keeps its name.
  std::span<const InputMaps> inputMaps;
};

class CategoryPasses {
 public:
  // Writes into writer and collects the map records in records.
  CategoryPasses(ImageWriter& writer, MpsRecords& records, const PassSettings& settings, Messages& messages)
      : writer_(writer), records_(records), settings_(settings), messages_(messages) {}
  CategoryPasses(const CategoryPasses&) = delete;
  CategoryPasses& operator=(const CategoryPasses&) = delete;

  // The seven categories, then "other".
  bool writeCategories(std::span<const ImgFile> inputs, uint32_t presentClasses, MapSelection selection = nullptr);

  // Every class present and not written yet in one pass, "other"; nothing
  // (not even its line) when no such class is left.
  bool writeRemainingClasses(std::span<const ImgFile> inputs, uint32_t presentClasses,
                             MapSelection selection = nullptr);

  // What one input holds of the classes in classMask: its maps in directory
  // order, or the stand-alone file itself, each followed by its map record.
  // position: the input's place in the run, from 1 (names a stand-alone
  // file that has no name of its own).
  bool writeInputClasses(const ImgFile& file, uint32_t classMask, MapSelection selection = nullptr,
                         uint32_t position = 1, const InputMaps* inputMaps = nullptr);

 private:
  bool writeClassesOfAll(std::span<const ImgFile> inputs, uint32_t classMask, MapSelection selection);
  bool writeStandalone(const ImgFile& file, uint32_t classMask, uint32_t position);
  bool writeContainerMaps(const ImgFile& file, uint32_t classMask, MapSelection selection, const InputMaps* inputMaps);
  bool writeMap(const ImgFile& file, const ByteSource& source, const ImgMap& map, const MapRenaming* renaming);
  // The bytes of an input for a pass; none when it cannot be opened. Each
  // input stays open from its first pass to the last, up to a number of
  // inputs that leaves the process handles to spare; past that the pass
  // opens it into once, which closes it when the pass ends.
  const ByteSource* openInput(const ImgFile& file, std::unique_ptr<FileSource>& once);

  struct OpenInput {
    const ImgFile* file;
    std::unique_ptr<FileSource> source;
  };

  ImageWriter& writer_;
  MpsRecords& records_;
  const PassSettings& settings_;
  Messages& messages_;
  // Classes " - " and MPS count as written from the start: no pass writes
  // them.
  uint32_t writtenClasses_ = maskBit(classNone) | maskBit(classMps);
  std::vector<OpenInput> opened_;  // kept open for the later passes
};

}  // namespace vuk
