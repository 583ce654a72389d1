#include "join/parts.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "img/map_bounds.h"
#include "io/format.h"
#include "io/output_file.h"
#include "join/join_plan.h"
#include "writer/image_layout.h"
#include "writer/map_family.h"

namespace vuk {

namespace {

constexpr uint64_t mebibyte = 1u << 20;

// What becomes of a map or a stand-alone file in a cut join.
enum class Role : uint8_t {
  placed,  // in one part, by its place
  family,  // in every part that holds a map of its family
  index,   // covers all maps: left out of the parts
  none,    // the MPS: each part makes its own
};

Role roleOf(uint32_t mapClass) {
  switch (mapClass) {
    case classTyp:
    case classSrt:
    case classTrf:
    case classMmr:
      return Role::family;
    case classIndex:
    case classMd2:
      return Role::index;
    case classMps:
    case classNone:
      return Role::none;
    default:
      return Role::placed;
  }
}

// What one image holds of a join that is cut into parts: the maps of each
// input that take part (one flag for a stand-alone input) with their names,
// and the families whose MPS records it takes over.
struct JoinPart {
  std::vector<InputMaps> inputs;
  std::vector<uint32_t> families;
};

// A map of a container, or a stand-alone file (map 0).
struct Piece {
  uint32_t input = 0;
  uint32_t map = 0;
  std::optional<uint32_t> family;
  std::optional<MapBounds> bounds;
  bool isMap = false;   // a classic or NT map, or a stand-alone TRE or GMP
  uint64_t weight = 0;  // bytes of its subfiles
};

struct Pieces {
  std::vector<Piece> placed;  // those with bounds first, the others in run order
  std::vector<Piece> shared;  // the data of families
  bool anyIndex = false;
  std::vector<uint32_t> families;  // of every placed piece, sorted
};

void addUnique(std::vector<uint32_t>& values, uint32_t value) {
  if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
}

bool holds(const std::vector<uint32_t>& values, uint32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// The pieces with bounds first, the others behind them in run order.
void boundedFirst(std::vector<Piece>& placed) {
  std::stable_partition(placed.begin(), placed.end(), [](const Piece& piece) { return piece.bounds.has_value(); });
}

Pieces collectPieces(std::span<const ImgFile> inputs, const JoinMaps& maps, const JoinSettings& settings) {
  Pieces pieces;
  auto add = [&](Role role, Piece piece) {
    switch (role) {
      case Role::placed:
        if (piece.family) addUnique(pieces.families, *piece.family);
        pieces.placed.push_back(piece);
        break;
      case Role::family:
        pieces.shared.push_back(piece);
        break;
      case Role::index:
        pieces.anyIndex = true;
        break;
      case Role::none:
        break;
    }
  };
  for (uint32_t i = 0; i < inputs.size(); ++i) {
    const ImgFile& file = inputs[i];
    if (file.isStandalone()) {
      Piece piece;
      piece.input = i;
      piece.weight = file.fileSize;
      if (file.soloFamilyId != 0) piece.family = file.soloFamilyId;
      const TreInfo* tre = file.solo != nullptr ? file.solo->tre() : nullptr;
      if (tre != nullptr && file.soloClass == classOther) {
        piece.bounds = mapBounds(*tre);
        piece.isMap = true;
      }
      add(roleOf(file.soloClass), piece);
      continue;
    }
    for (const auto& [index, map] : file.mapsInOrder()) {
      if (!mapTakesPart(selectionOf(maps.inputs, i, nullptr), index)) continue;  // written once, or left out
      Piece piece;
      piece.input = i;
      piece.map = index;
      piece.family = mapFamily(file, map);
      piece.weight = map.totalSize;
      if (map.isClassicOrNt()) {
        // Generated records of maps that name no family carry that of -f.
        if (!piece.family && settings.ids.any()) piece.family = settings.ids.familyId;
        if (const TreInfo* tre = file.tre(map)) piece.bounds = mapBounds(*tre);
        piece.isMap = true;
      }
      add(roleOf(map.mapClass), piece);
    }
  }
  boundedFirst(pieces.placed);
  std::sort(pieces.families.begin(), pieces.families.end());
  return pieces;
}

// What the parts are planned from: the join's inputs, maps and settings,
// and the pieces cut from them.
struct PartPlanning {
  std::span<const ImgFile> inputs;
  const JoinMaps& maps;
  const JoinSettings& settings;
  const Pieces& pieces;
};

// The part that holds the placed pieces [begin, end) with the data of their
// families; the data of a family no map has goes into every part.
JoinPart makePart(const PartPlanning& planning, size_t begin, size_t end) {
  const auto& [inputs, maps, settings, pieces] = planning;
  JoinPart part;
  for (const ImgFile& file : inputs)
    part.inputs.emplace_back().takesPart.assign(file.isStandalone() ? 1 : file.maps.size(), false);
  auto take = [&](const Piece& piece) {
    part.inputs[piece.input].takesPart[piece.map] = true;
    if (const MapRenaming* renaming = maps.inputs[piece.input].renaming(piece.map))
      part.inputs[piece.input].renamed[piece.map] = *renaming;
  };
  for (size_t i = begin; i < end; ++i) {
    const Piece& piece = pieces.placed[i];
    take(piece);
    if (piece.family) addUnique(part.families, *piece.family);
  }
  if (settings.ids.any()) addUnique(part.families, settings.ids.familyId);
  std::vector<uint32_t> dataFamilies;
  for (const Piece& piece : pieces.shared) {
    if (piece.family && holds(pieces.families, *piece.family) && !holds(part.families, *piece.family)) continue;
    take(piece);
    if (piece.family) addUnique(dataFamilies, *piece.family);
  }
  for (uint32_t family : dataFamilies) addUnique(part.families, family);
  // The MPS of an input that gives maps counts in the plan: its records
  // are taken over.
  for (size_t i = 0; i < inputs.size(); ++i) {
    const ImgFile& file = inputs[i];
    std::vector<bool>& taken = part.inputs[i].takesPart;
    if (file.isStandalone() || std::none_of(taken.begin(), taken.end(), [](bool b) { return b; })) continue;
    for (const auto& [index, map] : file.mapsInOrder())
      if (map.mapClass == classMps) taken[index] = true;
  }
  std::sort(part.families.begin(), part.families.end());
  return part;
}

// The planned size of an image of the maps inputMaps lets take part;
// false when the planner refuses it.
bool plannedSize(std::span<const ImgFile> inputs, const JoinSettings& settings, std::span<const InputMaps> inputMaps,
                 uint64_t& bytes) {
  Messages quiet;
  PlanSettings plan = joinPlanSettings(settings);
  plan.verbose = false;
  plan.inputMaps = inputMaps;
  ImageLayout layout;
  const bool ok = planImage(layout, inputs, plan, quiet);
  bytes = layout.fileBytes;
  return ok;
}

struct PlannedPart {
  size_t begin = 0;
  size_t end = 0;
  JoinPart part;
  uint64_t bytes = 0;
};

// The part that starts at begin, as large as fits; false when not even its
// first piece fits, with the size it alone takes in bytes.
bool cutPart(const PartPlanning& planning, size_t begin, uint64_t limit, PlannedPart& planned) {
  const size_t count = planning.pieces.placed.size();
  auto fits = [&](size_t end, PlannedPart& into) {
    into.begin = begin;
    into.end = end;
    into.part = makePart(planning, begin, end);
    return plannedSize(planning.inputs, planning.settings, into.part.inputs, into.bytes) && into.bytes <= limit;
  };
  if (!fits(begin + 1, planned)) return false;
  // Doubling steps find a size that does not fit, halving ones the largest
  // that does.
  size_t good = begin + 1;
  size_t bad = count + 1;
  PlannedPart trial;
  for (size_t step = 2; good < count; step *= 2) {
    const size_t end = std::min(count, begin + step);
    if (!fits(end, trial)) {
      bad = end;
      break;
    }
    good = end;
    planned = std::move(trial);
  }
  while (bad - good > 1 && good < count) {
    const size_t middle = good + (bad - good) / 2;
    if (fits(middle, trial)) {
      good = middle;
      planned = std::move(trial);
    } else {
      bad = middle;
    }
  }
  return true;
}

// Twice the centre of a piece with bounds on an axis: 0 east-west, 1
// north-south.
int64_t centre(const Piece& piece, int axis) {
  return axis == 0 ? int64_t{piece.bounds->west} + piece.bounds->east
                   : int64_t{piece.bounds->south} + piece.bounds->north;
}

// Cuts the pieces with bounds into areas: a set that does not fit in one
// part is cut in two across its longer side, between two columns (or rows)
// of centres, where the sizes are in the share of the parts each side
// needs; each side is cut again until it fits.
struct AreaCut {
  const PartPlanning& planning;
  Pieces& pieces;  // the pieces of the planning, put in the order of the areas
  uint64_t limit;
  std::vector<PlannedPart>& parts;
  size_t tooLarge = 0;  // the piece that does not fit alone
  uint64_t tooLargeBytes = 0;

  bool cut(size_t begin, size_t end) {
    PlannedPart planned;
    planned.begin = begin;
    planned.end = end;
    planned.part = makePart(planning, begin, end);
    const bool fits = plannedSize(planning.inputs, planning.settings, planned.part.inputs, planned.bytes);
    if (fits && planned.bytes <= limit) {
      parts.push_back(std::move(planned));
      return true;
    }
    if (end - begin == 1) {
      tooLarge = begin;
      tooLargeBytes = planned.bytes;
      return false;
    }
    const uint64_t needed = std::max<uint64_t>(2, (planned.bytes + limit - 1) / limit);
    const size_t middle = split(begin, end, static_cast<double>(needed / 2) / static_cast<double>(needed));
    return cut(begin, middle) && cut(middle, end);
  }

  // Orders [begin, end) across its longer side and returns where the first
  // side ends: at a change of the centre, with the weight before it nearest
  // share of the whole.
  size_t split(size_t begin, size_t end, double share) {
    const auto first = pieces.placed.begin() + static_cast<ptrdiff_t>(begin);
    const auto last = pieces.placed.begin() + static_cast<ptrdiff_t>(end);
    int64_t low[2] = {INT64_MAX, INT64_MAX}, high[2] = {INT64_MIN, INT64_MIN};
    uint64_t total = 0;
    for (auto it = first; it != last; ++it) {
      total += it->weight;
      for (int axis = 0; axis < 2; ++axis) {
        low[axis] = std::min(low[axis], centre(*it, axis));
        high[axis] = std::max(high[axis], centre(*it, axis));
      }
    }
    const int longer = high[0] - low[0] >= high[1] - low[1] ? 0 : 1;
    const double target = share * static_cast<double>(total);
    size_t best = 0;
    for (int axis : {longer, 1 - longer}) {
      std::stable_sort(first, last, [axis](const Piece& a, const Piece& b) {
        return centre(a, axis) != centre(b, axis) ? centre(a, axis) < centre(b, axis)
                                                  : centre(a, 1 - axis) < centre(b, 1 - axis);
      });
      double bestDistance = 0;
      uint64_t before = 0;
      for (size_t i = begin + 1; i < end; ++i) {
        before += pieces.placed[i - 1].weight;
        if (centre(pieces.placed[i - 1], axis) == centre(pieces.placed[i], axis)) continue;
        const double distance = std::abs(static_cast<double>(before) - target);
        if (best == 0 || distance < bestDistance) {
          best = i;
          bestDistance = distance;
        }
      }
      if (best != 0) return best;
    }
    // Every centre the same: by weight alone.
    uint64_t before = pieces.placed[begin].weight;
    size_t i = begin + 1;
    for (; i + 1 < end && static_cast<double>(before) < target; ++i) before += pieces.placed[i].weight;
    return i;
  }
};

void printPart(Messages& messages, const std::string& name, const Pieces& pieces, const PlannedPart& planned) {
  uint32_t maps = 0;
  std::optional<MapBounds> area;
  for (size_t i = planned.begin; i < planned.end; ++i) {
    const Piece& piece = pieces.placed[i];
    if (piece.isMap) ++maps;
    if (!piece.bounds) continue;
    if (!area) {
      area = piece.bounds;
      continue;
    }
    area->north = std::max(area->north, piece.bounds->north);
    area->east = std::max(area->east, piece.bounds->east);
    area->south = std::min(area->south, piece.bounds->south);
    area->west = std::min(area->west, piece.bounds->west);
  }
  messages.message("Part %s: %u maps, %s bytes", name.c_str(), maps, formatDecimal(planned.bytes).c_str());
  if (area)
    messages.message(", bounds S %.5f W %.5f N %.5f E %.5f", unitsToDegrees(area->south), unitsToDegrees(area->west),
                     unitsToDegrees(area->north), unitsToDegrees(area->east));
  messages.message("\n");
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void reportTooLarge(Messages& messages, std::span<const ImgFile> inputs, const Piece& piece, uint64_t bytes,
                    uint32_t limitMib) {
  const ImgFile& file = inputs[piece.input];
  if (file.isStandalone())
    messages.message("File %s takes %s bytes, more than a part of %u MiB.\n", file.path.c_str(),
                     formatDecimal(bytes).c_str(), limitMib);
  else
    messages.message("Map %s of file %s takes %s bytes, more than a part of %u MiB.\n",
                     trimmed(file.maps[piece.map].nameText()).c_str(), file.path.c_str(), formatDecimal(bytes).c_str(),
                     limitMib);
}

}  // namespace

std::string partName(const std::string& outputName, uint32_t number) {
  if (number <= 1) return outputName;
  const size_t base = outputName.find_last_of("/\\");
  const size_t dot = outputName.rfind('.');
  const size_t cut =
      dot != std::string::npos && (base == std::string::npos || dot > base + 1) ? dot : outputName.size();
  return outputName.substr(0, cut) + "_" + std::to_string(number) + outputName.substr(cut);
}

bool joinInParts(std::span<const ImgFile> inputs, const JoinMaps& maps, const JoinSettings& settings,
                 const RunContext& context) {
  Messages& messages = context.messages;
  const uint64_t limit = static_cast<uint64_t>(settings.partLimitMib) * mebibyte;
  Pieces pieces = collectPieces(inputs, maps, settings);

  // Everything in one part: the join as it is, index included.
  uint64_t wholeBytes = 0;
  if (plannedSize(inputs, settings, maps.inputs, wholeBytes) && wholeBytes <= limit) {
    if (context.outputs != nullptr && reportFailure(messages, context.outputs->check(settings.outputName)))
      return false;
    if (settings.verbose) {
      PlannedPart whole{0, pieces.placed.size(), {}, wholeBytes};
      printPart(messages, settings.outputName, pieces, whole);
    }
    return writeJoinImage(inputs, settings, context, maps.inputs, nullptr);
  }

  // Every part is planned before the first is written: the areas of the
  // maps with bounds, then the pieces without, in run order.
  std::vector<PlannedPart> parts;
  const size_t bounded = static_cast<size_t>(std::count_if(
      pieces.placed.begin(), pieces.placed.end(), [](const Piece& piece) { return piece.bounds.has_value(); }));
  const PartPlanning planning{inputs, maps, settings, pieces};
  AreaCut areas{planning, pieces, limit, parts};
  if (bounded > 0 && !areas.cut(0, bounded)) {
    reportTooLarge(messages, inputs, pieces.placed[areas.tooLarge], areas.tooLargeBytes, settings.partLimitMib);
    return false;
  }
  for (size_t begin = bounded; begin < pieces.placed.size();) {
    PlannedPart planned;
    if (!cutPart(planning, begin, limit, planned)) {
      reportTooLarge(messages, inputs, pieces.placed[begin], planned.bytes, settings.partLimitMib);
      return false;
    }
    begin = planned.end;
    parts.push_back(std::move(planned));
  }
  if (parts.empty()) {
    // Only data of families and indexes: one part of the families' data.
    PlannedPart planned;
    planned.part = makePart(planning, 0, 0);
    if (!plannedSize(inputs, settings, planned.part.inputs, planned.bytes) || planned.bytes > limit) {
      messages.message("The data of the inputs takes %s bytes, more than a part of %u MiB.\n",
                       formatDecimal(planned.bytes).c_str(), settings.partLimitMib);
      return false;
    }
    parts.push_back(std::move(planned));
  }
  for (uint32_t number = 1; number <= parts.size(); ++number)
    if (context.outputs != nullptr &&
        reportFailure(messages, context.outputs->check(partName(settings.outputName, number))))
      return false;

  if (pieces.anyIndex)
    messages.warning(
        "== Warning: the index of all maps cannot be cut into parts and is left out: "
        "address search will be missing.\n");
  for (uint32_t number = 1; number <= parts.size(); ++number) {
    JoinSettings partSettings = settings;
    partSettings.outputName = partName(settings.outputName, number);
    if (settings.verbose) printPart(messages, partSettings.outputName, pieces, parts[number - 1]);
    const JoinPart& part = parts[number - 1].part;
    if (!writeJoinImage(inputs, partSettings, context, part.inputs, &part.families)) return false;
  }
  return true;
}

}  // namespace vuk
