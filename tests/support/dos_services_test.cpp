// The DOS services over the platform: searches into FindRecord, attributes,
// drive space and stamps.
#include <pickfile/support/dos_services.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "temp_tree.h"

namespace pickfile {

namespace {

// Checks the DOS-style services against a temporary directory tree: unpacking of stamps, searches,
// attributes of named files and drive space. The search and attribute calls report through the
// shared DosResult, 0 for success, so each result has to be read before the next such call
// overwrites it. A search starts with SearchFirst and goes on with SearchNext on the same
// FindRecord, which carries both the entry found and the place reached. The drive space calls
// answer with -1 instead and leave DosResult alone.
TEST(UnpackStamp, FieldsAsDosPacksThem) {
  struct Case {
    std::uint32_t stamp;
    StampRec want;
  };
  // The high word is the date, 7 bits of years since 1980, 4 of month, 5 of day; the low word is
  // the time, 5 bits of hour, 6 of minute, 5 of two-second steps. In 0x1CCF6DAF the date 0x1CCF
  // gives 14, 6, 15, so 1994-06-15, and the time 0x6DAF gives 13, 45, 15, so 13:45:30.
  const Case cases[] = {
      {0x00000000, {1980, 0, 0, 0, 0, 0}},
      {0xFFFFFFFF, {2107, 15, 31, 31, 63, 62}},  // nothing is validated
      {0x1CCF6DAF, {1994, 6, 15, 13, 45, 30}},
      {0x279FBF7D, {1999, 12, 31, 23, 59, 58}},
      {0x00210000, {1980, 1, 1, 0, 0, 0}},
      {0x28210000, {2000, 1, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    StampRec t{};
    UnpackStamp(c.stamp, t);
    EXPECT_EQ(t.Year, c.want.Year) << std::hex << c.stamp;
    EXPECT_EQ(t.Month, c.want.Month) << std::hex << c.stamp;
    EXPECT_EQ(t.Day, c.want.Day) << std::hex << c.stamp;
    EXPECT_EQ(t.Hour, c.want.Hour) << std::hex << c.stamp;
    EXPECT_EQ(t.Min, c.want.Min) << std::hex << c.stamp;
    EXPECT_EQ(t.Sec, c.want.Sec) << std::hex << c.stamp;
  }
}

class DosServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // File times turn into DOS stamps in local time, so the zone is fixed to keep the expected
    // stamps the same on every machine. tzset makes the change take effect.
    setenv("TZ", "UTC", 1);
    tzset();
    // The result is shared by all tests in the process, so one left by an earlier test is cleared.
    DosServices().DosResult = 0;
  }
  // The override is process-wide too and would otherwise answer for later tests.
  void TearDown() override { FsSetDriveSpaceOverride(nullptr); }

  // The names a whole search delivers, as the list loader reads them.
  std::vector<std::string> Names(const std::string& spec, std::uint16_t attr_set = 0x3F) {
    std::vector<std::string> names;
    FindRecord f;
    SearchFirst(Text(spec), attr_set, f);
    while (DosServices().DosResult == 0) {
      names.push_back(f.Name.Str());
      SearchNext(f);
    }
    return names;
  }

  TempTree tree;
  CwdGuard cwd;  // goes first, so the tree is left before it is removed
};

TEST_F(DosServicesTest, SearchFillsTheRecord) {
  tree.File("ABCDEFGH.TXT", 3);
  tree.File("README", 9);
  tree.File("huge.img", std::int64_t{3} << 30);
  // In UTC these seconds are the moment that packs to 0x1CCF6DAF, the stamp checked below.
  tree.Stamp("README", 771687930);  // 1994-06-15 13:45:30
  FindRecord f;
  SearchFirst(Text(tree.Dos("*.*")), 0x3F, f);
  ASSERT_EQ(DosServices().DosResult, 0);
  // Counted names of 1, 2, 12, 6 characters, and the rest of each entry.
  struct Want {
    const char* name;
    std::size_t length;
    std::uint8_t attr;
    std::int64_t size;
  };
  // The order matters, as the loop takes one entry per step: the dot entries first, then the names
  // sorted without regard to case, so huge.img comes before README.
  const Want want[] = {
      {".", 1, kAttrDirectory, 0},
      {"..", 2, kAttrDirectory, 0},
      {"ABCDEFGH.TXT", 12, kAttrArchive, 3},
      {"huge.img", 8, kAttrArchive, std::int64_t{3} << 30},  // a 32-bit field would go negative
      {"README", 6, kAttrArchive, 9},
  };
  for (const Want& w : want) {
    ASSERT_EQ(DosServices().DosResult, 0) << w.name;
    EXPECT_EQ(f.Name, w.name);
    EXPECT_EQ(f.Name.Length(), w.length);
    EXPECT_EQ(f.Attr, w.attr) << w.name;
    EXPECT_EQ(f.Size, w.size) << w.name;
    // Only this file was given a fixed time, so only its stamp can be foretold.
    if (f.Name == "README") {
      EXPECT_EQ(f.Stamp, 0x1CCF6DAFu);
    }
    SearchNext(f);
  }
  EXPECT_EQ(DosServices().DosResult, kDosNoMoreFiles);
  // Past the end it stays at the end.
  SearchNext(f);
  EXPECT_EQ(DosServices().DosResult, kDosNoMoreFiles);
}

TEST_F(DosServicesTest, FailedSearchLeavesTheRecordAlone) {
  tree.File("README");
  FindRecord f;
  // Marks the record, so that a failed search which writes to it is noticed.
  f.Name = "KEEP";
  f.Attr = 0x55;
  SearchFirst(Text(tree.Dos("*.XYZ")), 0x3F, f);
  EXPECT_EQ(DosServices().DosResult, kDosNoMoreFiles);
  EXPECT_EQ(f.Name, "KEEP");
  EXPECT_EQ(f.Attr, 0x55);
  // A missing directory gives a different code from a directory where nothing matches.
  SearchFirst(Text(tree.Dos("NOSUCH\\*.*")), 0x3F, f);
  EXPECT_EQ(DosServices().DosResult, kDosPathNotFound);
  SearchFirst(Text("B:\\*.*"), 0x3F, f);
  EXPECT_EQ(DosServices().DosResult, kDosPathNotFound);
  SearchFirst(Text(""), 0x3F, f);
  EXPECT_NE(DosServices().DosResult, 0);
}

// Two records searched by turns keep their own places.
TEST_F(DosServicesTest, InterleavedSearchesKeepTheirPlaces) {
  for (const char* n : {"a1", "a2", "a3"})
    tree.File(std::string("a/") + n);
  for (const char* n : {"b1", "b2", "b3"})
    tree.File(std::string("b/") + n);
  FindRecord a, b;
  // Upper-case A finds the directory made as a. The search attribute is 0 here, and the first
  // entry is a1, not a dot entry.
  SearchFirst(Text(tree.Dos("A\\*.")), 0, a);
  SearchFirst(Text(tree.Dos("B\\*.")), 0, b);
  std::string seen;
  for (int i = 0; i < 3; ++i) {
    // Both names are read before either search moves on. After the third round both searches have
    // run out, which leaves the end code in DosResult.
    seen += a.Name.Str() + b.Name.Str();
    SearchNext(a);
    SearchNext(b);
  }
  EXPECT_EQ(seen, "a1b1a2b2a3b3");
  EXPECT_EQ(DosServices().DosResult, kDosNoMoreFiles);
}

TEST_F(DosServicesTest, AttributesOfANamedFile) {
  tree.File("README");
  tree.Dir("TOOLS.OLD");
  struct Case {
    std::string name;
    std::uint16_t code;
    std::uint16_t attr;
  };
  // A name missing from an existing directory gives file not found, while a missing directory or a
  // two-letter drive gives path not found.
  const Case cases[] = {
      {tree.Dos("TOOLS.OLD"), 0, kAttrDirectory},
      {tree.Dos("readme"), 0, kAttrArchive},
      {tree.Dos("MISSING.TXT"), kDosFileNotFound, 0},
      {tree.Dos("NOSUCH\\MISSING.TXT"), kDosPathNotFound, 0},
      {"XY:FILE.TXT", kDosPathNotFound, 0},
  };
  for (const Case& c : cases) {
    // Preset to a value no case expects, so the 0 after a failure must have been written by the
    // call.
    std::uint16_t attr = 0xFFFF;
    FileAttrOf(c.name.c_str(), attr);
    EXPECT_EQ(DosServices().DosResult, c.code) << c.name;
    EXPECT_EQ(attr, c.attr) << c.name;
  }
}

TEST_F(DosServicesTest, DriveSpace) {
  // 4 sectors a cluster, 1000 free clusters of 512-byte sectors.
  FsSetDriveSpaceOverride([](std::uint8_t) {
    // The total is 4 * 512 * 60000 = 122880000 bytes, and the free part is 1000 * 4 * 512 =
    // 2048000.
    return FsSpace{std::int64_t{4} * 512 * 60000, 2048000};
  });
  EXPECT_EQ(DriveFree(0), 2048000);
  EXPECT_EQ(DriveSize(0), 122880000);
  DosServices().DosResult = 77;
  // The override ignores the drive number it is given, so -1 for drives 5 and 1 shows that those
  // numbers are refused whatever it would answer.
  EXPECT_EQ(DriveFree(5), -1);
  EXPECT_EQ(DriveSize(1), -1);
  EXPECT_EQ(DosServices().DosResult, 77);  // untouched
  // Past what 32 bits hold.
  FsSetDriveSpaceOverride([](std::uint8_t) {
    return FsSpace{std::int64_t{2} << 40, std::int64_t{3} << 32};
  });
  EXPECT_EQ(DriveSize(0), std::int64_t{2} << 40);
  EXPECT_EQ(DriveFree(3), std::int64_t{3} << 32);
}

}  // namespace

}  // namespace pickfile
