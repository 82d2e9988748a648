// A directory read in ranges of hash positions by several descriptors gives
// the plain reading's entries, each once, in its order: with few ranges and
// with so many that most hold one entry or none, and where the directory has
// no hash index (then the first range reads it whole).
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
#include <string>
#include <vector>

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
  struct statfs fs;
  if (statfs(dir.c_str(), &fs) == 0 && fs.f_type == 0xEF53) {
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

}  // namespace pickfile
