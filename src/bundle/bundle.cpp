#include "bundle/bundle.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "img/block_io.h"
#include "img/bundle_input.h"
#include "img/mps_layout.h"
#include "io/bytes.h"
#include "io/file_handle.h"
#include "io/output_file.h"
#include "io/output_folder.h"
#include "mapsource/empty_dem.h"
#include "mapsource/mapset_index.h"
#include "mapsource/mapset_summary.h"
#include "mapsource/preview_source.h"
#include "mapsource/tdb_writer.h"
#include "overview/overview_map.h"
#include "split/family_split.h"
#include "split/map_images.h"
#include "split/mapsource_rules.h"
#include "split/output_names.h"
#include "split/plain_copy.h"
#include "split/split.h"
#include "writer/map_family.h"

namespace vuk {

namespace {

constexpr size_t shortestFamilyRecord = 7;
constexpr size_t mdxHeaderBytes = 14;
constexpr size_t mdxCountOffset = 10;

using ProductIds = std::pair<uint32_t, uint32_t>;  // Family ID, Product ID

struct BundleProduct {
  uint32_t productId = 0;
  // The run's inputs with every map of another product left out.
  std::vector<PackagedInput> inputs;
  MapsetSummary summary;
};

struct Bundle {
  uint32_t familyId = 0;
  std::string name;  // of the folder (with ".gmap") and of the files in it
  std::vector<BundleProduct> products;
};

// A text as UTF-8: valid UTF-8 stays as it is; other bytes above 0x7F are
// taken as Latin-1, those of 0x80 to 0x9F (which that leaves unnamed) as '?'.
std::string asUtf8(const std::string& text) {
  bool valid = true;
  for (size_t i = 0; i < text.size() && valid;) {
    const auto byte = static_cast<uint8_t>(text[i]);
    const size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) valid = false;
    for (size_t k = 1; valid && k < length; ++k)
      if ((static_cast<uint8_t>(text[i + k]) >> 6) != 2) valid = false;
    i += length == 0 ? 1 : length;
  }
  if (valid) return text;
  std::string result;
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      result += c;
    } else if (byte < 0xa0) {
      result += '?';
    } else {
      result += static_cast<char>(0xc0 | (byte >> 6));
      result += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return result;
}

bool isBundleMap(const ImgMap& map) { return map.isClassicOrNt(); }

// The IDs of a map: -f, else its own, else those of the one 'F' record of
// its file.
std::optional<ProductIds> idsOf(const ImgFile& file, const ImgMap& map, const MapSourceSettings& settings) {
  if (settings.familyId != 0 || settings.productId != 0) return ProductIds{settings.familyId, settings.productId};
  if (const auto ids = mapProductIds(file, map)) return ProductIds{ids->familyId, ids->productId};
  const std::vector<FamilyEntry> families = familyList(file);
  if (families.size() == 1) return ProductIds{families.front().familyId, families.front().productId};
  return std::nullopt;
}

// The 8-character name a map's folder and files go by.
std::string folderNameOf(const ImgMap& map) { return safeFileName(trimmedName(map.name)); }

// What the product file and the index take from each map of the inputs.
std::vector<PackagedInput> packageInputs(std::span<const ImgFile> inputs, const MapSourceRules& rules,
                                         Messages& messages) {
  std::vector<PackagedInput> packaged;
  packaged.reserve(inputs.size());
  std::set<std::string> folders;
  for (const ImgFile& file : inputs) {
    PackagedInput& input = packaged.emplace_back(file);
    for (const auto& [index, map] : file.mapsInOrder()) {
      if (!isBundleMap(map)) continue;
      PackagedMap& record = input.maps[index];
      record.outOfArea = rules.outsideArea(file, map, messages);
      if (record.outOfArea) continue;
      // A map met before (the same map in two inputs) is written once.
      if (!folders.insert(folderNameOf(map)).second) {
        messages.warning("== Warning: map %s repeated, file %s.\n", map.nameText().c_str(), file.path.c_str());
        record.outOfArea = true;
        continue;
      }
      record.outputNumber = map.mapNumber;
      record.outputStem = folderNameOf(map);
      record.description = imageDescription(file, map, std::string(map.name.data(), map.name.size()));
      record.addedDemSize = rules.addedDemSize(file, map);
    }
  }
  return packaged;
}

// The first 'F' record of the product among the inputs; empty when none.
std::vector<uint8_t> familyRecordOf(std::span<const ImgFile> inputs, const ProductIds& ids) {
  for (const ImgFile& file : inputs)
    for (const MpsRecordRef& ref : file.mpsRecords) {
      const std::span<const uint8_t> record = file.recordBytes(ref);
      if (ref.letter != 'F' || record.size() < shortestFamilyRecord) continue;
      if (readU16(record.data() + mps::familyId) == ids.first && readU16(record.data() + mps::productId) == ids.second)
        return std::vector<uint8_t>(record.begin(), record.end());
    }
  return {};
}

// Groups the maps into bundles and products and decides their names;
// none after the message when a map has no product or a product no name.
std::optional<std::vector<Bundle>> planBundles(std::span<const ImgFile> inputs,
                                               const std::vector<PackagedInput>& packaged,
                                               const SplitSettings& settings, Messages& messages) {
  const MapSourceSettings& options = settings.mapSource;
  std::map<uint32_t, std::set<uint32_t>> families;
  for (const PackagedInput& input : packaged)
    for (const auto& [index, map] : input.file->mapsInOrder()) {
      if (!isBundleMap(map) || input.of(index).outOfArea) continue;
      const auto ids = idsOf(*input.file, map, options);
      if (!ids || (ids->first == 0 && ids->second == 0)) {
        messages.line("FID missing, creating TDB aborted.");
        return std::nullopt;
      }
      families[ids->first].insert(ids->second);
    }
  if (families.empty()) {
    messages.line("FID missing, creating TDB aborted.");
    return std::nullopt;
  }

  std::vector<Bundle> bundles;
  for (const auto& [familyId, productIds] : families) {
    Bundle& bundle = bundles.emplace_back();
    bundle.familyId = familyId;
    for (uint32_t productId : productIds) {
      BundleProduct& product = bundle.products.emplace_back();
      product.productId = productId;
      product.inputs = packaged;
      for (PackagedInput& input : product.inputs)
        for (const auto& [index, map] : input.file->mapsInOrder())
          if (isBundleMap(map) && idsOf(*input.file, map, options) != ProductIds{familyId, productId})
            input.maps[index].outOfArea = true;
      MapsetSummary& summary = product.summary;
      summary = collectMapset(product.inputs, options, messages);
      summary.familyId = familyId;
      summary.productId = productId;
      // The name comes from -m or from the product's own 'F' record.
      summary.familyRecord = familyRecordOf(inputs, {familyId, productId});
      summary.familyRecordCount = summary.familyRecord.empty() ? 0 : 1;
      if (!choosePackageName(summary, options, messages)) return std::nullopt;
      summary.previewMapNumber = choosePreviewMapNumber(summary);
    }
    const std::string& base = options.filesName.empty() ? bundle.products.front().summary.packageName
                                                        : options.filesName;
    bundle.name = safeFileName(base);
  }
  // Bundles of several families get their Family IDs into their names.
  if (bundles.size() > 1)
    for (Bundle& bundle : bundles) bundle.name.append(1, '_').append(std::to_string(bundle.familyId));
  return bundles;
}

std::string productFolderName(const BundleProduct& product) { return "Product" + std::to_string(product.productId); }

std::string overviewFolderName(const BundleProduct& product) {
  char text[16];
  std::snprintf(text, sizeof text, "%08u", product.summary.previewMapNumber);
  return text;
}

// Writes the files of one bundle into its folder, one after the other
// through one output and one copy buffer. Its writes are made at once:
// handing each piece to the run's second thread costs more than it saves,
// since every file is waited for as it closes. Failures are printed here.
class BundleFiles {
 public:
  BundleFiles(const OutputFolder& out, const RunContext& context)
      : out_(out), messages_(context.messages), file_(context.outputs), copy_(file_) {}

  // Makes the folder name (relative to the bundle).
  bool makeFolder(const std::string& name) { return !reportFailure(messages_, out_.makeFolder(name)); }
  // Opens the file name (relative to the bundle) for append.
  bool open(const std::string& name) {
    if (reportFailure(messages_, out_.createFile(file_, name))) return false;
    copy_.restart();
    return true;
  }
  bool append(uint64_t length, const PlainCopy::PieceReader& read) {
    return !reportFailure(messages_, copy_.append(length, read));
  }
  bool commit() { return !reportFailure(messages_, file_.commit()); }

  bool copy(const std::string& name, uint64_t length, const PlainCopy::PieceReader& read) {
    return open(name) && append(length, read) && commit();
  }
  bool write(const std::string& name, const void* data, size_t size) {
    return open(name) && !reportFailure(messages_, file_.writeAt(data, 0, size)) && commit();
  }
  bool write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return write(name, bytes.data(), bytes.size());
  }

 private:
  const OutputFolder& out_;
  Messages& messages_;
  OutputFile file_;
  PlainCopy copy_;
};

// The subfiles of kindMask into folder (relative to the bundle).
bool writeSubfiles(const ImgFile& file, const ByteSource& source, std::span<const Subfile> subfiles,
                   uint32_t kindMask, const std::string& folder, BundleFiles& files) {
  for (const Subfile& subfile : subfiles) {
    if (subfile.kind == kindNone || (maskBit(subfile.kind) & kindMask) == 0) continue;
    const bool written = files.copy(folder + "/" + subfileFileName(subfile), subfile.size,
                                    [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
                                      return readFromSubfile(file, source, subfile.firstSlot,
                                                             static_cast<uint32_t>(offset), buffer, count);
                                    });
    if (!written) return false;
  }
  return true;
}

// The map folders of one product.
bool writeProductMaps(const BundleProduct& product, const std::string& productFolder, BundleFiles& files,
                      const SplitSettings& settings, const RunContext& context) {
  Messages& messages = context.messages;
  for (const PackagedInput& input : product.inputs) {
    const ImgFile& file = *input.file;
    bool opened = false;
    InputSource source;
    for (const auto& [index, map] : file.mapsInOrder()) {
      const PackagedMap& record = input.of(index);
      if (!isBundleMap(map) || record.outOfArea) continue;
      if (!opened && reportFailure(messages, source.open(file))) return false;
      opened = true;
      const std::string relative = productFolder + "/" + record.outputStem;
      if (settings.verbose)
        messages.message("Write map  %8s -> %s, len. %9u\n", map.nameText().c_str(), relative.c_str(), map.totalSize);
      else
        messages.message("Write map  %8s -> %s\n", map.nameText().c_str(), relative.c_str());
      if (!files.makeFolder(relative)) return false;
      if (!writeSubfiles(file, source, file.subfilesOf(map), mapSourceImageKinds, relative, files)) return false;
      const TreInfo* tre = file.tre(map);
      if (record.addedDemSize != 0 && tre != nullptr) {
        // Named as the product file lists it: after the TRE (or GMP).
        const auto subfiles = file.subfilesOf(map);
        auto named = std::find_if(subfiles.begin(), subfiles.end(),
                                  [](const Subfile& s) { return s.kind == kindTre || s.kind == kindGmp; });
        const Subfile& stem = named != subfiles.end() ? *named : subfiles.front();
        const std::vector<uint8_t> dem = buildEmptyDem(mapBounds(*tre), treDate(*tre), demLevelCount(*tre));
        if (!files.write(relative + "/" + trimmedName(stem.name) + ".DEM", dem)) return false;
      }
    }
  }
  return true;
}

// The product's overview map, its subfiles as files in a folder named
// after its number.
bool writeOverview(const BundleProduct& product, const std::string& productFolder, BundleFiles& files,
                   const SplitSettings& settings, const RunTime& time) {
  const PreviewMap preview = buildPreviewMap(product.inputs, product.summary, settings.mapSource, time);
  const std::string relative = productFolder + "/" + overviewFolderName(product);
  if (!files.makeFolder(relative)) return false;
  for (const OverviewSubfile& subfile : buildOverviewSubfiles(preview, time))
    if (!files.write(relative + "/" + subfile.name + "." + subfile.type, subfile.bytes)) return false;
  return true;
}

// The family's TYP: the first among the inputs, in a container or alone.
struct StyleSource {
  const ImgFile* file = nullptr;
  const ImgMap* map = nullptr;  // none for a stand-alone file
  std::string name;             // lower-case file name in the bundle
};

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<StyleSource> findTyp(std::span<const ImgFile> inputs, uint32_t familyId, bool anyFamily) {
  for (const ImgFile& file : inputs) {
    if (file.isStandalone()) {
      if (file.soloKind == kindTyp && (anyFamily || file.soloFamilyId == familyId))
        return StyleSource{&file, nullptr, lowerCase(safeFileName(baseName(file.path)))};
      continue;
    }
    for (const auto& [index, map] : file.mapsInOrder()) {
      if (map.mapClass != classTyp) continue;
      const AuxInfo* aux = file.aux(map);
      if (anyFamily || (aux != nullptr && aux->familyId == familyId))
        return StyleSource{&file, &map, lowerCase(dataFileName(map))};
    }
  }
  return std::nullopt;
}

bool writeTyp(const StyleSource& typ, BundleFiles& files, Messages& messages) {
  InputSource source;
  if (reportFailure(messages, source.open(*typ.file)) || !files.open(typ.name)) return false;
  if (typ.map == nullptr) {
    if (!files.append(typ.file->fileSize, [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
          return source.readAt(buffer, offset, count);
        }))
      return false;
  } else {
    // The subfiles of the TYP map one after the other, as a data file.
    for (const Subfile& subfile : typ.file->subfilesOf(*typ.map)) {
      if (!files.append(subfile.size, [&](uint8_t* buffer, uint64_t offset, uint32_t count) {
            return readFromSubfile(*typ.file, source, subfile.firstSlot, static_cast<uint32_t>(offset), buffer, count);
          }))
        return false;
    }
  }
  return files.commit();
}

// The MDR index maps of the family: their subfiles into "<name>_mdr".
bool writeIndexMaps(std::span<const ImgFile> inputs, const Bundle& bundle, bool anyFamily, BundleFiles& files,
                    Messages& messages, bool& written) {
  written = false;
  const std::string relative = bundle.name + "_mdr";
  for (const ImgFile& file : inputs) {
    if (file.isStandalone()) continue;
    const std::vector<bool> ofFamily = familyMaps(file, bundle.familyId);
    InputSource source;
    bool opened = false;
    for (const auto& [index, map] : file.mapsInOrder()) {
      if (map.mapClass != classIndex || (!anyFamily && !ofFamily[index])) continue;
      if (!opened && reportFailure(messages, source.open(file))) return false;
      opened = true;
      if (!files.makeFolder(relative) ||
          !writeSubfiles(file, source, file.subfilesOf(map), allImageKinds, relative, files))
        return false;
      written = true;
    }
  }
  return true;
}

// One index over every product of the family: the records of each
// product's index one after the other.
std::vector<uint8_t> familyIndex(const Bundle& bundle, Messages& messages) {
  std::vector<uint8_t> mdx;
  uint32_t count = 0;
  for (const BundleProduct& product : bundle.products) {
    const std::vector<uint8_t> one = buildMdx(mdxEntries(product.inputs, product.summary, messages), product.summary);
    if (mdx.empty())
      mdx.assign(one.begin(), one.begin() + mdxHeaderBytes);
    mdx.insert(mdx.end(), one.begin() + mdxHeaderBytes, one.end());
    count += readU32(one.data() + mdxCountOffset);
  }
  writeU32(mdx.data() + mdxCountOffset, count);
  return mdx;
}

bool hasNumberedMaps(const Bundle& bundle) {
  return std::any_of(bundle.products.begin(), bundle.products.end(),
                     [](const BundleProduct& p) { return p.summary.numberedMapCount != 0; });
}

std::string element(const char* name, const std::string& value, const char* indent = " ") {
  return std::string(indent) + "<" + name + ">" + xmlText(asUtf8(value)) + "</" + name + ">\n";
}

std::string infoXml(const Bundle& bundle, bool withIndex, bool withMdr, const std::string& typName) {
  const MapsetSummary& first = bundle.products.front().summary;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml += "<MapProduct xmlns=\"http://www.garmin.com/xmlschemas/MapProduct/v1\">\n";
  xml += element("Name", first.packageName);
  xml += element("DataVersion", "100");
  xml += element("DataFormat", "Original");
  xml += element("ID", std::to_string(bundle.familyId));
  if (withIndex) xml += element("IDX", bundle.name + ".mdx");
  if (withMdr) xml += element("MDR", bundle.name + "_mdr");
  if (!typName.empty()) xml += element("TYP", typName);
  for (const BundleProduct& product : bundle.products) {
    xml += " <SubProduct>\n";
    xml += element("Name", product.summary.packageName, "  ");
    xml += element("ID", std::to_string(product.productId), "  ");
    xml += element("BaseMap", overviewFolderName(product), "  ");
    xml += element("TDB", bundle.name + ".tdb", "  ");
    xml += element("Directory", productFolderName(product), "  ");
    xml += " </SubProduct>\n";
  }
  xml += "</MapProduct>\n";
  return xml;
}

// anyFamily: every TYP and index of the inputs belongs to the bundle (-f,
// or a run of one bundle).
bool writeBundle(std::span<const ImgFile> inputs, const Bundle& bundle, const SplitSettings& settings,
                 bool anyFamily, const RunContext& context) {
  Messages& messages = context.messages;
  const std::string target = joinOutputPath(settings.outputPath, bundle.name + ".gmap");
  messages.message("Write bundle %s\n", target.c_str());
  OutputFolder out(context.outputs);
  if (reportFailure(messages, out.create(target))) return false;
  {  // every file of the bundle closed before the folder takes its name
    BundleFiles files(out, context);
    for (const BundleProduct& product : bundle.products) {
      const std::string relative = productFolderName(product);
      if (!files.makeFolder(relative) || !writeProductMaps(product, relative, files, settings, context) ||
          !writeOverview(product, relative, files, settings, context.time) ||
          !files.write(relative + "/" + bundle.name + ".tdb",
                       buildTdb(product.inputs, product.summary, settings.mapSource)))
        return false;
    }
    const bool withIndex = hasNumberedMaps(bundle);
    if (withIndex && !files.write(bundle.name + ".mdx", familyIndex(bundle, messages))) return false;
    std::string typName;
    if (const auto typ = findTyp(inputs, bundle.familyId, anyFamily)) {
      if (!writeTyp(*typ, files, messages)) return false;
      typName = typ->name;
    }
    bool withMdr = false;
    if (!writeIndexMaps(inputs, bundle, anyFamily, files, messages, withMdr)) return false;
    const std::string xml = infoXml(bundle, withIndex, withMdr, typName);
    if (!files.write("Info.xml", xml.data(), xml.size())) return false;
  }
  return !reportFailure(messages, out.commit());
}

}  // namespace

std::string xmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (static_cast<uint8_t>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

bool writeBundles(std::span<const ImgFile> inputs, const SplitSettings& settings, const RunContext& context) {
  Messages& messages = context.messages;
  if (inputs.empty()) {
    messages.line("Missing input files.");
    return false;
  }
  if (settings.verbose && !settings.outputPath.empty()) messages.message("Output path: %s\n", settings.outputPath.c_str());
  if (!outputFolderReady(settings.outputPath, messages)) return false;
  try {
    const MapSourceRules rules(settings);
    const std::vector<PackagedInput> packaged = packageInputs(inputs, rules, messages);
    const auto bundles = planBundles(inputs, packaged, settings, messages);
    if (!bundles) return false;
    const bool anyFamily =
        bundles->size() == 1 || settings.mapSource.familyId != 0 || settings.mapSource.productId != 0;
    for (const Bundle& bundle : *bundles)
      if (!writeBundle(inputs, bundle, settings, anyFamily, context)) return false;
    return true;
  } catch (const std::bad_alloc&) {
    messages.outOfMemory();
    return false;
  }
}

}  // namespace vuk
