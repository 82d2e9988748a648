// A directory read in ranges of hash positions by several descriptors gives
// the plain reading's entries, each once, in its order: with few ranges and
// with so many that most hold one entry or none, and where the directory has
// no hash index (then the first range reads it whole). A search of a
// directory read so is the one-thread search, and a break while it is read
// unwinds it.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/idle.h>
#include "dos_listing.h"
#include "internal/split_reading.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

struct Seen {
  std::string name;
  std::uint64_t ino;
  unsigned char type;
  bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& s, std::ostream* os) {
  *os << s.name;
}

std::vector<Seen> PlainReading(const std::string& dir) {
  std::vector<Seen> out;
  DIR* d = opendir(dir.c_str());
  while (dirent* de = readdir(d))
    out.push_back({de->d_name, de->d_ino, de->d_type});
  closedir(d);
  return out;
}

std::vector<Seen> SplitInto(const std::string& dir, unsigned ranges) {
  std::vector<Seen> out;
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  {
    std::unique_ptr<SplitReading> reading = SplitReading::Force(fd, ranges, std::min(ranges, 8u));
    EXPECT_NE(reading, nullptr);
    while (dirent* de = reading ? reading->Next() : nullptr)
      out.push_back({de->d_name, de->d_ino, de->d_type});
    EXPECT_FALSE(reading && reading->Failed());
  }
  close(fd);
  return out;
}

bool OnExt4(const std::string& dir) {
  struct statfs fs;
  return statfs(dir.c_str(), &fs) == 0 && fs.f_type == 0xEF53;
}

bool HashIndexed(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  const bool indexed = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_INDEX_FL);
  close(fd);
  return indexed;
}

void Fill(TempTree& tree, const char* sub, int files, int dirs) {
  char name[96];
  for (int i = 0; i < files; ++i) {
    std::snprintf(name, sizeof name, "%s/a name of some length %05d.text", sub, i);
    tree.File(name);
  }
  for (int i = 0; i < dirs; ++i) {
    std::snprintf(name, sizeof name, "%s/D%04d", sub, i);
    tree.Dir(name);
  }
}

}  // namespace

TEST(SplitReadingTest, EveryRangeCountGivesThePlainReadingInItsOrder) {
  TempTree tree;
  Fill(tree, "many", 2000, 40);
  const std::string dir = tree.Host("many");
  // Where the tree lies on ext4 the directory has grown a hash index.
  if (OnExt4(dir)) {
    EXPECT_TRUE(HashIndexed(dir));
  }
  const std::vector<Seen> plain = PlainReading(dir);
  ASSERT_EQ(plain.size(), 2000u + 40u + 2u);
  // 1000 ranges over 2042 entries: many hold one entry, or only seem to
  // (the next range's first), and many none.
  for (unsigned ranges : {1u, 2u, 3u, 8u, 64u, 1000u}) {
    SCOPED_TRACE(ranges);
    EXPECT_EQ(SplitInto(dir, ranges), plain);
  }
}

TEST(SplitReadingTest, ADirectoryWithoutAHashIndexComesWholeFromTheFirstRange) {
  TempTree tree;
  Fill(tree, "few", 20, 2);  // one block: no index
  const std::string dir = tree.Host("few");
  ASSERT_FALSE(HashIndexed(dir));
  const std::vector<Seen> plain = PlainReading(dir);
  for (unsigned ranges : {2u, 8u})
    EXPECT_EQ(SplitInto(dir, ranges), plain) << ranges;
  // Nor is it split unasked: it would gain nothing.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_EQ(SplitReading::Begin(fd, 8), nullptr);
  close(fd);
}

TEST(SplitReadingTest, EntriesRemovedBeforeTheReadingLeaveNoTrace) {
  // Removed entries leave holes in the index's blocks, and ranges of it empty.
  TempTree tree;
  Fill(tree, "holes", 3000, 0);
  char name[96];
  for (int i = 0; i < 3000; ++i) {
    if (i % 10 != 0) {
      std::snprintf(name, sizeof name, "%s/a name of some length %05d.text",
                    tree.Host("holes").c_str(), i);
      ASSERT_EQ(unlink(name), 0);
    }
  }
  const std::string dir = tree.Host("holes");
  const std::vector<Seen> plain = PlainReading(dir);
  ASSERT_EQ(plain.size(), 300u + 2u);
  for (unsigned ranges : {4u, 500u})
    EXPECT_EQ(SplitInto(dir, ranges), plain) << ranges;
}

TEST(SplitReadingTest, ASearchOfALargeDirectoryIsTheOneThreadSearch) {
  TempTree tree;
  CwdGuard cwd;
  Fill(tree, "large", 30000, 50);
  const std::string dir = tree.Host("large");
  if (OnExt4(dir)) {
    // Large enough to be read in ranges, where the search has threads.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_NE(SplitReading::Begin(fd, 8), nullptr);
    close(fd);
  }
  FsSetSearchThreads(1);
  const Listing one = SearchAll(tree.Dos("large\\*.*"));
  FsSetSearchThreads(8);
  const Listing many = SearchAll(tree.Dos("large\\*.*"));
  FsSetSearchThreads(0);
  ASSERT_EQ(one.first, kDosOk);
  ASSERT_EQ(one.found.size(), 30000u + 50u + 2u);
  ASSERT_EQ(many.found.size(), one.found.size());
  for (std::size_t i = 0; i < one.found.size(); ++i)
    ASSERT_TRUE(many.found[i] == one.found[i])
        << "entry " << i << ": " << many.found[i].name << " against " << one.found[i].name;
}

int g_idle_calls = 0;
int g_throw_at = 0;

// The caller makes the idle call while it waits for the readers, and between
// the pieces of a range it reads itself (no reader lent): a throw from any of
// them ends the reading, its readers with it, and the next reading is whole.
TEST(SplitReadingTest, ABreakWhileItReadsUnwindsAndTheNextReadingIsWhole) {
  TempTree tree;
  Fill(tree, "many", 2000, 0);
  const std::string dir = tree.Host("many");
  const std::vector<Seen> plain = PlainReading(dir);
  SetIdleHandler([] {
    if (++g_idle_calls == g_throw_at)
      throw std::runtime_error("break");
  });
  for (unsigned readers : {0u, 8u}) {
    SCOPED_TRACE(readers);
    int unwound = 0;
    for (g_throw_at = 1;; ++g_throw_at) {
      g_idle_calls = 0;
      const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      bool threw = false;
      try {
        std::unique_ptr<SplitReading> reading = SplitReading::Force(fd, 16, readers);
        ASSERT_NE(reading, nullptr);
        while (reading->Next()) {
        }
      } catch (const std::runtime_error&) {
        threw = true;
      }
      close(fd);
      if (!threw)
        break;
      ++unwound;
    }
    if (readers == 0) {
      EXPECT_GE(unwound, 16);  // a call after every range's piece at least
    }
    g_throw_at = 0;
    EXPECT_EQ(SplitInto(dir, 16), plain);
  }
  SetIdleHandler(nullptr);
}

}  // namespace pickfile
