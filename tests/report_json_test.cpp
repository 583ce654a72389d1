// The report as JSON (-i -J) end to end: a valid document for every file of
// tests/data that agrees number for number with the text report, the facts
// the fixtures were made with, texts decoded and escaped, failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

#include "io/json_writer.h"
#include "report/report_json.h"
#include "test_support.h"

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#define VUK_HAVE_JSON_READER 1
#endif

namespace {

using vuktest::runVuk;

#ifdef VUK_HAVE_JSON_READER
using nlohmann::json;

std::vector<std::string> dataFiles() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(VUK_TEST_DATA)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name != "README.md") names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

json reportOf(const std::vector<std::string>& args, int expectedCode = 0) {
  std::vector<std::string> all = {"-i", "-J"};
  all.insert(all.end(), args.begin(), args.end());
  const vuktest::RunResult run = runVuk(all);
  EXPECT_EQ(run.exitCode, expectedCode) << run.errors;
  EXPECT_EQ(run.output.back(), '\n');
  return json::parse(run.output);
}

// Python's reader accepts the document too.
void expectPythonAccepts(const std::string& path) {
  if (vuktest::shellExitCode("command -v python3 >/dev/null") != 0) return;
  EXPECT_EQ(vuktest::shellExitCode("'" + vuktest::vukBinary() + "' -i -J '" + path +
                                   "' 2>/dev/null | python3 -c 'import json,sys; json.load(sys.stdin)'"),
            0)
      << path;
}

// A number of a fixed column of the text report; -1 when it is blank.
long column(const std::string& row, size_t at, size_t width) {
  if (row.size() <= at) return -1;
  const std::string field = row.substr(at, width);
  if (field.find_first_not_of(' ') == std::string::npos) return -1;
  return std::stol(field);
}

long orNone(const json& value) { return value.is_null() ? -1 : value.get<long>(); }

TEST(ReportJson, EveryFileAgreesWithTheTextReport) {
  for (const std::string& path : dataFiles()) {
    SCOPED_TRACE(path);
    const vuktest::RunResult textRun = runVuk({"-i", path});
    const json document = reportOf({path}, textRun.exitCode);
    expectPythonAccepts(path);
    ASSERT_EQ(document["version"], 1);
    const json& file = document["files"][0];
    const std::string& text = textRun.output;
    if (textRun.exitCode != 0) {
      // Not loaded: the error is the message of the text run.
      EXPECT_NE(text.find(file["error"].get<std::string>() + "\n"), std::string::npos);
      continue;
    }

    EXPECT_NE(text.find("length " + std::to_string(file["size"].get<uint64_t>()) + "\n"), std::string::npos);
    if (!file["header"].is_null()) {
      const json& h = file["header"];
      char line[128];
      std::snprintf(line, sizeof line, "%s, %s, XOR %02X, V %u.%02u, Ms %u", h["date"].get<std::string>().c_str(),
                    h["signature"].get<std::string>().c_str(), h["xor"].get<unsigned>(), h["versionMajor"].get<unsigned>(),
                    h["versionMinor"].get<unsigned>(), h["mapSourceFlag"].get<unsigned>());
      EXPECT_NE(text.find(line), std::string::npos) << line;
    }

    // The map rows, column by column.
    std::vector<std::string> rows;
    std::istringstream lines(text.substr(std::min(text.size(), text.find("\nMap  "))));
    std::string row;
    std::getline(lines, row);
    std::getline(lines, row);
    while (std::getline(lines, row) && !row.empty()) rows.push_back(row);
    ASSERT_EQ(rows.size(), file["maps"].size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const json& map = file["maps"][i];
      SCOPED_TRACE(rows[i]);
      EXPECT_EQ(rows[i].substr(1, 8).find_last_not_of(' ') + 1, map["name"].get<std::string>().size());
      EXPECT_EQ(column(rows[i], 14, 9), map["size"]);
      EXPECT_EQ(column(rows[i], 23, 3), map["subfiles"].size());
      EXPECT_EQ(std::max(0L, column(rows[i], 26, 6)), map["codePage"]);
      EXPECT_EQ(column(rows[i], 32, 5), orNone(map["priority"]));
      EXPECT_EQ(column(rows[i], 40, 4), orNone(map["productId"]));
      EXPECT_EQ(column(rows[i], 44, 6), orNone(map["familyId"]));
    }

    // The product records listed.
    if (!file["mps"].is_null()) {
      for (const json& record : file["mps"]) {
        if (record["kind"] != "F" || !record.contains("name")) continue;
        const std::string line = " F: PID " + std::to_string(record["productId"].get<unsigned>()) + ", FID " +
                                 std::to_string(record["familyId"].get<unsigned>()) + ", " +
                                 record["name"].get<std::string>() + "\n";
        EXPECT_NE(text.find(line), std::string::npos) << line;
      }
    }
    // The verbose report: the subfile rows, and the levels and bounds of
    // each map's TRE.
    const std::string verbose = runVuk({"-i", "-v", path}).output;
    static const std::regex subfileRow("\n (.{8}) (.{3}) +([0-9A-F]+)h +([0-9]+)");
    size_t index = 0;
    for (auto at = std::sregex_iterator(verbose.begin(), verbose.end(), subfileRow); at != std::sregex_iterator();
         ++at, ++index) {
      ASSERT_LT(index, file["subfiles"].size());
      const json& subfile = file["subfiles"][index];
      EXPECT_EQ(std::stoul((*at)[3], nullptr, 16), subfile["entryOffset"]) << (*at)[0];
      EXPECT_EQ(std::stoul((*at)[4]), subfile["size"]) << (*at)[0];
      EXPECT_EQ((*at)[2], subfile["type"]);
    }
    EXPECT_EQ(index, file["subfiles"].size());
    for (const json& map : file["maps"]) {
      if (map["bounds"].is_null()) continue;
      std::string levels = "\tlevels [";
      for (size_t i = 0; i < std::max<size_t>(1, map["levelBits"].size()); ++i)
        levels += (i ? "," : "") + (map["levelBits"].empty() ? "0" : std::to_string(map["levelBits"][i].get<int>()));
      EXPECT_NE(verbose.find(levels + "]"), std::string::npos) << levels;
      const json& b = map["bounds"];
      char bounds[128];
      std::snprintf(bounds, sizeof bounds, "\tN: %3.6lf, S: %3.6lf, W: %3.6lf, E: %3.6lf", b["north"].get<double>(),
                    b["south"].get<double>(), b["west"].get<double>(), b["east"].get<double>());
      EXPECT_NE(verbose.find(bounds), std::string::npos) << bounds;
    }

    if (!file["standalone"].is_null()) {
      const json& solo = file["standalone"];
      EXPECT_NE(text.find("length " + std::to_string(solo["size"].get<uint64_t>())), std::string::npos);
    }
  }
}

// The facts the fixtures were made with (tests/data/README.md and the
// fixture set's README).
TEST(ReportJson, FixtureFacts) {
  const json gmapsupp = reportOf({vuktest::dataPath("gmapsupp2.img"), vuktest::dataPath("map1250.img"),
                                  vuktest::dataPath("fid4322.typ"), vuktest::dataPath("gmapsupp2-xor5a.img")})["files"];
  ASSERT_EQ(gmapsupp.size(), 4u);
  const json& maps = gmapsupp[0]["maps"];
  ASSERT_EQ(maps.size(), 4u);
  EXPECT_EQ(maps[1]["mapNumber"], 43210001);
  EXPECT_EQ(maps[2]["mapNumber"], 43210002);
  for (int i : {1, 2}) {
    EXPECT_EQ(maps[i]["familyId"], 4321);
    EXPECT_EQ(maps[i]["productId"], 1);
    EXPECT_EQ(maps[i]["codePage"], 1252);
    EXPECT_EQ(maps[i]["class"], "MPC");
    EXPECT_EQ(maps[i]["subfiles"].size(), 5u);
  }
  EXPECT_EQ(maps[1]["description"], "FIXTURE MAP ONE");
  EXPECT_EQ(maps[1]["subfiles"][0], "43210001RGN");
  EXPECT_GT(maps[1]["bounds"]["north"].get<double>(), maps[1]["bounds"]["south"].get<double>());
  EXPECT_EQ(gmapsupp[0]["header"]["description"], "FIXTURE GMAPSUPP A");
  EXPECT_EQ(gmapsupp[0]["subfiles"].size(), 12u);

  const json& map1250 = gmapsupp[1]["maps"][0];
  EXPECT_EQ(map1250["mapNumber"], 43210050);
  EXPECT_EQ(map1250["codePage"], 1250);
  EXPECT_EQ(gmapsupp[1]["header"]["blockSize"], 1024);

  const json& typ = gmapsupp[2]["standalone"];
  EXPECT_EQ(typ["kind"], "TYP");
  EXPECT_EQ(typ["familyId"], 4322);
  EXPECT_EQ(typ["productId"], 1);
  EXPECT_EQ(typ["size"], 194);

  // The scrambled copy holds the same maps behind XOR 5A.
  EXPECT_EQ(gmapsupp[3]["header"]["xor"], 0x5a);
  EXPECT_EQ(gmapsupp[3]["maps"], gmapsupp[0]["maps"]);
}

// Texts of the file are decoded from its code page; what does not decode,
// control bytes and a name that is no UTF-8 arrive escaped, not lost.
TEST(ReportJson, TextsAreDecodedAndEscaped) {
  vuktest::TempDir dir;
  const std::string path = dir.file("n\xff.img");
  std::filesystem::copy_file(vuktest::dataPath("map1250.img"), path);
  // The description: A"B\C, 0x01, 0x1d, 0x98 (no letter of code page 1250),
  // then "Ł" (0xA3).
  vuktest::writeAt(path, 0x49, {'A', '"', 'B', '\\', 'C', 0x01, 0x1d, 0x98, 0xa3, 0});
  const json file = reportOf({path})["files"][0];
  EXPECT_EQ(file["path"], dir.path() + "/n\\xFF.img");
  // The zero byte ends no text of the header: the rest of the mkgmap
  // description (" map") follows.
  EXPECT_EQ(file["header"]["description"], "A\"B\\C\x01\x1d\\x98\xc5\x81" + std::string("\0 map", 5));
}

TEST(ReportJson, Failures) {
  // An input that cannot be read ends the run as with -i, the document
  // stays whole and names the error.
  const json document = reportOf({vuktest::dataPath("map1250.img"), "/nonexistent/x.img"}, 2);
  ASSERT_EQ(document["files"].size(), 2u);
  EXPECT_TRUE(document["files"][0]["error"].is_null());
  EXPECT_EQ(document["files"][1]["error"], "Open error, file /nonexistent/x.img.");

  // Standard output carries the document alone: the banner and the
  // messages go to standard error.
  const vuktest::RunResult run = runVuk({"-i", "-J", "-v", vuktest::dataPath("map1250.img")});
  EXPECT_EQ(run.output.front(), '{');
  EXPECT_EQ(run.errors, vuktest::banner() + "Input file: " + vuktest::dataPath("map1250.img") + ".\n");
}
#endif

// -J is refused beside a command, in either order, like any letter the
// command does not take.
TEST(ReportJson, RefusedWithACommand) {
  for (const auto& args : {std::vector<std::string>{"-j", "-J", "x.img"}, std::vector<std::string>{"-J", "-j", "x.img"}}) {
    const vuktest::RunResult run = runVuk(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output.rfind(vuktest::banner() + "Wrong option -J for command -j\n", 0), 0u) << run.output;
  }
}

// Texts are written so that a reader gets them back as they were; a byte
// that is no part of UTF-8 becomes the text \xNN.
TEST(ReportJson, WriterEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"quote \" and backslash \\", R"("quote \" and backslash \\")"},
      {"tab\tline\nreturn\r", R"("tab\tline\nreturn\r")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x1d\x01\x7f", R"("\u001d\u0001\u007f")"},
      {"\xc5\x81\xc3\xb3" "d\xc5\xba", "\"\xc5\x81\xc3\xb3" "d\xc5\xba\""},  // Łódź stays UTF-8
      {"\xf0\x9f\x97\xba", "\"\xf0\x9f\x97\xba\""},                    // four bytes
      {"bad \xff end", R"("bad \\xFF end")"},
      {"cut \xc5", R"("cut \\xC5")"},
      {"overlong \xc0\xaf", R"("overlong \\xC0\\xAF")"},
      {"surrogate \xed\xa0\x80", R"("surrogate \\xED\\xA0\\x80")"},
  };
  for (const auto& [text, expected] : cases) {
    std::string out;
    vuk::appendJsonString(out, text);
    EXPECT_EQ(out, expected);
  }
  vuk::JsonWriter writer;
  writer.beginObject();
  writer.key("a").beginArray();
  writer.number(uint64_t{18446744073709551615u});
  writer.number(int64_t{-5});
  writer.number(0.5);
  writer.number(0x23cd07 * 360.0 / 16777216);  // a bound of 0x23CD07 map units
  writer.boolean(true);
  writer.null();
  writer.endArray();
  writer.key("b").beginObject();
  writer.endObject();
  writer.endObject();
  EXPECT_EQ(writer.document(), R"({"a":[18446744073709551615,-5,0.5,50.344998836517334,true,null],"b":{}})");
}

TEST(ReportJson, CodePageDecoding) {
  const std::tuple<uint32_t, std::string, std::string> cases[] = {
      {1250, "\xa3\xf3" "d\x9f", "\xc5\x81\xc3\xb3" "d\xc5\xba"},  // Łódź
      {1252, "caf\xe9", "caf\xc3\xa9"},
      {1252, "a\x81z", "a\\x81z"},  // 0x81 is no letter of 1252
      {0, "a\xe9z", "a\\xE9z"},     // no code page: only ASCII decodes
  };
  for (const auto& [codePage, bytes, expected] : cases) EXPECT_EQ(vuk::decodedText(codePage, bytes), expected);
}

}  // namespace
