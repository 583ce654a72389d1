// File access helpers: output creation, in-place patches, paths, number
// formats and the coordinate edge helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <set>

#include "io/byte_patches.h"
#include "io/coordinates.h"
#include "io/file_handle.h"
#include "io/format.h"
#include "io/output_file.h"
#include "io/output_guard.h"
#include "test_support.h"

namespace {

// Checks output files, in-place byte patches, collected messages, number formats and coordinate
// edges against results worked out beforehand. Most results are compared as text through
// messageOf, where an empty string means success and a failure must give its exact message. Output
// tests go through create or createIn, writeAt and then commit, and look at the folder between
// these steps to see when the target changes. Patch tests build a file with patchTarget, open it
// for update, apply the patches, close it and read it back from disk. Files are made in a TempDir
// local to the test or case, so no file contents pass from one test to the next.
TEST(OutputFile, JoinsTheOutputDirectory) {
  EXPECT_EQ(vuk::joinOutputPath("out", "a.img"), "out/a.img");
  EXPECT_EQ(vuk::joinOutputPath("out/", "a.img"), "out/a.img");
  EXPECT_EQ(vuk::joinOutputPath("", "a.img"), "a.img");
}

// Names in a folder, sorted.
std::vector<std::string> entriesOf(const std::string& folder) {
  // Directory iteration has no specified order, so the names are sorted to let tests compare them
  // with a fixed list.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string textOf(const std::string& path) {
  const auto bytes = vuktest::readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// What writing text at the start of file prints: "" when it is written.
std::string writeText(vuk::OutputFile& file, const std::string& text) {
  return vuktest::messageOf(file.writeAt(text.data(), 0, text.size()));
}

// The refused attempt must leave the four bytes of "keep" untouched. The accepted one starts from
// an empty file: three bytes written at offset 5 give eight bytes in all, and the five skipped
// ones read as 0 instead of showing the old text.
TEST(OutputFile, ExistingFileIsRefusedOnlyWithoutOverwrite) {
  vuktest::TempDir dir;
  std::string path = dir.file("a.img");
  vuktest::writeText(path, "keep");
  vuk::OutputFile file(nullptr);
  // The folder is passed with a trailing slash here and without one below; both must lead to the
  // same path, and the message must not show a doubled slash.
  EXPECT_EQ(vuktest::messageOf(file.createIn(dir.path() + "/", "a.img", false)),
            "Output file already exist, file " + path + ".\n");
  EXPECT_EQ(textOf(path), "keep");
  ASSERT_EQ(vuktest::messageOf(file.createIn(dir.path(), "a.img", true)), "");
  uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(vuktest::messageOf(file.writeAt(data, 5, 3)), "");
  EXPECT_EQ(vuktest::messageOf(file.commit()), "");
  EXPECT_EQ(vuktest::readFile(path), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2, 3}));
}

// Goes through the three ways a written file can end: dropped by leaving the scope, dropped by
// discard(), and committed. The target must read "old file" up to the commit, so a run that stops
// early does not cost the user the previous output.
TEST(OutputFile, TargetIsReplacedOnlyOnCommit) {
  vuktest::TempDir dir;
  const std::string path = dir.file("out.img");
  vuktest::writeText(path, "old file");
  // Windows has no permission bits to keep.
  const bool permissionBits = !vuktest::onWindows;
  // 0640 is set explicitly so that the check at the end does not depend on the default permissions
  // new files get.
  if (permissionBits) std::filesystem::permissions(path, std::filesystem::perms(0640));
  {
    // Written but dropped: the old file stays, no temporary file is left.
    vuk::OutputFile file(nullptr);
    ASSERT_EQ(vuktest::messageOf(file.create(path, true)), "");
    EXPECT_EQ(writeText(file, "new"), "");
    EXPECT_EQ(entriesOf(dir.path()).size(), 2u);  // the target and the file being written
  }
  EXPECT_EQ(textOf(path), "old file");
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.img"});
  {
    vuk::OutputFile file(nullptr);
    ASSERT_EQ(vuktest::messageOf(file.create(path, true)), "");
    EXPECT_EQ(writeText(file, "new"), "");
    // The target is read while the object still exists, so this covers discard() itself and not
    // the clean-up at the end of the scope.
    file.discard();
    EXPECT_EQ(textOf(path), "old file");
  }
  vuk::OutputFile file(nullptr);
  ASSERT_EQ(vuktest::messageOf(file.create(path, true)), "");
  EXPECT_EQ(writeText(file, "new"), "");
  EXPECT_EQ(textOf(path), "old file");
  EXPECT_EQ(vuktest::messageOf(file.commit()), "");
  EXPECT_EQ(textOf(path), "new");
  // The temporary file must be gone after the commit too, leaving the target as the sole entry.
  EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"out.img"});
  // The new file keeps the permissions of the one it replaced.
  if (permissionBits) {
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, std::filesystem::perms(0640));
  }
}

// Replacing the path itself would turn the link into a plain file and leave the real one stale.
// The data must therefore land in the file at the end of the chain, while the link stays a link.
TEST(OutputFile, SymbolicLinkTargetReplacesTheFileItPointsTo) {
  VUK_SKIP_ON_WINDOWS("symbolic links need a privilege on Windows");
  vuktest::TempDir dir;
  std::filesystem::create_directory(dir.file("maps"));
  vuktest::writeText(dir.file("maps/real.img"), "old");
  // A relative link in another folder, a link to that link, and a link to a
  // file that is not there yet.
  std::filesystem::create_symlink("maps/real.img", dir.file("link.img"));
  std::filesystem::create_symlink(dir.file("link.img"), dir.file("second.img"));
  // The link text is relative to the folder of the link, so the new file has to appear as
  // maps/new.img and not in the working directory.
  std::filesystem::create_symlink("new.img", dir.file("maps/dangling.img"));
  struct Case {
    std::string link;
    std::string file;  // where the data lands
  } cases[] = {
      {"link.img", "maps/real.img"}, {"second.img", "maps/real.img"}, {"maps/dangling.img", "maps/new.img"}};
  for (const auto& c : cases) {
    vuk::OutputFile file(nullptr);
    ASSERT_EQ(vuktest::messageOf(file.create(dir.file(c.link), true)), "") << c.link;
    // The text includes the link's name because the first two cases end in the same real.img; with
    // equal text, the second would pass on what the first had left there.
    EXPECT_EQ(writeText(file, "data of " + c.link), "");
    EXPECT_EQ(vuktest::messageOf(file.commit()), "");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.link))) << c.link;
    EXPECT_EQ(textOf(dir.file(c.file)), "data of " + c.link);
  }
  EXPECT_EQ(entriesOf(dir.file("maps")), (std::vector<std::string>{"dangling.img", "new.img", "real.img"}));
}

// A device cannot be swapped for a finished temporary file without losing the device node, so the
// path must still be a character device after the commit.
TEST(OutputFile, DeviceTargetIsWrittenDirectly) {
  VUK_SKIP_ON_WINDOWS("no /dev on Windows");
  {
    vuk::OutputFile file(nullptr);
    ASSERT_EQ(vuktest::messageOf(file.create("/dev/null", true)), "");
    EXPECT_EQ(writeText(file, "nothing"), "");
    EXPECT_EQ(vuktest::messageOf(file.commit()), "");
  }
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  if (std::filesystem::exists("/dev/full")) {
    // A write that fails names the device.
    vuk::OutputFile file(nullptr);
    ASSERT_EQ(vuktest::messageOf(file.create("/dev/full", true)), "");
    // /dev/full answers writes with "no space left", which gives a dependable write failure. It
    // has to show up from writeAt already, as no commit follows.
    EXPECT_EQ(writeText(file, "too much"), "Write error, file /dev/full.\n");
  }
}

TEST(OutputFile, MessagesNameTheTarget) {
  vuktest::TempDir dir;
  vuk::OutputFile file(nullptr);
  EXPECT_EQ(vuktest::messageOf(file.create(dir.file("no/such/dir"), true)),
            "Create output file error, file " + dir.file("no/such/dir") + ".\n");
  // The same object is used again after the failed create, so a failure must leave it fit for
  // another attempt.
  ASSERT_EQ(vuktest::messageOf(file.create(dir.file("out.img"), true)), "");
  uint8_t byte = 0;
  // The offset is 2^64 - 5, more than a signed 64-bit file position can hold, so the seek fails
  // before any byte is written. The message must name out.img, not the temporary file behind it.
  EXPECT_EQ(vuktest::messageOf(file.writeAt(&byte, ~0ull - 4, 1)), "Seek error, file " + dir.file("out.img") + ".\n");
}

// Two names in one folder name one entry when they are equal, or equal but
// for case in a folder that folds case, which shows in a spelling that
// leads to an entry without being listed.
TEST(OutputGuard, NamesCompareAsTheFolderComparesThem) {
  struct Case {
    const char* a;
    const char* b;
    std::set<std::string> listed;
    bool same;
  };
  const std::set<std::string> folding = {"map.img", "Karte-\xc3\x96sterreich.img",
                                         "\xd0\x9a\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0.img"};
  const Case cases[] = {
      {"map.img", "map.img", {"map.img"}, true},
      {"MAP.IMG", "map.img", folding, true},
      {"map.img", "Map.Img", folding, true},
      // Latin-1 and Cyrillic letters in either case.
      {"KARTE-\xc3\x96STERREICH.IMG", "Karte-\xc3\x96sterreich.img", folding, true},
      {"karte-\xc3\xb6sterreich.img", "Karte-\xc3\x96sterreich.img", folding, true},
      {"\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0.img", "\xd0\x9a\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0.img", folding, true},
      // Both spellings listed: a folder that tells case apart.
      {"MAP.IMG", "map.img", {"map.img", "MAP.IMG"}, false},
      // Names that differ in more than case.
      {"map.img", "map1.img", folding, false},
      {"map.img", "map.im", folding, false},
      {"karte-osterreich.img", "Karte-\xc3\x96sterreich.img", folding, false},
  };
  for (const Case& c : cases) {
    const auto listed = [&](const std::string& name) { return c.listed.count(name) != 0; };
    EXPECT_EQ(vuk::sameNameInFolder(c.a, c.b, listed), c.same) << c.a << " " << c.b;
    EXPECT_EQ(vuk::sameNameInFolder(c.b, c.a, listed), c.same) << c.b << " " << c.a;
  }
}

// A file of size bytes (byte i = i * 37 + 11) whose checksum byte at 0x0f
// makes the stored bytes add up to 0, scrambled with key.
std::vector<uint8_t> patchTarget(size_t size, uint8_t key) {
  std::vector<uint8_t> stored(size);
  for (size_t i = 0; i < size; ++i) stored[i] = static_cast<uint8_t>((i * 37 + 11) ^ key);
  // Files of 15 bytes or fewer have no offset 0x0f and stay without a checksum byte.
  if (size > 0x0f) {
    // The byte is cleared first so that the sum covers only the others. If their sum ends in 0x34,
    // the byte becomes 0xcc, and 0x34 + 0xcc = 0x100, which is 0 in the low byte. The sum is taken
    // over the scrambled bytes, as they lie on disk.
    stored[0x0f] = 0;
    stored[0x0f] = static_cast<uint8_t>(0u - std::accumulate(stored.begin(), stored.end(), 0u));
  }
  return stored;
}

// XOR is its own inverse, so this both removes and applies the key; key 0 changes nothing. The
// vector is taken by value, leaving the caller's bytes as they were.
std::vector<uint8_t> plain(std::vector<uint8_t> bytes, uint8_t key) {
  for (auto& b : bytes) b ^= key;
  return bytes;
}

TEST(Messages, CollectedLinesAndWarningsArePrintedWhenAbsorbed) {
  // A step done ahead collects its lines; they come out, with their
  // warnings counted, when it is the step's turn.
  vuk::Messages messages;
  vuk::Messages ahead;
  messages.line("step 1");
  ahead.line("step 2 begins");
  ahead.warning("== Warning: step 2.\n");
  messages.line("step 1 ends");
  // The absorbed lines come after "step 1 ends" although they were collected earlier: the moment
  // of absorbing sets the order. The source must end up empty with no warnings, or absorbing it
  // again would print and count them twice.
  messages.absorb(ahead);
  messages.line("summary");
  EXPECT_EQ(messages.text(), "step 1\nstep 1 ends\nstep 2 begins\n== Warning: step 2.\nsummary\n");
  EXPECT_EQ(messages.warningCount(), 1u);
  EXPECT_EQ(ahead.text(), "");
  EXPECT_EQ(ahead.warningCount(), 0u);
}

TEST(BytePatches, WritesOnlyChangedBytesAndKeepsTheByteSum) {
  struct Case {
    const char* what;
    uint8_t key;
    std::vector<vuk::BytePatch> patches;
    uint64_t changed;  // bytes that differ from the file
  };
  // Unscrambled, the files for all keys hold the same bytes except at 0x0f, so patches built from
  // this one copy fit each case.
  const auto original = plain(patchTarget(64, 0), 0);
  auto same = [&](size_t at, size_t length) {
    return std::vector<uint8_t>(original.begin() + static_cast<std::ptrdiff_t>(at),
                                original.begin() + static_cast<std::ptrdiff_t>(at + length));
  };
  // Offsets count from the start of the patch. Adding 0x55 modulo 256 changes a byte whatever its
  // value, so the number of offsets is the number of changed bytes, apart from one that falls on
  // 0x0f.
  auto changedAt = [&](size_t at, size_t length, std::initializer_list<size_t> offsets) {
    auto bytes = same(at, length);
    for (size_t o : offsets) bytes[o] = static_cast<uint8_t>(bytes[o] + 0x55);
    return bytes;
  };
  // The two patches are listed with the higher position first, so order must not matter. The patch
  // at 0x0c changes 0x0d, 0x0f and 0x11, but counts 2 because 0x0f is ignored. Position 64 is just
  // behind the last byte and is accepted since that patch is empty.
  const Case cases[] = {
      {"nothing changes", 0, {{20, same(20, 8)}}, 0},
      {"two runs in one patch", 0, {{20, changedAt(20, 8, {0, 1, 5})}}, 3},
      {"two patches", 0x5a, {{40, changedAt(40, 4, {3})}, {2, changedAt(2, 3, {0, 2})}}, 3},
      {"last byte, scrambled", 0xa5, {{63, changedAt(63, 1, {0})}}, 1},
      // The checksum byte belongs to the applier: what a patch holds there
      // is not taken.
      {"over the checksum byte", 0x5a, {{0x0c, changedAt(0x0c, 8, {1, 3, 5})}}, 2},
      {"empty patch at the end", 0, {{64, {}}}, 0},
  };
  for (const auto& c : cases) {
    vuktest::TempDir dir;
    const std::string path = dir.file("a.img");
    const auto before = patchTarget(64, c.key);
    vuktest::writeFile(path, before);
    vuk::FileHandle file;
    ASSERT_EQ(vuktest::messageOf(file.openForUpdate(path)), "");
    vuk::PatchOutcome outcome;
    ASSERT_EQ(vuktest::messageOf(vuk::applyBytePatches(file, c.key, c.patches, vuk::ChecksumRule::keep, &outcome)), "")
        << c.what;
    file.close();
    const auto after = vuktest::readFile(path);
    EXPECT_EQ(std::accumulate(after.begin(), after.end(), 0u) % 256, 0u) << c.what;
    // Every patched byte is in place, the checksum byte aside; nothing else moved.
    auto expected = plain(before, c.key);
    for (const auto& patch : c.patches)
      for (size_t i = 0; i < patch.bytes.size(); ++i)
        if (patch.position + i != 0x0f) expected[patch.position + i] = patch.bytes[i];
    auto got = plain(after, c.key);
    // The checksum byte is taken out of this comparison; the byte sum above has already shown that
    // it is right.
    expected[0x0f] = got[0x0f];
    EXPECT_EQ(got, expected) << c.what;
    // The outcome reports the checksum unscrambled, as it reads after the key is removed.
    EXPECT_EQ(outcome.checksum, got[0x0f]) << c.what;
    // Rewriting an equal byte must not be counted, and the checksum byte adds one only if its
    // value moved. With key 0, three bytes raised by 0x55 add 0xff to the sum, so the checksum
    // goes up by 1 and four bytes are written.
    EXPECT_EQ(outcome.bytesWritten, c.changed + (after[0x0f] != before[0x0f] ? 1 : 0)) << c.what;
    if (c.changed != 0) {
      EXPECT_NE(after[0x0f], before[0x0f]) << c.what;
    }
  }
}

// The file has 10 bytes and so no offset 0x0f. With the keep rule such a file is refused, as the
// next test shows; with none, its first and last bytes can be patched and nothing else changes.
TEST(BytePatches, WithoutChecksumRuleTheChecksumByteIsLeftAlone) {
  vuktest::TempDir dir;
  const std::string path = dir.file("a.typ");
  const auto before = patchTarget(10, 0);
  vuktest::writeFile(path, before);
  vuk::FileHandle file;
  ASSERT_EQ(vuktest::messageOf(file.openForUpdate(path)), "");
  const std::vector<vuk::BytePatch> patches = {{0, {0xff}}, {9, {0x00}}};
  ASSERT_EQ(vuktest::messageOf(vuk::applyBytePatches(file, 0, patches, vuk::ChecksumRule::none)), "");
  file.close();
  auto expected = before;
  expected[0] = 0xff;
  expected[9] = 0;
  EXPECT_EQ(vuktest::readFile(path), expected);
}

// All patches must be checked before the first write: several cases start with a valid patch, and
// the file must still be unchanged afterwards.
TEST(BytePatches, RefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    size_t fileSize;
    // Three bytes at 62 need offset 64, one past the end. Position 2^64 - 2 plus two bytes wraps
    // round to 0, so a plain comparison of that sum with the file size would let it through. The
    // patches at 30 and 32 share byte 32, though another patch stands between them in the list.
    std::vector<vuk::BytePatch> patches;
  } cases[] = {
      {"beyond the end", 64, {{10, {1}}, {62, {1, 2, 3}}}},
      {"far beyond the end", 64, {{~0ull - 1, {1, 2}}}},
      {"overlapping", 64, {{30, {1, 2, 3}}, {10, {1}}, {32, {9, 9}}}},
      {"no checksum byte", 10, {{0, {1}}}},
  };
  for (const auto& c : cases) {
    vuktest::TempDir dir;
    const std::string path = dir.file("a.img");
    const auto before = patchTarget(c.fileSize, 0);
    vuktest::writeFile(path, before);
    vuk::FileHandle file;
    ASSERT_EQ(vuktest::messageOf(file.openForUpdate(path)), "");
    EXPECT_EQ(vuktest::messageOf(vuk::applyBytePatches(file, 0, c.patches, vuk::ChecksumRule::keep)),
              "Write structure error, file " + path + ".\n")
        << c.what;
    file.close();
    EXPECT_EQ(vuktest::readFile(path), before) << c.what;
  }
}

TEST(BytePatches, FileThatCannotGrowIsCutBackUnchanged) {
  VUK_SKIP_ON_WINDOWS("no file-size limit for a process on Windows");
  vuktest::TempDir dir;
  const std::string path = dir.file("a.img");
  const auto before = patchTarget(64, 0);
  // A change inside the file and one that runs on behind its end.
  const std::vector<vuk::BytePatch> patches = {{5, {1, 2}}, {60, {9, 9, 9, 9, 9, 9, 9, 9}}};
  vuktest::writeFile(path, before);
  // In a child that may not make any file longer than 64 bytes.
  EXPECT_TRUE(vuktest::inChildWithFileLimit(64, [&] {
    vuk::FileHandle file;
    // Opening and patching are folded into one result for the child. The last argument, 68, is the
    // size the file may reach: eight bytes from 60 end at 67.
    return !file.openForUpdate(path).failed() &&
           vuktest::messageOf(vuk::applyBytePatches(file, 0, patches, vuk::ChecksumRule::keep, 68)) ==
               "Write error, file " + path + ".\n";
  }));
  // The change at 5 lies inside the old size and could have been written, yet it must not remain
  // when the growth fails.
  EXPECT_EQ(vuktest::readFile(path), before);

  // Without the limit the file grows, and its bytes still add up as before.
  vuk::FileHandle file;
  ASSERT_EQ(vuktest::messageOf(file.openForUpdate(path)), "");
  ASSERT_EQ(vuktest::messageOf(vuk::applyBytePatches(file, 0, patches, vuk::ChecksumRule::keep, 68)), "");
  file.close();
  const auto after = vuktest::readFile(path);
  // Stops the test on a wrong size, since after[67] below would otherwise read outside the vector.
  ASSERT_EQ(after.size(), 68u);
  EXPECT_EQ(after[5], 1);
  EXPECT_EQ(after[67], 9);
  const auto sum = [](const std::vector<uint8_t>& bytes) { return std::accumulate(bytes.begin(), bytes.end(), 0u) % 256; };
  // The four added bytes count as well, so the checksum byte has to make up for them and for the
  // changed ones together.
  EXPECT_EQ(sum(after), sum(before));
}

// Hex is padded with spaces to nine characters, but a longer value such as the 11-digit one is
// printed whole. 5000000000 does not fit in 32 bits and would show a narrowing on the way.
TEST(Format, NumbersAndBaseNames) {
  EXPECT_EQ(vuk::formatHex9(0x1234abcd), " 1234abcd");
  EXPECT_EQ(vuk::formatHex9(0x1f), "       1f");
  EXPECT_EQ(vuk::formatHex9(0x123456789abull), "123456789ab");
  EXPECT_EQ(vuk::formatDecimal(5000000000ull), "5000000000");
  EXPECT_EQ(vuk::baseName("dir/sub/a.img"), "a.img");
  EXPECT_EQ(vuk::baseName("a.img"), "a.img");
  EXPECT_EQ(vuk::baseName(""), "");
}

TEST(Coordinates, EdgesMoveOutByHalfAUnitAndStayInside) {
  // About 0.0000107 degrees, the small margin by which the limits below differ from a whole unit
  // inside the border.
  const double e = 180.0 / 16777216.0;
  struct Case {
    void (*helper)(double&, unsigned);
    double in;
    unsigned bits;
    double out;
  };
  // A unit is 360 / 2^bits degrees: 1.40625 at 8 bits, so the west edge of 10 is 10 - 0.703125 =
  // 9.296875. From 179.9 the west edge would be about 179.197, past the limit of about 178.594,
  // and the result is the western limit, not the nearer eastern one. The margin is added for
  // westEdge but subtracted in the other limits.
  const Case cases[] = {
      {vuk::westEdge, 10.0, 8, 10.0 - 360.0 / 256 / 2},
      {vuk::eastEdge, 10.0, 8, 10.0 + 360.0 / 256 / 2},
      {vuk::westEdge, -179.9, 8, -(180 - 360.0 / 256 + e)},
      {vuk::westEdge, 179.9, 8, -(180 - 360.0 / 256 + e)},  // outside on either side: far west
      {vuk::eastEdge, -179.9, 8, 180 - 360.0 / 256 - e},
      {vuk::clampLongitude, 200.0, 8, 180 - 360.0 / 256 - e},
      {vuk::clampLongitude, -200.0, 8, -(180 - 360.0 / 256 - e)},
      {vuk::southEdge, -89.9, 10, -(90 - 360.0 / 1024 - e)},
      {vuk::northEdge, 89.9, 10, 90 - 360.0 / 1024 - e},
      {vuk::northEdge, 0.0, 10, 360.0 / 1024 / 2},
      {vuk::clampLatitude, 45.0, 10, 45.0},
  };
  for (const Case& c : cases) {
    double x = c.in;
    c.helper(x, c.bits);
    // The comparison allows only a few units in the last place, far less than the margin e, so a
    // wrong sign on e would still fail.
    EXPECT_DOUBLE_EQ(x, c.out) << c.in << " at " << c.bits;
  }
}

}  // namespace
