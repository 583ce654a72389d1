#include "split/map_steps.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "split/data_files.h"
#include "split/new_file.h"

namespace vuk {

namespace {

// Whether two output names may name the same file: the output folder may
// lie on a file system that ignores case (a memory card).
bool sameOutputName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

MapSteps::MapSteps(const MapStepInput& input, const ImageWork& writeImage)
    : input_(input),
      writeImage_(writeImage),
      other_(input.context.run.writes),
      ownWrites_(input.otherSource != nullptr ? nullptr : input.context.run.writes) {}

MapSteps::~MapSteps() {
  if (lastTask_ != 0) other_->waitQuietly(lastTask_);
}

MapStep& MapSteps::next(uint32_t index) {
  std::optional<MapStep>& slot = slots_[end_ % slots_.size()];
  slot.emplace(index, input_.context, ownWrites_);
  return *slot;
}

// The one place where the work of a step finds no memory: the step fails
// like one whose file failed, the steps before it keep their images.
void MapSteps::perform(MapStep& step, const ByteSource& source) {
  try {
    step.succeeded = writeImage_(step, source);
  } catch (const std::bad_alloc&) {
    step.notes.outOfMemory();
    step.succeeded = false;
  }
}

bool MapSteps::submit() {
  MapStep& taken = step(end_);
  if (!taken.name.name.empty()) {
    // The other thread gets the image unless it has one waiting already.
    if (input_.otherSource != nullptr && other_->pending() < 2) {
      taken.copy = [this, &taken](bool onSecondThread) {
        perform(taken, onSecondThread ? *input_.otherSource : input_.source);
      };
      taken.ticket = lastTask_ = other_->submit(taken.copy);
    } else {
      perform(taken, input_.source);
    }
  }
  return settleFinished(taken.ticket == 0 && !taken.succeeded);
}

bool MapSteps::submitWritten(bool succeeded) {
  step(end_).succeeded = succeeded;
  return settleFinished(!succeeded);
}

// With the step next gave among the open ones: a step that failed ends the
// input's step, and steps end in map order once their work is done; an
// image written behind stays open until the next map is written.
bool MapSteps::settleFinished(bool failed) {
  ++end_;
  bool ok = true;
  if (failed) ok = settleAll();
  while (ok && unsettled() > 0 && (step(first_).ticket == 0 || other_->isDone(step(first_).ticket)) &&
         !(ownWrites_ != nullptr && unsettled() == 1 && step(first_).image))
    ok = settle();
  while (ok && unsettled() > maxOpenSteps) ok = settle();
  return ok;
}

bool MapSteps::settleNamed(const std::string& name) {
  auto named = [&] {
    for (uint64_t at = first_; at < end_; ++at)
      if (sameOutputName(name, step(at).name.name)) return true;
    return false;
  };
  bool ok = true;
  while (ok && named()) ok = settle();
  return ok;
}

bool MapSteps::settle() {
  MapStep& done = step(first_);
  if (done.ticket != 0) other_->waitFor(done.ticket);
  MapSplitRecord& record = input_.record.maps[done.index];
  if (done.image) {
    const NewFile made = reportFailure(done.notes, done.image->writer->writeHeader())
                             ? NewFile::failed
                             : commitNewFile(done.image->output, done.notes);
    record.written = made == NewFile::written;
    done.succeeded = made != NewFile::failed;
    done.image.reset();
  }
  input_.context.messages().absorb(done.notes);
  const bool goOn =
      done.outside || finishMapOutput(done.succeeded, input_.file.maps[done.index], record, input_.context);
  slots_[first_++ % slots_.size()].reset();
  return goOn;
}

bool MapSteps::settleAll() {
  bool ok = true;
  while (ok && unsettled() > 0) ok = settle();
  return ok;
}

bool MapSteps::abandon() {
  if (lastTask_ != 0) other_->waitQuietly(lastTask_);
  for (; first_ < end_; ++first_) {
    input_.record.maps[step(first_).index] = MapSplitRecord{};
    slots_[first_ % slots_.size()].reset();
  }
  return false;
}

}  // namespace vuk
