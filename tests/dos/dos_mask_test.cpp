// DOS masks: what the last component of a search matches.
#include <pickfile/platform/dos/dos_fs.h>

#include <gtest/gtest.h>

#include <string>

namespace pickfile {

namespace {

// Each row hands FsMaskMatches a mask and a DOS name as plain strings, so the matching rules are
// checked without a directory or an open search.
TEST(MaskMatching, AsDosMatches) {
  struct Case {
    const char* mask;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", "readme.txt", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*", "README", true},
      {"*", "readme.txt", false},
      {"*", ".", true},
      {"*", "..", true},
      {"*.", "README", true},
      {"*.", "readme.txt", false},
      {"*.", "..", true},
      {"?", "A", true},
      {"?", "AB", false},
      {"?", ".", true},
      {"?", "..", false},
      {"????????", "README", true},
      {"?????", "README", false},
      {"*.TXT", "readme.txt", true},
      {"*.txt", "CMAKEL~1.TXT", true},
      {"*.TXT", "README", false},
      {"R*.T?T", "readme.txt", true},
      {"read*", "README", true},
      {"read*", "readme.txt", false},
      {"README.TXT", "readme.txt", true},
      {"README", "readme.txt", false},
      {".", ".", true},
      {".", "..", false},
      {"..", "..", true},
      {"..", ".", false},
      {"", "README", false},
      {"A*B.C", "AXYZ.C", true},
      {"VERYLONGNAME.TXT", "VERYLONG.TXT", true},
      {"\x82.TXT", "\x82.txt", true},
      {"\x82.TXT", "\x90.TXT", false},
      {"*.?", "A.B", true},
      {"*.?", "A", true},
      {"*.?", "A.BC", false},
  };
  for (const Case& c : cases) {
    // A mismatch doesn't stop the loop, so the remaining rows still run; the mask and name
    // identify the failing row.
    EXPECT_EQ(FsMaskMatches(c.mask, c.name), c.match) << c.mask << " against " << c.name;
  }
}

}  // namespace

}  // namespace pickfile
