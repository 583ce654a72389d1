#include "split/map_images.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "img/bundle_input.h"
#include "img/mps_layout.h"
#include "io/output_file.h"
#include "split/data_files.h"
#include "split/map_steps.h"
#include "split/new_file.h"
#include "split/output_names.h"
#include "writer/subfile_copy.h"

namespace vuk {

namespace {

constexpr size_t longestDescription = 50;
constexpr size_t sharedDescriptionLength = 40;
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
  uint32_t end = mps::mapText;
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

// What the images of one input are made of.
struct MapImages {
  const ImgFile& file;
  const MapSplitRules& rules;
  const MapPlans& plans;
  InputSplitRecord& record;
};

// Writes the map of step as its image, of the subfiles of its kinds, up to
// its header: the step holds the image then. A file that exists or cannot
// be made is passed over. The input is read through source.
bool writeMapImage(const MapImages& images, MapStep& step, const ByteSource& source) {
  const ImgFile& file = images.file;
  const MapSplitRules& rules = images.rules;
  const ImgMap& map = file.maps[step.index];
  const ImageFileName& name = step.name;
  const MapLayout& plan = images.plans.layouts[step.index];
  const uint32_t kindMask = step.kindMask;
  const SplitContext& context = step.context;
  MapSplitRecord& record = images.record.maps[step.index];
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

  auto image = std::make_unique<ImageInProgress>(context.run.outputs);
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
    if ((kindMask & group) != 0 && !copyMapSubfiles({file, source, map, kindMask & group}, *writer, copy, messages))
      return false;
    writtenKinds |= group;
  }
  if (const uint32_t rest = kindMask & ~writtenKinds;
      rest != 0 && !copyMapSubfiles({file, source, map, rest}, *writer, copy, messages))
    return false;

  if (const uint32_t demSize = rules.addedDemSize(file, map); demSize != 0) {
    if (!rules.appendAddedDem(file, map, *writer, rename.value_or(map.name), messages)) return false;
    record.package.addedDemSize = demSize;
  }

  writer->setDescription(record.package.description);
  if (reportFailure(messages, writer->endData())) return false;
  step.image = std::move(image);
  return true;
}

// Whether a map has bytes of a subfile of kindMask to write: an image of
// none (its input cut short, say) would not load.
bool hasDataToWrite(const ImgFile& file, const ImgMap& map, uint32_t kindMask) {
  const std::span<const Subfile> subfiles = file.subfilesOf(map);
  return std::any_of(subfiles.begin(), subfiles.end(), [&](const Subfile& subfile) {
    return (kindMask & maskBit(subfile.kind)) != 0 && subfile.size != 0;
  });
}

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
  // its own. Otherwise it writes behind this one, and an image's header
  // waits until the next map is written, which its last writes overlap.
  InputSource otherSource;  // without a second handle every map is written here
  const bool share = context.run.writes != nullptr && imageMaps(file, rules) >= 2 && !otherSource.open(file).failed();

  const MapImages images{file, rules, plans, record};
  const MapSteps::ImageWork writeImage = [&images](MapStep& step, const ByteSource& source) {
    return writeMapImage(images, step, source);
  };
  MapSteps steps({file, record, context, ownSource, share ? &otherSource : nullptr}, writeImage);
  for (const auto& [index, map] : file.mapsInOrder()) {
    bool ok = true;
    try {
      MapStep& step = steps.next(index);
      const MapTreatment treatment = rules.treatmentOf(map);
      step.outside = rules.outsideArea(file, map, step.notes);
      if (step.outside) {
        record.maps[index].package.outOfArea = true;
      } else if (treatment.output == MapOutput::image && !hasDataToWrite(file, map, treatment.kindMask)) {
        step.notes.warning("== Warning: map %s has no data left to write, no image written, file %s.\n",
                           map.nameText().c_str(), file.path.c_str());
      } else if (treatment.output == MapOutput::image) {
        ImageFileName name = imageFileName(file, map, nextFreeNumber);
        // A file of the same name must be in place before this one is made.
        if (!steps.settleNamed(name.name)) return steps.abandon();
        step.name = std::move(name);
        step.kindMask = treatment.kindMask;
      } else if (treatment.output == MapOutput::dataFile) {
        // Written in turn, with nothing before it left to end.
        ok = steps.settleAll() &&
             steps.submitWritten(writeDataFile(file, ownSource, map, context, record.maps[index]));
        if (!ok) return steps.abandon();
        continue;
      }
      ok = steps.submit();
    } catch (const std::bad_alloc&) {
      // What is decided about a map found no memory: the maps before it
      // keep their images.
      steps.settleAll();
      messages.outOfMemory();
      ok = false;
    }
    if (!ok) return steps.abandon();
  }
  return steps.settleAll() || steps.abandon();
}

}  // namespace vuk
