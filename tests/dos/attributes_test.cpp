// Attributes, sizes and stamps as searches and get attributes report them:
// the kinds of entry, read-only for the user who looks, stamps clamped to
// the DOS range and read in local time.
#include <pickfile/platform/dos/dos_fs.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string>

#include "dos_fs_fixture.h"
#include "dos_listing.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

TEST_F(DosFsTest, AttributesSizesAndKinds) {
  tree.MakeSample();
  Listing l = SearchAll(tree.Dos("*.*"));
  ASSERT_EQ(l.first, kDosOk);
  struct Case {
    const char* name;
    std::uint8_t attr;
    std::int64_t size;
  };
  const Case cases[] = {
      {"README", kAttrArchive, 0},
      {"readme.txt", kAttrArchive, 10},
      {"CMAKEL~1.TXT", kAttrArchive, 1234},
      {"BASHRC~1", kAttrArchive | kAttrHidden, 5},
      {"big.bin", kAttrArchive, std::int64_t{10} << 30},  // past 2^31 and 2^32
      {"sub", kAttrDirectory, 0},
      {"locked", kAttrDirectory, 0},
      {"fifo", kAttrSystem, 0},
      {".", kAttrDirectory, 0},
      {"..", kAttrDirectory, 0},
  };
  for (const Case& c : cases) {
    const FsFound* f = l.Find(c.name);
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(f->attr, c.attr) << c.name;
    EXPECT_EQ(f->size, c.size) << c.name;
  }
  // A broken link reports its own data: a link is neither file nor directory.
  ASSERT_TRUE(l.Find("dangling"));
  EXPECT_EQ(l.Find("dangling")->attr, kAttrSystem);
}

// Read-only is what the user may not write, from the mode alone.
TEST_F(DosFsTest, ReadOnlyForTheUserWhoLooks) {
  if (!CanRunAsNobody())
    GTEST_SKIP() << kNeedsRoot;
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool read_only;
  };
  const Case cases[] = {
      {"rootfile", 0644, 0, 0, true},      {"anyone", 0666, 0, 0, false},
      {"grpw", 0664, 0, kNobody, false},   {"grpro", 0644, 0, kNobody, true},
      {"mine", 0644, kNobody, 0, false},   {"minero", 0444, kNobody, 0, true},
      {"ownerro", 0466, kNobody, 0, true},  // the owner's bits decide for the owner
  };
  for (const Case& c : cases) {
    tree.File(c.name, 1, c.mode);
    ASSERT_EQ(chown(tree.Host(c.name).c_str(), c.owner, c.group), 0);
  }
  // Root may write everything.
  Listing as_root = SearchAll(tree.Dos("*.*"));
  for (const Case& c : cases)
    EXPECT_FALSE(as_root.Find(c.name)->attr & kAttrReadOnly) << c.name;
  int rc = RunAsNobody([&] {
    Listing l = SearchAll(tree.Dos("*.*"));
    int wrong = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const FsFound* f = l.Find(cases[i].name);
      if (!f || ((f->attr & kAttrReadOnly) != 0) != cases[i].read_only)
        wrong |= 1 << i;
    }
    return wrong;
  });
  EXPECT_EQ(rc, 0) << "bit i set: case i wrong";
}

TEST_F(DosFsTest, StampsAreClampedToTheDosRange) {
  struct Case {
    const char* name;
    std::time_t mtime;
    std::uint32_t stamp;
  };
  const Case cases[] = {
      {"epoch", 0, 0x00210000},             // 1970: packs as 1980-01-01 00:00:00
      {"first", 315532800, 0x00210000},     // 1980-01-01 00:00:00
      {"summer", 771687930, 0x1CCF6DAF},    // 1994-06-15 13:45:30
      {"oddsec", 771687931, 0x1CCF6DAF},    // seconds go in twos
      {"y2k", 946684798, 0x279FBF7D},       // 1999-12-31 23:59:58
      {"last", 4354819199, 0xFF9FBF7D},     // 2107-12-31 23:59:59
      {"beyond", 7258118400, 0xFF9FBF7D},   // 2200-01-01
      {"before", -1000000000, 0x00210000},  // 1938
  };
  for (const Case& c : cases) {
    tree.File(c.name);
    tree.Stamp(c.name, c.mtime);
  }
  tree.Link("link", "no such target");
  tree.Stamp("link", 771687930);
  Listing l = SearchAll(tree.Dos("*.*"));
  for (const Case& c : cases) {
    ASSERT_TRUE(l.Find(c.name)) << c.name;
    EXPECT_EQ(l.Find(c.name)->stamp, c.stamp)
        << c.name << std::hex << " got " << l.Find(c.name)->stamp;
  }
  EXPECT_EQ(l.Find("link")->stamp, 0x1CCF6DAFu);
}

// A file system that keeps any 64-bit time (tmpfs) can hold times far
// outside the DOS range at both ends; they pack as the range's ends.
TEST(Stamps, ExtremeTimesPackAsTheEndsOfTheRange) {
  char dir[] = "/dev/shm/pkXXXXXX";
  if (!mkdtemp(dir))
    GTEST_SKIP() << "no /dev/shm";
  std::string host(dir);
  const struct {
    const char* name;
    std::time_t mtime;
    std::uint32_t stamp;
  } cases[] = {{"tmin", std::numeric_limits<std::time_t>::min(), 0x00210000},
               {"tmax", std::numeric_limits<std::time_t>::max(), 0xFF9FBF7D}};
  bool kept = true;
  for (const auto& c : cases) {
    std::string p = host + "/" + c.name;
    close(open(p.c_str(), O_WRONLY | O_CREAT, 0644));
    struct timespec times[2] = {{c.mtime, 0}, {c.mtime, 0}};
    struct stat st {};
    kept = kept && utimensat(AT_FDCWD, p.c_str(), times, 0) == 0 && stat(p.c_str(), &st) == 0 &&
           st.st_mtime == c.mtime;
  }
  if (kept) {
    std::string dos = "C:" + host;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    Listing l = SearchAll(dos + "\\*.*");
    for (const auto& c : cases) {
      ASSERT_TRUE(l.Find(c.name)) << c.name;
      EXPECT_EQ(l.Find(c.name)->stamp, c.stamp) << c.name;
    }
  }
  std::filesystem::remove_all(host);
  if (!kept)
    GTEST_SKIP() << "this file system does not keep such times";
}

// Stamps are local time. Zones given as rules (no zone files needed): one
// that moves on the hour, one that moved at 00:01 local time (not on a
// quarter hour), one that moves by half an hour.
TEST(Stamps, LocalTimeAcrossOffsetChanges) {
  const char* zones[] = {"CET-1CEST,M3.5.0,M10.5.0/3", "NST3:30NDT,M3.2.0/0:01,M11.1.0/0:01",
                         "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"};
  auto pack = [](std::time_t t) {
    struct tm tm;
    localtime_r(&t, &tm);
    return static_cast<std::uint32_t>((tm.tm_year + 1900 - 1980) << 25 | (tm.tm_mon + 1) << 21 |
                                      tm.tm_mday << 16 | tm.tm_hour << 11 | tm.tm_min << 5 |
                                      tm.tm_sec / 2);
  };
  auto offset = [](std::time_t t) {
    struct tm tm;
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
  };
  struct BackToUtc {
    ~BackToUtc() {
      setenv("TZ", "UTC", 1);
      tzset();
    }
  } back_to_utc;
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    tzset();
    // The instants of 2021 at which the offset changes, to the second.
    std::vector<std::time_t> changes;
    for (std::time_t t = 1609459200; t < 1640995200; t += 3600) {
      if (offset(t) == offset(t + 3600))
        continue;
      std::time_t lo = t, hi = t + 3600;
      while (hi - lo > 1)
        (offset((lo + hi) / 2) == offset(lo) ? lo : hi) = (lo + hi) / 2;
      changes.push_back(hi);
    }
    ASSERT_EQ(changes.size(), 2u);
    TempTree tree;
    std::vector<std::time_t> times;
    for (std::time_t change : changes) {
      for (int d : {-3600, -901, -900, -899, -61, -1, 0, 1, 59, 60, 61, 899, 900, 901, 3600}) {
        times.push_back(change + d);
        std::string name = "t";  // not "t" + string: g++ 12 warns falsely
        name += std::to_string(times.size());
        tree.File(name);
        tree.Stamp(name, change + d);
      }
    }
    Listing l = SearchAll(tree.Dos("*.*"));
    for (std::size_t i = 0; i < times.size(); ++i) {
      std::string name = "t";
      name += std::to_string(i + 1);
      const FsFound* f = l.Find(name);
      ASSERT_TRUE(f);
      EXPECT_EQ(f->stamp, pack(times[i])) << "at " << times[i];
    }
  }
}

TEST_F(DosFsTest, GetAttributes) {
  tree.MakeSample();
  struct Case {
    std::string name;
    std::uint16_t code;
    std::uint16_t attr;
  };
  const Case cases[] = {
      {tree.Dos("SUB"), kDosOk, kAttrDirectory},
      {tree.Dos("README"), kDosOk, kAttrArchive},
      {tree.Dos("BASHRC~1"), kDosOk, kAttrArchive | kAttrHidden},
      {tree.Dos(), kDosOk, kAttrDirectory},
      // The root is read-only to anyone but root.
      {"C:\\", kDosOk,
       static_cast<std::uint16_t>(kAttrDirectory | (access("/", W_OK) == 0 ? 0 : kAttrReadOnly))},
      {tree.Dos("NEW.TXT"), kDosFileNotFound, 0},
      {tree.Dos("NOSUCH\\NEW.TXT"), kDosPathNotFound, 0},
      {tree.Dos("*.*"), kDosFileNotFound, 0},  // a wildcard never names an entry
      {tree.Dos("READ?E"), kDosFileNotFound, 0},
      {tree.Dos("NOSUCH\\*.*"), kDosPathNotFound, 0},
      {"A:\\README", kDosPathNotFound, 0},
      {"", kDosFileNotFound, 0},
  };
  for (const Case& c : cases) {
    std::uint16_t attr = 0xFFFF;
    EXPECT_EQ(FsGetAttributes(c.name.c_str(), &attr), c.code) << c.name;
    EXPECT_EQ(attr, c.attr) << c.name;
  }
}

}  // namespace

}  // namespace pickfile
