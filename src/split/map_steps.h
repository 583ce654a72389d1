// The maps of one input on their way through the split of -s: a step per
// map, begun in map order and ended (settled) in map order. With the run's
// second thread the images of several maps are written by both threads at
// once, each image by one of them; the lines of a step are collected and
// printed when it is settled, so they come in map order whichever thread
// wrote its image.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "img/bundle_input.h"
#include "img/img_file.h"
#include "io/output_file.h"
#include "split/output_names.h"
#include "split/split_context.h"
#include "split/split_records.h"
#include "writer/image_writer.h"

namespace vuk {

// A map image written up to its header, whose last writes may still be
// under way. Its header is written and the file committed when its step is
// settled.
struct ImageInProgress {
  explicit ImageInProgress(OutputGuard* guard) : output(guard) {}
  OutputFile output;
  std::unique_ptr<ImageWriter> writer;  // goes before the output it writes to
};

// One map on its way through the split.
struct MapStep {
  MapStep(uint32_t mapIndex, const SplitContext& split, WriteBehind* writes)
      : index(mapIndex),
        run{notes, split.run.time, split.run.codePage, writes, split.run.outputs},
        context{split.settings, run, split.list, split.inputIndex} {}
  uint32_t index;  // of the map
  Messages notes;
  RunContext run;        // with notes as its sink
  SplitContext context;  // with run
  ImageFileName name;    // of its image, when it writes one
  uint32_t kindMask = 0;  // the kinds of subfile its image holds
  std::unique_ptr<ImageInProgress> image;
  bool succeeded = true;
  bool outside = false;
  WriteBehind::Task copy;  // its image, when handed to the other thread
  uint64_t ticket = 0;     // of copy
};

// What the steps of one input work on.
struct MapStepInput {
  const ImgFile& file;
  InputSplitRecord& record;
  const SplitContext& context;
  const InputSource& source;       // read by this thread
  const InputSource* otherSource;  // read by the second thread; none writes every image here
};

class MapSteps {
 public:
  // Writes the image of a step, up to its header, reading the input
  // through source; false when it failed (its message is in the notes).
  using ImageWork = std::function<bool(MapStep& step, const ByteSource& source)>;

  MapSteps(const MapStepInput& input, const ImageWork& writeImage);
  // Whatever way the input's step ends, no task of it is left running.
  ~MapSteps();
  MapSteps(const MapSteps&) = delete;
  MapSteps& operator=(const MapSteps&) = delete;

  // The step of map index, not submitted yet: what is decided about the
  // map goes into its notes and record.
  MapStep& next(uint32_t index);
  // Submits the step next gave: its image written (on either thread) when
  // it has a name, else nothing more to do. Settles the steps whose work is
  // done. False ends the input's step: the step or a step settled failed.
  bool submit();
  // Submits the step next gave, whose data file was written here.
  bool submitWritten(bool succeeded);
  // Settles the open steps until none of them writes a file of name.
  bool settleNamed(const std::string& name);
  // Settles the first open step: commits its image, prints its lines and
  // records the map. False ends the input's step.
  bool settle();
  bool settleAll();
  // Ends the input's step after a failure: the maps not settled never
  // count as begun, their images go, their lines are not printed. False.
  bool abandon();

 private:
  // Unsettled steps at most beside the one next gave: each holds an open image.
  static constexpr size_t maxOpenSteps = 8;

  MapStep& step(uint64_t number) { return *slots_[number % slots_.size()]; }
  size_t unsettled() const { return static_cast<size_t>(end_ - first_); }
  void perform(MapStep& step, const ByteSource& source);
  bool settleFinished(bool failed);

  MapStepInput input_;
  const ImageWork& writeImage_;
  WriteBehind* const other_;
  WriteBehind* const ownWrites_;  // behind this thread's writes, when images are not shared
  std::array<std::optional<MapStep>, maxOpenSteps + 1> slots_;
  uint64_t first_ = 0;  // the first step not settled
  uint64_t end_ = 0;    // after the last step submitted
  uint64_t lastTask_ = 0;
};

}  // namespace vuk
