// A name made while a directory is read in ranges: no entry comes twice.
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <pickfile/platform/idle.h>
#include "internal/split_reading.h"
#include "temp_tree.h"

namespace pickfile {
namespace {

struct Rec {
  std::string name;
  std::uint64_t pos;  // its own hash position
};

// Every entry with its own position: a record's d_off is the next's.
std::vector<Rec> Positions(const std::string& dir) {
  std::vector<Rec> out;
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  std::vector<char> buf(1 << 20);
  std::uint64_t pos = 0;
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buf.data(), buf.size());
    if (got <= 0)
      break;
    for (long at = 0; at < got;) {
      auto* d = reinterpret_cast<dirent*>(buf.data() + at);
      out.push_back({d->d_name, pos});
      pos = static_cast<std::uint64_t>(d->d_off);
      at += d->d_reclen;
    }
  }
  close(fd);
  return out;
}

std::string g_make;  // made at the first idle call once armed
bool g_armed = false;
void MakeOnce() {
  if (g_armed && !g_make.empty()) {
    const int fd = open(g_make.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0)
      close(fd);
    g_make.clear();
  }
}

TEST(SplitReadingChangeTest, ANameMadeInAnEmptyRangesShadowComesOnce) {
  TempTree tree;
  tree.Dir("d");
  tree.Dir("s");
  char name[64];
  for (int i = 0; i < 2000; ++i) {
    std::snprintf(name, sizeof name, "d/entry %05d", i);
    tree.File(name);
  }
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(name, sizeof name, "s/cand %06d", i);
    tree.File(name);
  }
  const std::string dir = tree.Host("d");
  const std::vector<Rec> in_dir = Positions(dir);
  const std::vector<Rec> cands = Positions(tree.Host("s"));
  // The hash seed is the file system's: a name has one position everywhere.
  {
    const int fd = open((dir + "/cand 000000").c_str(), O_CREAT | O_WRONLY, 0644);
    close(fd);
    std::uint64_t there = 0, here = 1;
    for (const Rec& r : Positions(dir))
      if (r.name == "cand 000000")
        here = r.pos;
    for (const Rec& r : cands)
      if (r.name == "cand 000000")
        there = r.pos;
    unlink((dir + "/cand 000000").c_str());
    ASSERT_EQ(here, there) << "hash seed differs between directories";
  }
  const unsigned ranges = 1000;
  const std::uint64_t step = (std::uint64_t{1} << 63) / ranges;
  auto range_of = [&](std::uint64_t p) { return std::min<std::uint64_t>(p / step, ranges - 1); };
  // An empty range i after a range holding entries, and a candidate whose
  // position lies past range i's end but before the first entry after it.
  std::string before, make;
  for (std::size_t k = 1; k < in_dir.size() && make.empty(); ++k) {
    const std::uint64_t a = range_of(in_dir[k - 1].pos), b = range_of(in_dir[k].pos);
    if (b < a + 2)
      continue;                     // no empty range between them
    const std::uint64_t i = a + 1;  // empty, after a range that holds entries
    const std::uint64_t end_i = step * (i + 1);
    for (const Rec& c : cands)
      if (c.pos >= end_i && c.pos < in_dir[k].pos && range_of(c.pos) == i + 1) {
        before = in_dir[k - 1].name;
        make = c.name;
        break;
      }
  }
  ASSERT_FALSE(make.empty()) << "no empty range with a candidate";
  g_make = dir + "/" + make;
  g_armed = false;
  SetIdleHandler(&MakeOnce);
  std::map<std::string, int> seen;
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  {
    // No readers: the caller reads each range as it reaches it.
    std::unique_ptr<SplitReading> reading = SplitReading::Force(fd, ranges, 0);
    ASSERT_NE(reading, nullptr);
    while (dirent* de = reading->Next()) {
      ++seen[de->d_name];
      if (before == de->d_name)
        g_armed = true;
    }
  }
  close(fd);
  SetIdleHandler(nullptr);
  for (const auto& [n, count] : seen)
    EXPECT_EQ(count, 1) << n;
}

// A directory that was large and is now nearly empty keeps its size and
// index: it is read in ranges, most of them empty or of one entry.
TEST(SplitReadingChangeTest, AShrunkDirectoryIsReadInRangesAsThePlainReading) {
  TempTree tree;
  tree.Dir("d");
  char name[96];
  for (int i = 0; i < 40000; ++i) {
    std::snprintf(name, sizeof name, "d/a rather long file name number %06d.dat", i);
    tree.File(name);
  }
  const std::string dir = tree.Host("d");
  for (int i = 50; i < 40000; ++i) {
    std::snprintf(name, sizeof name, "%s/a rather long file name number %06d.dat", dir.c_str(), i);
    unlink(name);
  }
  std::vector<std::string> plain, split;
  DIR* d = opendir(dir.c_str());
  while (dirent* de = readdir(d))
    plain.push_back(de->d_name);
  closedir(d);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  {
    std::unique_ptr<SplitReading> reading = SplitReading::Begin(fd, 8);
    ASSERT_NE(reading, nullptr) << "not read in ranges";
    while (dirent* de = reading->Next())
      split.push_back(de->d_name);
    EXPECT_FALSE(reading->Failed());
  }
  close(fd);
  EXPECT_EQ(split, plain);
}

}  // namespace
}  // namespace pickfile
