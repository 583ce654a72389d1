// The per-map work of the split with rules of its own, as the MapSource
// split brings them: numbers handed out to maps without one, subfiles
// stored under the new name, maps outside an area and classes left out, an
// added subfile that the plan counts, and what the split records for the
// package step.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "crafted_subfiles.h"
#include "image_builder.h"
#include "img/load.h"
#include "split/map_images.h"
#include "split/map_split_rules.h"
#include "split/split_context.h"
#include "split_support.h"

namespace {

using vuktest::Bytes;
using vuktest::Image;
using vuktest::signedBytes;

constexpr uint32_t addedSize = 101;

class NumberingRules : public vuk::MapSplitRules {
 public:
  vuk::MapTreatment treatmentOf(const vuk::ImgMap& map) const override {
    if (map.mapClass == vuk::classSid) return {vuk::MapOutput::skipped, 0};
    if (map.mapClass == vuk::classMpc) return {vuk::MapOutput::image, 0x3fc00};
    return MapSplitRules::treatmentOf(map);
  }
  uint32_t firstFreeNumber(const vuk::ImgFile&) const override { return 0x123456; }
  std::optional<std::array<char, 8>> subfileName(const vuk::ImgMap& map, uint32_t number) const override {
    if (number == 0) return map.name;
    char text[16];
    std::snprintf(text, sizeof text, "I%07X", number);
    std::array<char, 8> name;
    std::copy_n(text, 8, name.begin());
    return name;
  }
  bool outsideArea(const vuk::ImgFile&, const vuk::ImgMap& map, vuk::Messages& messages) const override {
    if (map.nameText() != "FAR     ") return false;
    messages.message("Map %8s out of mapset area.\n", map.nameText().c_str());
    return true;
  }
  uint32_t addedDemSize(const vuk::ImgFile& file, const vuk::ImgMap& map) const override {
    return map.mapClass == vuk::classMpc && !file.hasDem(map) ? addedSize : 0;
  }
  bool appendAddedDem(const vuk::ImgFile&, const vuk::ImgMap&, vuk::ImageWriter& writer,
                      const std::array<char, 8>& name, vuk::Messages& messages) const override {
    const Bytes dem = signedBytes("DEM", addedSize);
    return !vuk::reportFailure(messages, writer.append(dem.data(), dem.size())) &&
           !vuk::reportFailure(messages, writer.endSubfile(vuk::directoryName(name, {'D', 'E', 'M'})));
  }
};

TEST(SplitHooks, RulesOfTheMapSourceSplitPlugIntoThePerMapWork) {
  vuktest::TempDir dir;
  std::filesystem::create_directory(dir.file("out"));
  Bytes sid(60, 5);
  std::copy_n("GARMIN SID", 10, sid.begin());
  vuktest::writeFile(dir.file("in.img"), vuktest::ImageBuilder(512)
                                             .add("ABC", "TRE", vuktest::treBytes(0))
                                             .add("ABC", "RGN", signedBytes("RGN", 700))
                                             .add("FAR", "TRE", vuktest::treBytes(0))
                                             .add("SIDMAP", "SID", sid)
                                             .add("TYPMAP", "TYP", vuktest::typBytes(1252))
                                             .build()
                                             .bytes);
  vuk::ImgFile file(dir.file("in.img"));
  vuk::Messages sink;
  ASSERT_TRUE(vuk::loadImgFile(file, vuk::LoadSettings{}, sink)) << sink.text();

  vuk::SplitSettings settings;
  settings.outputPath = dir.file("out");
  settings.writeList = true;
  const vuk::RunContext context{sink, {2024, 5, 6, 7, 8, 9}};
  vuk::SplitList list(sink, nullptr);
  list.open(settings.outputPath, false);
  const vuk::SplitContext split{settings, context, list};
  NumberingRules rules;
  vuk::InputSplitRecord record;
  ASSERT_TRUE(vuk::splitInputMaps(file, rules, split, record));
  ASSERT_TRUE(list.close());
  EXPECT_EQ(sink.text(), "Split map " + file.path +
                             ".\n"
                             "Write map  ABC      ->     01193046.img\n"
                             "Map FAR      out of mapset area.\n"
                             "Write data TYPMAP   ->       TYPMAP.TYP\n");
  EXPECT_EQ(vuktest::filesIn(dir.file("out")),
            (std::vector<std::string>{"01193046.img", "TYPMAP.TYP", "split.lst"}));
  EXPECT_EQ(vuktest::textOf(dir.file("out/split.lst")), "01193046.img\nTYPMAP.TYP\n");

  // The image: the kinds the rules ask for under the new name, the added
  // subfile last, all of it planned.
  const Image image = Image::read(dir.file("out/01193046.img"));
  vuktest::expectWellFormed(image, 4096);
  std::vector<std::string> names;
  for (const auto& s : image.subfiles()) names.push_back(s.nameType);
  EXPECT_EQ(names, (std::vector<std::string>{"I0123456RGN", "I0123456TRE", "I0123456DEM"}));
  EXPECT_EQ(image.subfile("I0123456DEM").data, signedBytes("DEM", addedSize));

  // What the package step reads.
  ASSERT_EQ(record.maps.size(), file.maps.size());
  auto recordOf = [&](const std::string& name) -> const vuk::MapSplitRecord& {
    for (size_t i = 0; i < file.maps.size(); ++i)
      if (file.maps[i].nameText().rfind(name, 0) == 0) return record.maps[i];
    throw std::runtime_error("no map " + name);
  };
  const vuk::MapSplitRecord& abc = recordOf("ABC");
  EXPECT_TRUE(abc.written);
  EXPECT_EQ(abc.fileName, "01193046.img");
  EXPECT_EQ(abc.package.outputStem, "01193046");
  EXPECT_EQ(abc.package.outputNumber, 0x123456u);
  EXPECT_EQ(abc.package.addedDemSize, addedSize);
  EXPECT_EQ(abc.plan.imageBytes, image.raw.size());
  // No header description in a file of several maps: the new name, cut and
  // followed by a blank and the new name.
  EXPECT_EQ(abc.package.description, "I0123456 I0123456");
  EXPECT_TRUE(recordOf("FAR").package.outOfArea);
  EXPECT_FALSE(recordOf("FAR").written);
  EXPECT_FALSE(recordOf("SIDMAP").written);
  EXPECT_EQ(recordOf("TYPMAP").package.outputStem, "TYPMAP.TYP");
}

}  // namespace
