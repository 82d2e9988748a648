// The listing held as shown, below the search that fills it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "internal/held_names.h"
#include "temp_tree.h"

namespace pickfile {
namespace {

// An entry is told by its whole inode word, where it has more than 32 bits
// as on large file systems: one that agrees in the low word alone is
// another entry.
TEST(HeldListingTest, AnInodeWordOfMoreThan32BitsIsComparedWhole) {
  TempTree t;
  t.File("dir/a long file name.txt");
  struct stat st;
  ASSERT_EQ(lstat(t.Host("dir/a long file name.txt").c_str(), &st), 0);
  const std::uint64_t ino = st.st_ino;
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

}  // namespace
}  // namespace pickfile
