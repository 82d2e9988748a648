// The listing held as shown, below the search that fills it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "internal/held_names.h"
#include "temp_tree.h"

namespace pickfile {
namespace {

// Makes the file at path in t: its inode word.
std::uint64_t MadeFileInode(TempTree& t, const std::string& path) {
  t.File(path);
  struct stat st;
  EXPECT_EQ(lstat(t.Host(path).c_str(), &st), 0);
  return st.st_ino;
}

// An entry is told by its whole inode word, where it has more than 32 bits
// as on large file systems: one that agrees in the low word alone is
// another entry.
TEST(HeldListingTest, AnInodeWordOfMoreThan32BitsIsComparedWhole) {
  TempTree t;
  const std::uint64_t ino = MadeFileInode(t, "dir/a long file name.txt");
  ShownListing shown;
  shown.Resize(3);
  shown.Set(0, "ALONGF~1.TXT", ino ^ (std::uint64_t{1} << 40), 0);
  shown.Set(1, "ALONGF~2.TXT", ino, 0);
  shown.Set(2, "ALONGF~3.TXT", ino ^ (std::uint64_t{1} << 63), 0);
  const std::string dir = t.Host("dir");
  EXPECT_EQ(shown.HostNameOf(dir, "ALONGF~1.TXT").kind, HeldAnswer::Gone);
  EXPECT_EQ(shown.HostNameOf(dir, "ALONGF~3.TXT").kind, HeldAnswer::Gone);
  const HeldAnswer here = shown.HostNameOf(dir, "ALONGF~2.TXT");
  EXPECT_EQ(here.kind, HeldAnswer::Here);
  EXPECT_EQ(here.host, "a long file name.txt");
  EXPECT_EQ(shown.DosNameOf(dir, "a long file name.txt"), "ALONGF~2.TXT");
}

// Places set by several threads at once, some with high words and some
// without (the first high word makes their room while others are set): each
// entry is told by its own whole word, the others' words beside it.
TEST(HeldListingTest, InodeWordsSetByManyThreadsAreEachKeptWhole) {
  TempTree t;
  const std::uint64_t ino = MadeFileInode(t, "dir/x");
  constexpr std::uint32_t kPlaces = 4096;
  constexpr std::uint32_t kThreads = 4;
  // The entry's own word at one place; everywhere else another's: the same
  // low word with a high word of its own, or a low word one off.
  constexpr std::uint32_t kOwn = 2999;
  auto word_at = [&](std::uint32_t place) -> std::uint64_t {
    if (place == kOwn)
      return ino;
    if (place % 3 == 0)
      return ino ^ 1;
    return ino ^ (std::uint64_t{place} << 32);
  };
  for (int round = 0; round < 20; ++round) {
    ShownListing shown;
    shown.Resize(kPlaces);
    std::vector<std::thread> threads;
    for (std::uint32_t k = 0; k < kThreads; ++k) {
      threads.emplace_back([&, k] {
        for (std::uint32_t p = k; p < kPlaces; p += kThreads) {
          char dos[13];
          std::snprintf(dos, sizeof dos, "E%07u.X", p);
          shown.Set(p, dos, word_at(p), 0);
        }
      });
    }
    for (std::thread& th : threads)
      th.join();
    ASSERT_EQ(shown.DosNameOf(t.Host("dir"), "x"), "E0002999.X") << "round " << round;
    char dos[13];
    std::snprintf(dos, sizeof dos, "E%07u.X", kOwn + 2);
    EXPECT_EQ(shown.HostNameOf(t.Host("dir"), dos).kind, HeldAnswer::Gone) << "round " << round;
  }
}

}  // namespace
}  // namespace pickfile
