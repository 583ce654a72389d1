// How the per-map work of a split treats an input. The plain split (-s) is
// this class as it stands. The MapSource split (-S) derives from it and
// answers the marked hooks its own way: it may keep a whole input as it is,
// names maps that have no number after numbers of its own, stores the
// subfiles under the map's new name, leaves out maps beyond its area and
// other classes, and adds an empty DEM to maps that have none. Everything
// else (plans, names, copies, messages) is the same code for both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "img/img_file.h"
#include "io/messages.h"
#include "io/run_context.h"
#include "split/split_list.h"
#include "split/split_records.h"
#include "writer/image_writer.h"

namespace vuk {

// What becomes of a whole container before its maps are looked at.
enum class WholeFileAnswer {
  split,    // split it map by map
  keep,     // use it as it is: nothing is written
  outside,  // it lies outside the mapset area: nothing is written
};

// What becomes of one map.
enum class MapOutput {
  image,     // a one-map image of the subfiles of kindMask
  dataFile,  // the bytes of its subfiles one after the other
  skipped,   // nothing
};

struct MapTreatment {
  MapOutput output = MapOutput::skipped;
  uint32_t kindMask = 0;
};

// Every subfile kind but "none" (0) and the unused code 1.
constexpr uint32_t allImageKinds = ~0x3u;

class MapSplitRules {
 public:
  virtual ~MapSplitRules() = default;

  // Hook: a container that is not split prints its note here and fills the
  // input's record.
  virtual WholeFileAnswer wholeFile(const ImgFile& file, InputSplitRecord& record, Messages& messages) const;

  // Hook: the note for a stand-alone input whose name exists in the output
  // directory already, so it is not copied.
  virtual void noteExistingStandalone(const ImgFile& file, Messages& messages) const;

  // Hook: image, data file or nothing, by the map's class.
  virtual MapTreatment treatmentOf(const ImgMap& map) const;

  // Hook: the first number given to maps that carry none; 0 names them
  // after their map name.
  virtual uint32_t firstFreeNumber(const ImgFile& file) const;

  // Hook: the 8-character name the copied subfiles of a map named after
  // number take; none keeps their own names.
  virtual std::optional<std::array<char, 8>> subfileName(const ImgMap& map, uint32_t number) const;

  // Hook: a map outside the area is not written; the hook prints its note.
  virtual bool outsideArea(const ImgFile& file, const ImgMap& map, Messages& messages) const;

  // Hook: the size of an empty DEM subfile added to the map; 0 for none.
  virtual uint32_t addedDemSize(const ImgFile& file, const ImgMap& map) const;

  // Hook: appends the added DEM (only called when addedDemSize is not 0)
  // as a subfile of the given 8-character name.
  virtual bool appendAddedDem(const ImgFile& file, const ImgMap& map, ImageWriter& writer,
                              const std::array<char, 8>& name, Messages& messages) const;

  // Hook: once after every input was split, with what the split recorded
  // (the MapSource package); the files it writes that belong in split.lst
  // go to list.
  virtual bool finishRun(std::span<const ImgFile> inputs, std::span<const InputSplitRecord> records,
                         const RunContext& context, SplitList& list);
};

}  // namespace vuk
