#include "split/map_images.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "img/bundle_input.h"
#include "io/output_file.h"
#include "split/data_files.h"
#include "split/new_file.h"
#include "split/output_names.h"
#include "writer/subfile_copy.h"

namespace vuk {

namespace {

constexpr size_t longestDescription = 50;
constexpr size_t sharedDescriptionLength = 40;
constexpr uint32_t mapTextOffset = 11;  // first text of an 'L' record
constexpr uint32_t shortestDescribingPayload = 19;

// The subfiles of an image go kind by kind in this order; whatever kinds are
// left follow together.
constexpr auto copyOrder = kindsInPlaceOrder<placedKindCount(&KindRow::copyPlace)>(&KindRow::copyPlace);

// The map description of an 'L' record: the text behind its first text,
// when the record is long enough to hold one.
std::optional<std::string> recordDescription(const ImgFile& file, const ImgMap& map) {
  const MpsRecordRef* linked = file.mapRecord(map);
  if (linked == nullptr) return std::nullopt;
  const std::span<const uint8_t> bytes = file.recordBytes(*linked);
  if (bytes.size() < mpsRecordHeaderLength + shortestDescribingPayload) return std::nullopt;
  const uint32_t payload = static_cast<uint32_t>(bytes.size()) - mpsRecordHeaderLength;
  const uint32_t limit = payload - 5;
  uint32_t end = mapTextOffset;
  while (end < limit && bytes[end] != 0) ++end;
  if (end >= limit) return std::nullopt;
  std::string text;
  for (size_t at = end + 1; at < bytes.size() && bytes[at] != 0 && text.size() < longestDescription; ++at)
    text += static_cast<char>(bytes[at]);
  return text;
}

struct MapPlans {
  std::vector<MapLayout> layouts;  // by map index
};

// The per-map plan of every map; the header base is the same for all
// images of one input.
MapPlans planMaps(const ImgFile& file, const MapSplitRules& rules, bool shortHeader) {
  MapPlans plans;
  plans.layouts.resize(file.maps.size());
  std::vector<uint32_t> blockSizes(file.maps.size(), 0);
  uint32_t largestMapBlock = 0;
  for (const auto& [index, map] : file.mapsInOrder()) {
    blockSizes[index] = chooseMapBlockSize(file, map, rules.addedDemSize(file, map), shortHeader);
    if (map.isClassicOrNt()) largestMapBlock = std::max(largestMapBlock, blockSizes[index]);
  }
  const uint32_t headerBase = mapHeaderBase(shortHeader, largestMapBlock);
  for (const auto& [index, map] : file.mapsInOrder()) {
    plans.layouts[index] = chooseMapLayout(file, map, blockSizes[index], rules.addedDemSize(file, map), headerBase);
  }
  return plans;
}

// A map image written up to its header, whose last writes may still be
// under way. Its header is written and the file committed when its map's
// turn comes.
struct ImageInProgress {
  explicit ImageInProgress(OutputGuard* guard) : output(guard) {}
  OutputFile output;
  std::unique_ptr<ImageWriter> writer;  // goes before the output it writes to
};

// Writes one map as the image name of the subfiles of kindMask, up to its
// header: started holds the image then. A file that exists or cannot be
// made is passed over. The input is read through source.
bool writeMapImage(const ImgFile& file, const ImgMap& map, const ImageFileName& name, const MapLayout& plan,
                   uint32_t kindMask, const MapSplitRules& rules, const SplitContext& context, MapSplitRecord& record,
                   std::unique_ptr<ImageInProgress>& started, const ByteSource& source) {
  Messages& messages = context.messages();
  const std::optional<std::array<char, 8>> rename = rules.subfileName(map, name.number);
  record.fileName = name.name;
  record.package.outputStem = name.name.substr(0, 8);
  record.package.outputNumber = name.number;
  record.plan = plan;
  if (rename) record.package.storedName.assign(rename->data(), rename->size());
  // Known before the file is made, so a map whose image is there already
  // (from an earlier run) is still described in the package.
  const std::string mapName = rename ? std::string(rename->data(), rename->size()) : std::string();
  record.package.description = imageDescription(file, map, mapName);
  if (context.settings.verbose)
    messages.message("Write map  %8s -> %16s, file %9u, header %6Xh, block %u\n", map.nameText().c_str(),
                     name.name.c_str(), plan.imageBytes, plan.headerBytes, plan.blockSize);
  else
    messages.message("Write map  %8s -> %16s\n", map.nameText().c_str(), name.name.c_str());

  std::unique_ptr<ImageInProgress> image;
  try {
    image = std::make_unique<ImageInProgress>(context.run.outputs);
  } catch (const std::bad_alloc&) {
    messages.outOfMemory();
    return false;
  }
  if (reportFailure(messages, image->output.createIn(context.settings.outputPath, name.name, false)))
    return true;  // passed over
  if (reportFailure(messages, ImageWriter::begin(plan, HeaderSettings{}, image->output, context.run, image->writer)))
    return false;
  ImageWriter* writer = image->writer.get();

  CopySettings copy;
  copy.rename = rename;
  uint32_t writtenKinds = 0;
  for (uint32_t kind : copyOrder) {
    const uint32_t group = maskBit(kind);
    if ((kindMask & group) != 0 && !copyMapSubfiles(file, source, map, *writer, kindMask & group, copy, messages))
      return false;
    writtenKinds |= group;
  }
  if (const uint32_t rest = kindMask & ~writtenKinds;
      rest != 0 && !copyMapSubfiles(file, source, map, *writer, rest, copy, messages))
    return false;

  if (const uint32_t demSize = rules.addedDemSize(file, map); demSize != 0) {
    if (!rules.appendAddedDem(file, map, *writer, rename.value_or(map.name), messages)) return false;
    record.package.addedDemSize = demSize;
  }

  writer->setDescription(record.package.description);
  if (reportFailure(messages, writer->endData())) return false;
  started = std::move(image);
  return true;
}

// Whether two output names may name the same file: the output folder may
// lie on a file system that ignores case (a memory card).
bool sameOutputName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// One map on its way through the split. Its lines are collected and
// printed when the maps before it are done, so they come in map order
// whichever thread wrote its image.
struct MapStep {
  MapStep(uint32_t mapIndex, const SplitContext& split, WriteBehind* writes)
      : index(mapIndex),
        run{notes, split.run.time, split.run.codePage, writes, split.run.outputs},
        context{split.settings, run, split.list, split.inputIndex} {}
  uint32_t index;  // of the map
  Messages notes;
  RunContext run;        // with notes as its sink
  SplitContext context;  // with run
  std::string fileName;  // of its image
  std::unique_ptr<ImageInProgress> image;
  bool succeeded = true;
  bool outside = false;
  WriteBehind::Task copy;  // its image, when handed to the other thread
  uint64_t ticket = 0;         // of copy
};

// Whether a map has bytes of a subfile of kindMask to write: an image of
// none (its input cut short, say) would not load.
bool hasDataToWrite(const ImgFile& file, const ImgMap& map, uint32_t kindMask) {
  const std::span<const Subfile> subfiles = file.subfilesOf(map);
  return std::any_of(subfiles.begin(), subfiles.end(), [&](const Subfile& subfile) {
    return (kindMask & maskBit(subfile.kind)) != 0 && subfile.size != 0;
  });
}

// Unfinished steps at most: each holds an open image.
constexpr size_t maxOpenSteps = 8;

// Maps written as images.
size_t imageMaps(const ImgFile& file, const MapSplitRules& rules) {
  size_t count = 0;
  for (const auto& [index, map] : file.mapsInOrder())
    if (rules.treatmentOf(map).output == MapOutput::image) ++count;
  return count;
}

}  // namespace

std::string imageDescription(const ImgFile& file, const ImgMap& map, const std::string& mapName) {
  if (std::optional<std::string> own = recordDescription(file, map)) return *own;
  std::string text = file.description();
  if (text.empty()) text = mapName;
  if (file.maps.size() > 1) {
    if (text.size() > sharedDescriptionLength) text.resize(sharedDescriptionLength);
    text += ' ';
    text += mapName;
  }
  return text;
}

bool splitInputMaps(const ImgFile& file, const MapSplitRules& rules, const SplitContext& context,
                    InputSplitRecord& record) {
  if (file.isStandalone()) return copyStandaloneInput(file, rules, context, record);
  Messages& messages = context.messages();
  record.maps.assign(file.maps.size(), MapSplitRecord{});
  if (rules.wholeFile(file, record, messages) != WholeFileAnswer::split) return true;
  messages.message("Split map %s.\n", file.path.c_str());

  const MapPlans plans = planMaps(file, rules, context.settings.shortHeader);
  uint32_t nextFreeNumber = rules.firstFreeNumber(file);
  InputSource ownSource;
  if (reportFailure(messages, ownSource.open(file))) return false;

  // With several images the run's second thread writes whole images, each
  // thread its own, the other thread reading the input through a handle of
  // its own; an image this thread waits for before the other thread took
  // it is written here. Otherwise it writes behind this one, and an
  // image's header waits until the next map is written, which its last
  // writes overlap.
  WriteBehind* const other = context.run.writes;
  InputSource otherSource;  // without a second handle every map is written here
  const bool share = other != nullptr && imageMaps(file, rules) >= 2 && !otherSource.open(file).failed();
  WriteBehind* const ownWrites = share ? nullptr : other;

  // The steps in map order; those from first on have not ended yet.
  std::vector<std::unique_ptr<MapStep>> steps;
  try {
    steps.reserve(file.mapOrder.size());
  } catch (const std::bad_alloc&) {
    messages.outOfMemory();
    return false;
  }
  size_t first = 0;
  uint64_t lastTask = 0;
  // Whatever way this step ends, no task of it is left running.
  struct TasksEnded {
    WriteBehind* other;
    const uint64_t& last;
    ~TasksEnded() {
      if (last != 0) other->waitQuietly(last);
    }
  } tasksEnded{other, lastTask};
  auto unsettled = [&] { return steps.size() - first; };
  auto finished = [&](const MapStep& step) { return step.ticket == 0 || other->isDone(step.ticket); };
  // Ends the first open step: commits its image, prints its lines and
  // records the map. False ends the input's step.
  auto settle = [&] {
    MapStep& step = *steps[first];
    if (step.ticket != 0) other->waitFor(step.ticket);
    MapSplitRecord& done = record.maps[step.index];
    if (step.image) {
      const NewFile made = reportFailure(step.notes, step.image->writer->writeHeader())
                               ? NewFile::failed
                               : commitNewFile(step.image->output, step.notes);
      done.written = made == NewFile::written;
      step.succeeded = made != NewFile::failed;
      step.image.reset();
    }
    messages.absorb(step.notes);
    const bool goOn = step.outside || finishMapOutput(step.succeeded, file.maps[step.index], done, context);
    steps[first++].reset();
    return goOn;
  };
  auto settleAll = [&] {
    bool goOn = true;
    while (goOn && unsettled() > 0) goOn = settle();
    return goOn;
  };

  bool ok = true;
  for (const auto& [index, map] : file.mapsInOrder()) {
    MapSplitRecord& mapRecord = record.maps[index];
    std::unique_ptr<MapStep> step;
    try {
      step = std::make_unique<MapStep>(index, context, ownWrites);
    } catch (const std::bad_alloc&) {
      // The maps before this one keep their images.
      settleAll();
      messages.outOfMemory();
      ok = false;
      break;
    }
    step->outside = rules.outsideArea(file, map, step->notes);
    if (step->outside) {
      mapRecord.package.outOfArea = true;
    } else if (const MapTreatment treatment = rules.treatmentOf(map);
               treatment.output == MapOutput::image && !hasDataToWrite(file, map, treatment.kindMask)) {
      step->notes.warning("== Warning: map %s has no data left to write, no image written, file %s.\n",
                          map.nameText().c_str(), file.path.c_str());
    } else if (treatment.output == MapOutput::image) {
      const ImageFileName name = imageFileName(file, map, nextFreeNumber);
      // A file of the same name must be in place before this one is made.
      while (ok && std::any_of(steps.begin() + static_cast<std::ptrdiff_t>(first), steps.end(),
                               [&](const auto& before) { return sameOutputName(name.name, before->fileName); }))
        ok = settle();
      if (!ok) break;
      step->fileName = name.name;
      // The other thread gets the image unless it has one waiting already.
      if (share && other->pending() < 2) {
        MapStep* const taken = step.get();
        try {
          taken->copy = [&, taken, index = index, name, kindMask = treatment.kindMask](bool onSecondThread) {
            const InputSource& source = onSecondThread ? otherSource : ownSource;
            try {
              taken->succeeded = writeMapImage(file, file.maps[index], name, plans.layouts[index], kindMask, rules,
                                               taken->context, record.maps[index], taken->image, source);
            } catch (const std::bad_alloc&) {
              taken->notes.outOfMemory();
              taken->succeeded = false;
            }
          };
          taken->ticket = lastTask = other->submit(taken->copy);
        } catch (const std::bad_alloc&) {
          taken->notes.outOfMemory();
          taken->succeeded = false;
        }
      } else {
        step->succeeded = writeMapImage(file, map, name, plans.layouts[index], treatment.kindMask, rules, step->context,
                                        mapRecord, step->image, ownSource);
      }
    } else if (treatment.output == MapOutput::dataFile) {
      // Written in turn, with nothing before it left to end.
      if (!(ok = settleAll())) break;
      step->succeeded = writeDataFile(file, ownSource, map, context, mapRecord);
    }
    const bool failed = step->ticket == 0 && !step->succeeded;  // known here
    steps.push_back(std::move(step));  // within the room reserved
    // A map that failed ends the input's step: no map after it is begun.
    if (failed && !(ok = settleAll())) break;
    // Steps end in map order once their work is done; an image written
    // behind stays open until the next map is written.
    while (ok && unsettled() > 0 && finished(*steps[first]) &&
           !(ownWrites != nullptr && unsettled() == 1 && steps[first]->image))
      ok = settle();
    while (ok && unsettled() > maxOpenSteps) ok = settle();
    if (!ok) break;
  }
  if (ok) ok = settleAll();
  if (!ok) {
    // The maps after the one that failed never count as begun: their
    // images go, their lines are not printed.
    if (lastTask != 0) other->waitQuietly(lastTask);
    for (; first < steps.size(); ++first) {
      record.maps[steps[first]->index] = MapSplitRecord{};
      steps[first].reset();
    }
  }
  return ok;
}

}  // namespace vuk
