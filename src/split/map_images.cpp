#include "split/map_images.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <new>
#include <vector>

#include "io/output_file.h"
#include "split/data_files.h"
#include "split/output_names.h"
#include "writer/subfile_copy.h"

namespace vuk {

namespace {

constexpr size_t longestDescription = 50;
constexpr size_t sharedDescriptionLength = 40;
constexpr uint32_t mapTextOffset = 11;  // first text of an 'L' record
constexpr uint32_t shortestDescribingPayload = 19;

// The subfiles of an image go in groups, in this order; whatever kinds are
// left follow together.
constexpr uint32_t copyGroups[] = {
    maskBit(kindMdr), maskBit(kindGmp), maskBit(kindLbl), maskBit(kindRgn), maskBit(kindTre),
    maskBit(kindNet), maskBit(kindNod), maskBit(kindSrt), maskBit(kindDem),
};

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
  for (uint32_t index : file.mapOrder) {
    if (index >= file.maps.size()) continue;
    const ImgMap& map = file.maps[index];
    blockSizes[index] = chooseMapBlockSize(file, map, rules.addedDemSize(file, map), shortHeader);
    if (map.isClassicOrNt()) largestMapBlock = std::max(largestMapBlock, blockSizes[index]);
  }
  const uint32_t headerBase = mapHeaderBase(shortHeader, largestMapBlock);
  for (uint32_t index : file.mapOrder) {
    if (index >= file.maps.size()) continue;
    const ImgMap& map = file.maps[index];
    plans.layouts[index] = chooseMapLayout(file, map, blockSizes[index], rules.addedDemSize(file, map), headerBase);
  }
  return plans;
}

// A map image written up to its header, whose last writes may still be
// under way. Its header is written and the file committed once the next
// map has been written, so that the end of one image's writes overlaps the
// next image.
struct ImageInProgress {
  ImageInProgress(Messages& messages, uint32_t mapIndex) : output(messages), index(mapIndex) {}
  OutputFile output;
  std::unique_ptr<ImageWriter> writer;  // goes before the output it writes to
  uint32_t index;                       // of the map
};

// Writes one map as the image name of the subfiles of kindMask, up to its
// header: started holds the image then. A file that exists or cannot be
// made is passed over.
bool writeMapImage(const ImgFile& file, const ImgMap& map, uint32_t index, const ImageFileName& name,
                   const MapLayout& plan, uint32_t kindMask, const MapSplitRules& rules, const SplitContext& context,
                   MapSplitRecord& record, std::unique_ptr<ImageInProgress>& started) {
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
    image = std::make_unique<ImageInProgress>(messages, index);
  } catch (const std::bad_alloc&) {
    messages.outOfMemory();
    return false;
  }
  if (!image->output.createIn(context.settings.outputPath, name.name, false)) return true;  // passed over
  image->writer = ImageWriter::begin(plan, HeaderSettings{}, image->output, context.run);
  ImageWriter* writer = image->writer.get();
  if (!writer) return false;

  CopySettings copy;
  copy.rename = rename;
  uint32_t writtenKinds = 0;
  for (uint32_t group : copyGroups) {
    if ((kindMask & group) != 0 && !copyMapSubfiles(file, map, *writer, kindMask & group, copy, messages))
      return false;
    writtenKinds |= group;
  }
  if (const uint32_t rest = kindMask & ~writtenKinds;
      rest != 0 && !copyMapSubfiles(file, map, *writer, rest, copy, messages))
    return false;

  if (const uint32_t demSize = rules.addedDemSize(file, map); demSize != 0) {
    if (!rules.appendAddedDem(file, map, *writer, rename.value_or(map.name), messages)) return false;
    record.package.addedDemSize = demSize;
  }

  writer->setDescription(record.package.description);
  if (!writer->endData()) return false;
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

bool splitInputMaps(ImgFile& file, const MapSplitRules& rules, const SplitContext& context,
                    InputSplitRecord& record) {
  if (file.isStandalone()) return copyStandaloneInput(file, rules, context, record);
  Messages& messages = context.messages();
  record.maps.assign(file.maps.size(), MapSplitRecord{});
  if (rules.wholeFile(file, record, messages) != WholeFileAnswer::split) return true;
  messages.message("Split map %s.\n", file.path.c_str());

  const MapPlans plans = planMaps(file, rules, context.settings.shortHeader);
  uint32_t nextFreeNumber = rules.firstFreeNumber(file);
  if (!file.openSource(messages)) return false;
  // The image before, not yet committed. Until it is, the messages of the
  // map after it are held back: they follow those of its commit, and are
  // dropped when the commit fails, since the step ends there.
  std::unique_ptr<ImageInProgress> pending;
  auto settle = [&] {
    messages.stopHolding();
    MapSplitRecord& done = record.maps[pending->index];
    done.written = pending->writer->writeHeader() && pending->output.commit();
    const bool goOn = finishMapOutput(done.written, file.maps[pending->index], done, context);
    pending.reset();
    if (goOn)
      messages.releaseHeld();
    else
      messages.dropHeld();
    return goOn;
  };
  bool ok = true;
  for (uint32_t index : file.mapOrder) {
    if (index >= file.maps.size()) continue;
    const ImgMap& map = file.maps[index];
    MapSplitRecord& mapRecord = record.maps[index];
    if (pending) messages.hold();
    std::unique_ptr<ImageInProgress> started;
    bool succeeded = true;
    const bool outside = rules.outsideArea(file, map, messages);
    if (outside) {
      mapRecord.package.outOfArea = true;
    } else if (const MapTreatment treatment = rules.treatmentOf(map); treatment.output == MapOutput::image) {
      const ImageFileName name = imageFileName(file, map, nextFreeNumber);
      // A file of the same name must be in place before this one is made.
      if (pending && sameOutputName(name.name, record.maps[pending->index].fileName) && !(ok = settle())) break;
      succeeded = writeMapImage(file, map, index, name, plans.layouts[index], treatment.kindMask, rules, context,
                                mapRecord, started);
    } else if (treatment.output == MapOutput::dataFile) {
      if (pending && !(ok = settle())) break;
      succeeded = writeDataFile(file, map, context, mapRecord);
    }
    if (pending && !(ok = settle())) {
      mapRecord = MapSplitRecord{};
      break;
    }
    if (started) {
      pending = std::move(started);
      continue;
    }
    if (outside) continue;
    ok = finishMapOutput(succeeded, map, mapRecord, context);
    if (!ok) break;
  }
  if (pending) ok = settle();
  file.closeSource();
  return ok;
}

}  // namespace vuk
