// install.bat and uninstall.bat: their exact lines, the registration
// variants, the TYP and TRF files they name, and names that try to smuggle
// commands into them.
#include <gtest/gtest.h>

#include <regex>

#include "mapsource/install_batches.h"
#include "mapsource_inputs.h"

namespace {

using vuktest::Bytes;
using vuktest::ImageBuilder;
using vuktest::PackageInputs;

// The defaults match installHead. The family number and the NT flag choose the registry branch:
// Families or FamiliesNT for a family, Products when the family number is 0.
vuk::MapsetSummary product(uint32_t fid, uint32_t pid, const std::string& name = "My Maps", bool nt = false) {
  vuk::MapsetSummary s;
  s.familyId = fid;
  s.productId = pid;
  s.packageName = name;
  s.hasNtMaps = nt;
  return s;
}

// Holds for product(1234, 1) with the default name and the file name "mapset"; other values need
// their own text. The 64-bit key is set first and kept by the jump on AMD64, while any other
// processor falls through to the line that replaces it. The image is looked for twice, since the
// compile step between the checks may have produced it.
const std::string installHead =
    "echo off\n"
    "echo -\n"
    "echo -\n"
    "echo -  This batch will install map for Mapsource\n"
    "echo -\n"
    "echo -  Map:  \"My Maps\"\n"
    "echo -  FID:  1234\n"
    "echo -  PID:  1\n"
    "echo -\n"
    "echo -  Press Enter to continue or Ctrl-C to abort.\n"
    "echo -\n"
    "pause\n"
    "\n"
    "if exist \"%~dp0mapset.img\" goto :INSTREG\n"
    "echo Compiling preview map.\n"
    "cgpsmapper \"mapset.mp\"\n"
    "if exist \"%~dp0mapset.img\" goto :INSTREG\n"
    "echo File missing: mapset.img, aborting install.\n"
    "pause\n"
    "exit 1\n"
    "\n"
    ":INSTREG\n"
    "echo Adding registry keys.\n"
    "\n"
    "set KEY=HKLM\\SOFTWARE\\Wow6432Node\\Garmin\\MapSource\n"
    "if %PROCESSOR_ARCHITECTURE% == AMD64 goto key_ok\n"
    "set KEY=HKLM\\SOFTWARE\\Garmin\\MapSource\n"
    ":key_ok\n"
    "\n";

TEST(InstallBatches, InstallAndUninstallOfAFamily) {
  // The ID is the family number as two bytes in hexadecimal, low byte first: 1234 is 0x04D2 and
  // becomes D204. With no style files given, the TYP line falls back to mapset.typ and is guarded
  // by "if exist", and the index lines share one guarded block.
  const std::string install =
      installHead +
      "reg ADD %KEY%\\Families\\FAMILY_1234 /v ID /t REG_BINARY /d D204 /f\n"
      "if exist mapset_mdr.img (\n"
      "\treg ADD %KEY%\\Families\\FAMILY_1234 /v IDX /t REG_SZ /d \"%~dp0mapset.mdx\" /f\n"
      "\treg ADD %KEY%\\Families\\FAMILY_1234 /v MDR /t REG_SZ /d \"%~dp0mapset_mdr.img\" /f\n"
      ")\n"
      "if exist mapset.typ reg ADD %KEY%\\Families\\FAMILY_1234 /v TYP /t REG_SZ /d \"%~dp0mapset.typ\" /f\n"
      "reg ADD %KEY%\\Families\\FAMILY_1234\\1 /v Loc /t REG_SZ /d \"%~dp0\\\" /f\n"
      "reg ADD %KEY%\\Families\\FAMILY_1234\\1 /v Bmap /t REG_SZ /d \"%~dp0mapset.img\" /f\n"
      "reg ADD %KEY%\\Families\\FAMILY_1234\\1 /v Tdb /t REG_SZ /d \"%~dp0mapset.tdb\" /f\n"
      "pause\n"
      "exit 0\n";
  EXPECT_EQ(vuk::buildInstallBatch(product(1234, 1), {}, "mapset"), install);
  // No -n gives the same name.
  EXPECT_EQ(vuk::buildInstallBatch(product(1234, 1), {}, ""), install);

  // Removing the family key also removes the product key below it, so a single DELETE undoes all
  // the ADD lines. The product number appears just in the text for the user.
  const std::string uninstall =
      "echo off\n"
      "echo -\n"
      "echo -\n"
      "echo -  This batch will uninstall map from Mapsource.\n"
      "echo -\n"
      "echo -  Map:  \"My Maps\"\n"
      "echo -  FID:  1234\n"
      "echo -  PID:  1\n"
      "echo -\n"
      "echo -  Press Enter to continue or Ctrl-C to abort.\n"
      "echo -\n"
      "pause\n"
      "\n"
      "set KEY=HKLM\\SOFTWARE\\Wow6432Node\\Garmin\\MapSource\n"
      "if %PROCESSOR_ARCHITECTURE% == AMD64 goto key_ok\n"
      "set KEY=HKLM\\SOFTWARE\\Garmin\\MapSource\n"
      ":key_ok\n"
      "\n"
      "reg DELETE %KEY%\\Families\\FAMILY_1234 /f\n"
      "pause\n"
      "exit 0\n";
  EXPECT_EQ(vuk::buildUninstallBatch(product(1234, 1)), uninstall);
}

// The lines behind the key selection.
std::string registration(const std::string& batch) {
  // The colon and the empty line make this match the label and not the "goto key_ok" above it. If
  // the mark were missing, npos + 9 would wrap to 8 and the text from there on would fail the
  // comparison.
  const std::string mark = ":key_ok\n\n";
  return batch.substr(batch.find(mark) + mark.size());
}

TEST(InstallBatches, RegistrationVariants) {
  struct Case {
    const char* what;
    vuk::MapsetSummary summary;
    vuk::PackageStyleFiles styles;
    std::string install;
    std::string uninstall;
  };
  // A TRF changes the shape of the index lines: IDX is then written without a condition and MDR
  // has a one-line guard, in place of the common block. A TYP that was found is registered without
  // "if exist". 256 is 0x0100 and so becomes 0001, which a swapped byte order would turn into
  // 0100. With family number 0 there is neither an ID nor a TYP line, even though a TYP is given.
  const Case cases[] = {
      {"TRF and TYP files",
       product(1234, 3),
       {"STYLE.TYP", "TRAFFIC.TRF"},
       "reg ADD %KEY%\\Families\\FAMILY_1234 /v ID /t REG_BINARY /d D204 /f\n"
       "reg ADD %KEY%\\Families\\FAMILY_1234 /v IDX /t REG_SZ /d \"%~dp0set.mdx\" /f\n"
       "reg ADD %KEY%\\Families\\FAMILY_1234 /v TRF /t REG_SZ /d \"%~dp0TRAFFIC.TRF\" /f\n"
       "if exist set_mdr.img reg ADD %KEY%\\Families\\FAMILY_1234 /v MDR /t REG_SZ /d \"%~dp0set_mdr.img\" /f\n"
       "reg ADD %KEY%\\Families\\FAMILY_1234 /v TYP /t REG_SZ /d \"%~dp0STYLE.TYP\" /f\n"
       "reg ADD %KEY%\\Families\\FAMILY_1234\\3 /v Loc /t REG_SZ /d \"%~dp0\\\" /f\n"
       "reg ADD %KEY%\\Families\\FAMILY_1234\\3 /v Bmap /t REG_SZ /d \"%~dp0set.img\" /f\n"
       "reg ADD %KEY%\\Families\\FAMILY_1234\\3 /v Tdb /t REG_SZ /d \"%~dp0set.tdb\" /f\n"
       "pause\nexit 0\n",
       "reg DELETE %KEY%\\Families\\FAMILY_1234 /f\npause\nexit 0\n"},
      {"NT maps, FID 256",
       product(256, 1, "NT", true),
       {},
       "reg ADD %KEY%\\FamiliesNT\\FAMILY_256 /v ID /t REG_BINARY /d 0001 /f\n"
       "if exist set_mdr.img (\n"
       "\treg ADD %KEY%\\FamiliesNT\\FAMILY_256 /v IDX /t REG_SZ /d \"%~dp0set.mdx\" /f\n"
       "\treg ADD %KEY%\\FamiliesNT\\FAMILY_256 /v MDR /t REG_SZ /d \"%~dp0set_mdr.img\" /f\n"
       ")\n"
       "if exist set.typ reg ADD %KEY%\\FamiliesNT\\FAMILY_256 /v TYP /t REG_SZ /d \"%~dp0set.typ\" /f\n"
       "reg ADD %KEY%\\FamiliesNT\\FAMILY_256\\1 /v Loc /t REG_SZ /d \"%~dp0\\\" /f\n"
       "reg ADD %KEY%\\FamiliesNT\\FAMILY_256\\1 /v Bmap /t REG_SZ /d \"%~dp0set.img\" /f\n"
       "reg ADD %KEY%\\FamiliesNT\\FAMILY_256\\1 /v Tdb /t REG_SZ /d \"%~dp0set.tdb\" /f\n"
       "pause\nexit 0\n",
       "reg DELETE %KEY%\\FamiliesNT\\FAMILY_256 /f\npause\nexit 0\n"},
      {"products only: FID 0, PID 7",
       product(0, 7),
       {"STYLE.TYP", ""},
       "reg ADD %KEY%\\Products\\7 /v Loc /t REG_SZ /d \"%~dp0\\\" /f\n"
       "reg ADD %KEY%\\Products\\7 /v Bmap /t REG_SZ /d \"%~dp0set.img\" /f\n"
       "reg ADD %KEY%\\Products\\7 /v Tdb /t REG_SZ /d \"%~dp0set.tdb\" /f\n"
       "pause\nexit 0\n",
       "reg DELETE %KEY%\\Products\\7 /f\npause\nexit 0\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(registration(vuk::buildInstallBatch(c.summary, c.styles, "set")), c.install) << c.what;
    EXPECT_EQ(registration(vuk::buildUninstallBatch(c.summary)), c.uninstall) << c.what;
  }
}

// A TRF subfile with just its header.
Bytes trfBytes() {
  Bytes b(100, 0);
  vuktest::putU16(b, 0, 80);
  vuktest::putText(b, 2, "GARMIN TRF");
  return b;
}

// A TYP subfile of a family.
Bytes typOfFamily(uint16_t familyId) {
  Bytes b = vuktest::typBytes(1252);
  // Overwrites the family number in the two bytes at 0x2f, the value by which findStyleFiles() is
  // expected to accept or pass over a TYP.
  vuktest::putU16(b, 0x2f, familyId);
  return b;
}

TEST(InstallBatches, StyleFilesFoundInTheInputs) {
  struct Case {
    const char* what;
    std::vector<Bytes> containers;
    bool standaloneTyp;  // fixstyle.typ (FID 4321) after the containers
    uint32_t familyId;
    std::string typ, trf;
  };
  const Bytes typ4321 = ImageBuilder().add("STYLE", "TYP", typOfFamily(4321)).build().bytes;
  const Bytes typ99 = ImageBuilder().add("OTHER", "TYP", typOfFamily(99)).build().bytes;
  // TRAFFIC stands first in the directory but last by name, so the expected TRAFFIC.TRF shows that
  // the directory order decides.
  const Bytes trf = ImageBuilder().add("TRAFFIC", "TRF", trfBytes()).add("SECOND", "TRF", trfBytes()).build().bytes;
  // A TYP must carry the family number asked for, while the TRF is taken without such a match.
  // Files from a container are named after their map and type, as STYLE.TYP, and a stand-alone
  // file keeps its own name, as fixstyle.typ.
  const Case cases[] = {
      {"nothing", {}, false, 4321, "", ""},
      {"a TYP map of the family and the first TRF map", {typ4321, trf}, false, 4321, "STYLE.TYP", "TRAFFIC.TRF"},
      {"a TYP map of another family is passed over", {typ99, typ4321}, false, 4321, "STYLE.TYP", ""},
      {"a stand-alone TYP of the family", {typ99}, true, 4321, "fixstyle.typ", ""},
      {"a stand-alone TYP of another family is not taken", {}, true, 4322, "", ""},
      {"the first TYP found wins", {typ4321}, true, 4321, "STYLE.TYP", ""},
  };
  for (const Case& c : cases) {
    PackageInputs inputs;
    for (const Bytes& container : c.containers) inputs.add(container);
    // Added behind the containers, so in the last case both TYP files fit the family and the one
    // from the container comes first.
    if (c.standaloneTyp) inputs.add(vuktest::dataPath("fixstyle.typ"));
    const vuk::PackageStyleFiles found = vuk::findStyleFiles(inputs.inputs(), product(c.familyId, 1));
    EXPECT_EQ(found.typ, c.typ) << c.what;
    EXPECT_EQ(found.trf, c.trf) << c.what;
  }

  // A data map that was not written (no file name) is not registered.
  PackageInputs unwritten;
  unwritten.add(typ4321);
  // The same container gives STYLE.TYP in the table above, so the empty stem is the sole reason
  // for the empty result.
  unwritten.map(0, "STYLE").outputStem.clear();
  EXPECT_EQ(vuk::findStyleFiles(unwritten.inputs(), product(4321, 1)).typ, "");
}

// Every line of a batch made with hostile names does no more than the same
// line made with ordinary ones.
TEST(InstallBatches, HostileNamesCannotAddOrChangeCommands) {
  const std::string evilName = "Evil\" & del /q C:\\*.* & echo \"^|<>%PATH%\r\nnet user x /add";
  // Besides the characters special to the command line this has a blank, comma, semicolon and
  // equals sign. They separate words, and the file name also stands unquoted, behind "if exist".
  const std::string evilFiles = "a&b|c<d>e^f%g h,i;j=k\"\nformat c:";
  const vuk::PackageStyleFiles evilStyles{"t\"&calc&\"%x%.typ", "r|x>y<z^\r\n.trf"};

  // The two numbers lead to the family lines and the product lines, which are built differently.
  for (uint32_t fid : {1234u, 0u}) {
    const std::string install = vuk::buildInstallBatch(product(fid, 1, evilName), evilStyles, evilFiles);
    const std::string uninstall = vuk::buildUninstallBatch(product(fid, 1, evilName));
    const std::string plainInstall = vuk::buildInstallBatch(product(fid, 1, "Name"), {"t.typ", "r.trf"}, "files");
    const std::string plainUninstall = vuk::buildUninstallBatch(product(fid, 1, "Name"));
    // A line break taken over from a name would start a new command, so both batches must have the
    // same number of lines.
    EXPECT_EQ(std::count(install.begin(), install.end(), '\n'), std::count(plainInstall.begin(), plainInstall.end(), '\n'));
    EXPECT_EQ(std::count(uninstall.begin(), uninstall.end(), '\n'),
              std::count(plainUninstall.begin(), plainUninstall.end(), '\n'));
    for (const std::string& batch : {install, uninstall}) {
      // The fixed text of the batches uses none of these characters, so the whole batch can be
      // searched and any hit must come from a name. This also means that lines end with a bare
      // line feed.
      EXPECT_EQ(batch.find_first_of("&|<>^\r"), std::string::npos) << batch;
      // Percent signs only in the variables the batch uses itself.
      const std::string rest =
          std::regex_replace(batch, std::regex("%KEY%|%~dp0|%PROCESSOR_ARCHITECTURE%"), std::string());
      EXPECT_EQ(rest.find('%'), std::string::npos) << batch;
      size_t at = 0;
      // Cuts the batch at each line feed. Nothing is left over at the end, because the batches
      // close with "exit 0" and a line feed.
      for (size_t end; (end = batch.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = batch.substr(at, end - at);
        // An odd number would leave a quoted part open to the end of the line and change how the
        // rest of it is read.
        EXPECT_EQ(std::count(line.begin(), line.end(), '"') % 2, 0) << line;
      }
    }
  }

  const std::string install = vuk::buildInstallBatch(product(1234, 1, evilName), evilStyles, evilFiles);
  // Each replaced character becomes one underscore, with no merging: the quote and the line feed
  // before "format" give two. The blanks are replaced too, but the colon stays.
  const std::string n = "a_b_c_d_e_f_g_h_i_j_k__format_c:";
  // In the displayed name blanks, colon, backslash and asterisk survive, unlike the blanks in file
  // names. The six characters before PATH become six underscores, and the percent sign, carriage
  // return and line feed behind it become three.
  EXPECT_NE(install.find("echo -  Map:  \"Evil_ _ del /q C:\\*.* _ echo ______PATH___net user x /add\"\n"),
            std::string::npos)
      << install;
  EXPECT_NE(install.find("cgpsmapper \"" + n + ".mp\"\n"), std::string::npos) << install;
  EXPECT_NE(install.find("if exist " + n + "_mdr.img reg ADD"), std::string::npos) << install;
  EXPECT_NE(install.find("/v TRF /t REG_SZ /d \"%~dp0r_x_y_z___.trf\" /f\n"), std::string::npos) << install;
  EXPECT_NE(install.find("/v TYP /t REG_SZ /d \"%~dp0t__calc___x_.typ\" /f\n"), std::string::npos) << install;
}

TEST(InstallBatches, OrdinaryNamesAreUntouched) {
  // The last name holds a byte above 0x7f, which is negative where char is signed and must not be
  // mistaken for a control character.
  for (const std::string name : {"mapset", "Europe-2024_v1.2", "Karte(alt)", "\xc9tang"})
    EXPECT_EQ(vuk::packageFilesName(name), name);
  // Backslash, colon, apostrophe, brackets and blanks have to pass, or paths and ordinary titles
  // would be altered.
  for (const std::string text : {"My Maps 2024", "Topo (Deutschland) v3.1", "O'Neil's map", "C:\\Maps\\x.typ"})
    EXPECT_EQ(vuk::batchText(text), text);
  // An empty name falls back to "mapset", which is what makes the two install batches in the first
  // test equal.
  EXPECT_EQ(vuk::packageFilesName(""), "mapset");
  EXPECT_EQ(vuk::packageFilesName("my map"), "my_map");
}

}  // namespace
