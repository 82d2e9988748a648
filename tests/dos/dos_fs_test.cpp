// The DOS view of the host file system: names and aliases, masks, path
// resolution, searches, attributes, drive space and the current directory.
#include <pickfile/platform/dos/dos_fs.h>

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <pickfile/platform/dos/runtime_dir.h>
#include "dos_listing.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Only the 26 ASCII letters change, each by the fixed distance between the cases, so code page
// bytes such as 0x82 stay as they are and two names that differ in such a byte never fold
// together.
std::string Folded(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The list's 12-character key of a DOS name.
std::string KeyOf(std::string_view name) {
  // Without a dot, find gives npos. Cutting it to the length keeps the second substr legal and
  // makes the extension empty: "README" gives dot 6, base "README", extension "".
  std::size_t dot = std::min(name.find('.'), name.size());
  std::string base(name.substr(0, dot)), ext(name.substr(dot));
  // Blanks pad the base to 8 and the extension, dot included, to 4, so keys compare field by
  // field: "abc.t" becomes "ABC     .T  ". As a blank sorts below a dot and the letters, "ABC"
  // comes before "abc.t", and that before "ABCD". Longer parts would be cut.
  base.resize(8, ' ');
  ext.resize(4, ' ');
  return Folded(base + ext);
}

// Keyed by host name, so a test need not care in which order FsDosNames returns its pairs. A host
// name listed twice would leave one entry, the later pair's.
std::map<std::string, std::string> NameMap(const std::vector<std::string>& hosts) {
  std::map<std::string, std::string> m;
  for (const FsNamePair& p : FsDosNames(hosts))
    m[p.host] = p.dos;
  return m;
}

// A failing getcwd gives an empty string, which differs from any absolute path the tests compare
// it with.
std::string CurrentHost() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

// The path comes without drive and leading backslash, so the root is an empty string. The failure
// text therefore has to be something else than "", or a failed call would pass for the root.
std::string CurrentDos() {
  char buf[64];
  return FsCurrentDir(0, buf) ? buf : "<fails>";
}

// Stamps are local time; the tests read them in UTC.
class DosFsTest : public ::testing::Test {
 protected:
  // localtime reads the zone from the process's environment. tzset makes a changed TZ take effect
  // at once, so the fixed stamps in the tests hold on a machine in any zone.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  TempTree tree;
  CwdGuard cwd;  // goes first, so the tree is left before it is removed
};

// --- Names ----------------------------------------------------------------

struct NameCase {
  // Shown by SCOPED_TRACE when a row fails, so it should tell one row from the next.
  const char* what;
  std::vector<std::string> hosts;
  std::vector<std::pair<std::string, std::string>> expect;  // host, DOS name
};

// Each row is a whole directory, because an alias depends on the names next to it. With FOOBAR~2
// present as a real name, foobarbaz1 gets ~1, foobarbaz2 finds ~2 taken and gets ~3, and
// foobarbaz3 gets ~4. Names that already fit 8.3 claim their places before any alias is numbered.
TEST(DosNames, OneDirectory) {
  const NameCase cases[] = {
      {"8.3 names keep their case",
       {"readme.txt", "README", "Dos.c"},
       {{"readme.txt", "readme.txt"}, {"README", "README"}, {"Dos.c", "Dos.c"}}},
      {"too long", {"CMakeLists.txt"}, {{"CMakeLists.txt", "CMAKEL~1.TXT"}}},
      {"leading dot", {".bashrc"}, {{".bashrc", "BASHRC~1"}}},
      {"several dots", {"my.file.name.txt"}, {{"my.file.name.txt", "MYFILE~1.TXT"}}},
      {"extension cut to 3",
       {"data.json", "archive.tar.gz"},
       {{"data.json", "DATA~1.JSO"}, {"archive.tar.gz", "ARCHIV~1.GZ"}}},
      {"blanks dropped",
       {"My Projects", "a b.c d"},
       {{"My Projects", "MYPROJ~1"}, {"a b.c d", "AB~1.CD"}}},
      {"characters a name may not hold",
       {"a+b.txt", "x[1].c", "semi;colon"},
       {{"a+b.txt", "A_B~1.TXT"}, {"x[1].c", "X_1_~1.C"}, {"semi;colon", "SEMI_C~1"}}},
      {"two names sharing six characters",
       {"longfilename2.txt", "longfilename1.txt"},
       {{"longfilename1.txt", "LONGFI~1.TXT"}, {"longfilename2.txt", "LONGFI~2.TXT"}}},
      {"an alias an 8.3 name already holds",
       {"longfilename.txt", "LONGFI~1.TXT"},
       {{"LONGFI~1.TXT", "LONGFI~1.TXT"}, {"longfilename.txt", "LONGFI~2.TXT"}}},
      {"counting on past a taken number",
       {"FOOBAR~2", "foobarbaz1", "foobarbaz2", "foobarbaz3"},
       {{"FOOBAR~2", "FOOBAR~2"},
        {"foobarbaz1", "FOOBAR~1"},
        {"foobarbaz2", "FOOBAR~3"},
        {"foobarbaz3", "FOOBAR~4"}}},
      {"names sharing a prefix that shrinks as they come, numbered in byte order",
       {"pictures_2021_b.jpeg", "pictures_2021_a.jpeg", "pictures_2020.jpeg", "pictures.jpeg"},
       {{"pictures.jpeg", "PICTUR~1.JPE"},
        {"pictures_2020.jpeg", "PICTUR~2.JPE"},
        {"pictures_2021_a.jpeg", "PICTUR~3.JPE"},
        {"pictures_2021_b.jpeg", "PICTUR~4.JPE"}}},
      {"case twins: the later in byte order gets an alias",
       {"makefile", "Makefile"},
       {{"Makefile", "Makefile"}, {"makefile", "MAKEFI~1"}}},
      {"three twins",
       {"a.txt", "A.TXT", "A.txt"},
       {{"A.TXT", "A.TXT"}, {"A.txt", "A~1.TXT"}, {"a.txt", "A~2.TXT"}}},
      {"UTF-8 with a code page form",
       {"caf\xC3\xA9.txt", "\xC3\x89T\xC3\x89"},
       {{"caf\xC3\xA9.txt", "caf\x82.txt"}, {"\xC3\x89T\xC3\x89", "\x90T\x90"}}},
      {"bytes that are not UTF-8",
       {"caf\xE9.txt", "\xFF"},
       {{"caf\xE9.txt", "CAF_~1.TXT"}, {"\xFF", "_~1"}}},
      {"no code page form: Cyrillic, and a glyph of a control code",
       {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt", "\xE2\x98\xBA.txt"},
       {{"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt", "______~1.TXT"},
        {"\xE2\x98\xBA.txt", "_~1.TXT"}}},
      {"control characters", {"tab\there"}, {{"tab\there", "TAB_HE~1"}}},
      {"only dots and blanks", {"...", " "}, {{" ", "_~1"}, {"...", "_~2"}}},
      {"dot entries are themselves", {".", "..", "x"}, {{".", "."}, {"..", ".."}, {"x", "x"}}},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Not const, since operator[] is used below. A host missing from the result yields an empty
    // DOS name there, which fails the comparison instead of going unnoticed.
    std::map<std::string, std::string> got = NameMap(c.hosts);
    for (const auto& [host, dos] : c.expect)
      EXPECT_EQ(got[host], dos) << host;
  }
}

// Base, tilde and digits share 8 characters, so the base keeps 7 minus the number of digits:
// CMAKEL~9 has six, CMAKE~10 five, CMAK~100 four and CMA~1000 three.
TEST(DosNames, FromTenOnTheBaseGetsShorter) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 1200; ++i) {
    char name[32];
    // Four digits with leading zeros make byte order the same as counting order, so host i must
    // get number i + 1. The host ending in 0099 is the 100th and becomes CMAK~100.TXT.
    std::snprintf(name, sizeof name, "cmakelists%04d.txt", i);
    hosts.push_back(name);
  }
  std::map<std::string, std::string> got = NameMap(hosts);
  EXPECT_EQ(got["cmakelists0000.txt"], "CMAKEL~1.TXT");
  EXPECT_EQ(got["cmakelists0008.txt"], "CMAKEL~9.TXT");
  EXPECT_EQ(got["cmakelists0009.txt"], "CMAKE~10.TXT");
  EXPECT_EQ(got["cmakelists0098.txt"], "CMAKE~99.TXT");
  EXPECT_EQ(got["cmakelists0099.txt"], "CMAK~100.TXT");
  EXPECT_EQ(got["cmakelists0999.txt"], "CMA~1000.TXT");
  EXPECT_EQ(got["cmakelists1199.txt"], "CMA~1200.TXT");
}

// Names that agree well past any common prefix, in runs both small (a file
// and its sidecar) and large, come out numbered in byte order.
TEST(DosNames, NumberedInByteOrderPastLongSharedParts) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 40; ++i) {
    // 7 and 40 have no common factor, so i * 7 % 40 hits each value from 0 to 39 once but out of
    // order: 0, 7, 14 and so on. The names are distinct and arrive unsorted.
    std::string n = "IMG_" + std::to_string(1000 + i * 7 % 40) + ".jpeg";
    hosts.push_back(n);
    hosts.push_back(n + ".xmp");
  }
  // 37 and 300 share no factor either, so these are the numbers 0 to 299, shuffled. They carry no
  // leading zeros, so byte order is not numeric order: "10" and "100" come before "2".
  for (int i = 0; i < 300; ++i)
    hosts.push_back("same-long-stem-for-all-of-these-" + std::to_string(i * 37 % 300));
  std::vector<std::string> sorted = hosts;
  std::sort(sorted.begin(), sorted.end());
  std::map<std::string, std::string> got = NameMap(hosts);
  // Within one base and extension, numbers rise with the host names.
  std::map<std::string, int> last;
  // Walks the hosts in byte order and checks that the numbers rise within each group. This holds
  // for any correct numbering and needs no table of 380 expected names.
  for (const std::string& h : sorted) {
    const std::string& dos = got[h];
    std::size_t tilde = dos.rfind('~');
    // Each host here is too long for 8.3 and must have an alias. Without this check, npos would go
    // into the pointer arithmetic on the next line.
    ASSERT_NE(tilde, std::string::npos) << h;
    // atoi stops at the first character that is no digit, so the extension does no harm:
    // "IMG_10~1.XMP" gives 1.
    int number = std::atoi(dos.c_str() + tilde + 1);
    // The alias's own base cannot serve as the key, as it shrinks when the number grows: SAME-L~9
    // is followed by SAME-~10. The first six bytes of the host name stay the same through the
    // group, and the extension keeps .JPE and .XMP apart.
    std::string group = h.substr(0, 6) +
                        dos.substr(dos.find('.') == std::string::npos ? dos.size() : dos.find('.'));
    // A group seen for the first time reads as 0, so its first number has to be at least 1.
    // Strictly greater also rules out a number used twice.
    EXPECT_GT(number, last[group]) << h << " as " << dos;
    last[group] = number;
  }
  EXPECT_EQ(got["IMG_1000.jpeg"], "IMG_10~1.JPE");
  EXPECT_EQ(got["IMG_1000.jpeg.xmp"], "IMG_10~1.XMP");
  EXPECT_EQ(got["same-long-stem-for-all-of-these-0"], "SAME-L~1");
  // "0" comes first, then the 111 numbers that start with 1 (1, 10 to 19, 100 to 199), then the
  // 111 that start with 2, with 299 at their end: 1 + 111 + 111 = 223. Three digits leave four
  // characters of the base.
  EXPECT_EQ(got["same-long-stem-for-all-of-these-299"], "SAME~223");  // the 223rd in byte order
}

// Groups of different bases can meet once the number shortens the base.
TEST(DosNames, ShortenedBasesOfTwoGroupsDoNotCollide) {
  // Two groups of ten, with bases ABCDEX and ABCDEY. One digit keeps them apart, but two digits
  // cut both to ABCDE. The x group comes first and takes ABCDE~10 for its tenth name, so the tenth
  // of the y group has to go on to ABCDE~11.
  std::vector<std::string> hosts;
  for (char g : {'x', 'y'}) {
    for (int i = 0; i < 10; ++i)
      hosts.push_back(std::string("abcde") + g + "long" + std::to_string(i));
  }
  std::map<std::string, std::string> got = NameMap(hosts);
  EXPECT_EQ(got["abcdexlong9"], "ABCDE~10");
  EXPECT_EQ(got["abcdeylong0"], "ABCDEY~1");
  EXPECT_EQ(got["abcdeylong9"], "ABCDE~11");
}

TEST(DosNames, SameAliasesWhateverTheListingOrder) {
  std::vector<std::string> hosts = {
      "CMakeLists.txt", "CMakeCache.txt", "cmake_install.cmake", "CMakeFiles", "Makefile",
      "makefile",       "MAKEFILE",       "CMAKEL~2.TXT",        ".hidden",    "..dots"};
  std::map<std::string, std::string> first = NameMap(hosts);
  // The same names in reverse, and below with the first three moved to the end. The aliases must
  // depend on the set of names alone, because a host directory promises no order and an alias has
  // to mean the same file at the next listing.
  std::reverse(hosts.begin(), hosts.end());
  EXPECT_EQ(NameMap(hosts), first);
  std::rotate(hosts.begin(), hosts.begin() + 3, hosts.end());
  EXPECT_EQ(NameMap(hosts), first);
  // Unique with letters folded, and every one fits 8.3.
  std::set<std::string> seen;
  for (const auto& [host, dos] : first) {
    // insert reports false in second when the name is there already. Folding first catches aliases
    // that differ only in case, which the three spellings of "makefile" would bring out.
    EXPECT_TRUE(seen.insert(Folded(dos)).second) << dos;
    std::size_t dot = dos.find('.');
    // Without a dot, npos makes substr take the whole name, so the base is still measured.
    EXPECT_LE(dos.substr(0, dot).size(), 8u) << dos;
    if (dot != std::string::npos) {
      // The dot itself does not count: CMAKEL~1.TXT has 12 characters with the dot at 8, and 12 -
      // 8 - 1 = 3.
      EXPECT_LE(dos.size() - dot - 1, 3u) << dos;
    }
  }
}

// Longer than a host name can be, but the numbering still goes by all of it.
TEST(DosNames, OverlongNamesAreOrderedWhole) {
  // The two names agree in their first 300 bytes, and only the one after tells them apart. The one
  // that sorts later is listed first, so numbering in listing order, or by a shortened copy of the
  // name, would give different results.
  std::vector<std::string> hosts = {std::string(300, 'x') + "b.ext",
                                    std::string(300, 'x') + "a.ext"};
  std::map<std::string, std::string> got = NameMap(hosts);
  EXPECT_EQ(got[hosts[1]], "XXXXXX~1.EXT");
  EXPECT_EQ(got[hosts[0]], "XXXXXX~2.EXT");
  // After the swap hosts comes in sorted order, while got still holds the result of the first
  // order. Both must be the same map.
  std::swap(hosts[0], hosts[1]);
  EXPECT_EQ(NameMap(hosts), got);
}

// A name that ends where eight bytes of another end, and names that go on from
// it, in runs too small and too large for a radix pass.
TEST(DosNames, APrefixSortsFirst) {
  // Together with the two fixed names this makes lists of 3, 5 and 102 hosts.
  for (int extra : {1, 3, 100}) {
    // "other-name" keeps the x's from being a prefix that all names share.
    std::vector<std::string> hosts = {std::string(32, 'x'), "other-name"};
    // 32 is a multiple of eight, so the plain name ends just where the others go on with "-". A
    // name that is the start of another sorts before it, hence ~1 for the plain one.
    for (int i = 0; i < extra; ++i)
      hosts.push_back(std::string(32, 'x') + "-" + std::to_string(i));
    std::map<std::string, std::string> got = NameMap(hosts);
    EXPECT_EQ(got[std::string(32, 'x')], "XXXXXX~1") << extra;
    std::reverse(hosts.begin(), hosts.end());
    EXPECT_EQ(NameMap(hosts), got) << extra;
  }
}

// The numbering as its rule reads: in host byte order, each base and
// extension tries its numbers one by one from where it stopped, past every
// name already given. Slow, and plainly right; for ASCII names without case
// twins, whose alias parts FsDosNameAlone shows.
std::map<std::string, std::string> NumberedOneByOne(std::vector<std::string> hosts) {
  // Sorting comes first because the numbers are handed out in this order. The parameter is a copy,
  // so the caller's list keeps its own order for FsDosNames.
  std::sort(hosts.begin(), hosts.end());
  std::map<std::string, std::string> out;
  std::set<std::string> taken;
  for (const std::string& h : hosts) {
    // A name that is its own DOS name keeps it. All of these are entered in taken before any alias
    // is made, so an alias steps around an 8.3 name even when that name sorts later.
    if (FsDosNameAlone(h) == h) {
      out[h] = h;
      taken.insert(Folded(h));
    }
  }
  std::map<std::string, int> next;
  for (const std::string& h : hosts) {
    // Used only for its parts: the number is always 1 here, whatever else the directory holds, and
    // the loop below picks the real one.
    const std::string first = FsDosNameAlone(h);  // base~1.ext
    if (first == h)
      continue;
    const std::size_t dot = std::min(first.find('.'), first.size());
    // Searching backwards from the dot finds the tilde before the number, not one that belongs to
    // the base: "AB~CLO~1.TXT" gives the base "AB~CLO".
    const std::string base = first.substr(0, first.rfind('~', dot));
    const std::string ext = first.substr(dot);
    // A reference, so the count carries over to the next host with the same base and extension. A
    // new entry starts as 0 and is raised to 1.
    int& n = next[base + ext];
    if (n == 0)
      n = 1;
    for (;; ++n) {
      std::string digits = std::to_string(n);
      // Seven less the digits leaves room for the tilde: for base FILE01, 9 gives FILE01~9, 10
      // gives FILE0~10 and 100 gives FILE~100. A base that is already shorter is taken whole,
      // since substr stops at its end.
      std::string alias = base.substr(0, 7 - digits.size()) + "~" + digits + ext;
      // The insert is both test and claim: it fails if any group or 8.3 name already holds the
      // alias, and the loop tries the next number.
      if (taken.insert(alias).second) {
        out[h] = alias;
        break;
      }
    }
    // The break skips the loop's own increment, so the number just used is stepped over here. The
    // next host of the group starts behind it.
    ++n;
  }
  return out;
}

// Groups whose bases start alike meet once their numbers shorten the base
// (FILE00~9 and FILE01~9 both go on to FILE0~10, then FILE~100): each must
// step past the numbers the others took, and past 8.3 names standing in
// the same places, exactly as trying every number would.
TEST(DosNames, GroupsThatMeetAreNumberedAsTryingEveryNumber) {
  std::vector<std::string> hosts;
  char name[64];
  for (int g = 0; g < 9; ++g) {
    for (int i = 0; i < 150; ++i) {
      // 37 and 150 share no factor, so each group gets 0 to 149 once, out of order. The digit g is
      // the sixth character and so part of the base: FILE00 to FILE08.
      std::snprintf(name, sizeof name, "file0%d%04d.dat", g, (i * 37) % 150);
      hosts.push_back(name);
    }
  }
  for (int i = 0; i < 40; ++i) {
    // The blank sorts before the "e" of "file0...", so these names are numbered before all of
    // those, though they share the bases FILE00 to FILE03.
    std::snprintf(name, sizeof name, "fil e%03d.dat", i);  // base FILE00 too, blank dropped
    hosts.push_back(name);
    std::snprintf(name, sizeof name, "fi%d long name.dat", i);  // bases FI0LON, FI1LON, ...
    hosts.push_back(name);
    std::snprintf(name, sizeof name, "ab~c long %d.txt", i);  // "~" in the base
    hosts.push_back(name);
  }
  // 8.3 names in the places aliases go to, and some that only look so.
  for (const char* taken : {"FILE0~12.DAT", "FILE~150.DAT", "FILE~151.DAT", "FIL~1203.DAT",
                            "FILE03~1.DAT", "FILE0~9.DAT", "FILE~099.DAT", "F~1.DAT", "AB~C~3.TXT",
                            "AB~CLO~2.TXT", "FI1LON~1.DAT", "FILE~1.DAT", "FILE0~10"}) {
    // Some of these really block a number, such as FILE0~12.DAT. Others must not disturb the
    // count: FILE~099.DAT has a leading zero that no number is written with, and FILE0~10 lacks
    // the extension.
    hosts.push_back(taken);
  }
  const std::map<std::string, std::string> want = NumberedOneByOne(hosts);
  const std::map<std::string, std::string> got = NameMap(hosts);
  // Equal sizes, together with at() throwing for a host that is missing, show that both maps hold
  // the same hosts.
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [host, dos] : want)
    EXPECT_EQ(got.at(host), dos) << host;
  // The groups really did meet: "fil e010" to "fil e019" come first in byte
  // order and take FILE01~1 to FILE01~9 and FILE0~10, so "file01..." goes
  // on past the numbers of FILE00 as well.
  EXPECT_EQ(got.at("fil e010.dat"), "FILE01~1.DAT");
  // rfind with position 0 tests only the start of the string. The 150 "file00" names come earlier
  // and outnumber the 90 aliases from FILE0~10 to FILE0~99, so this one already has three digits
  // and the base FILE.
  EXPECT_EQ(got.at("file010000.dat").rfind("FILE~", 0), 0u) << got.at("file010000.dat");
  // Last in order of some 1390 names that compete. The nine bases offer 81 aliases with one digit,
  // then 90 with two and 900 with three, 1071 in all, so four digits are reached and the base is
  // down to FIL.
  EXPECT_EQ(got.at("file080149.dat").rfind("FIL~", 0), 0u) << got.at("file080149.dat");
}

TEST(DosNames, FromTheNameAlone) {
  // With no directory to compare against, a name that needs an alias gets the number 1. Whether
  // that number is right in a given directory only FsDosNames can tell.
  EXPECT_EQ(FsDosNameAlone("My Projects"), "MYPROJ~1");
  EXPECT_EQ(FsDosNameAlone("makefile"), "makefile");
  EXPECT_EQ(FsDosNameAlone("CMakeLists.txt"), "CMAKEL~1.TXT");
  EXPECT_EQ(FsDosNameAlone(".."), "..");
}

// --- Masks ----------------------------------------------------------------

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
    EXPECT_EQ(FsMaskMatches(c.mask, c.name), c.match) << c.mask << " against " << c.name;
  }
}

// --- Resolution -----------------------------------------------------------

TEST_F(DosFsTest, ResolvesByDosNames) {
  tree.MakeSample();
  tree.Dir("My Projects");
  const std::string root = tree.Root();
  struct Case {
    std::string dos;
    std::uint16_t code;
    std::string host;
  };
  // The code tells where the search stopped: a part on the way that is missing or no directory
  // gives kDosPathNotFound, a missing last part kDosFileNotFound. Going up from the root stays at
  // the root. The row with "c:" swaps the drive letter's case and appends forward slashes, both of
  // which are accepted.
  const Case cases[] = {
      {tree.Dos("README"), kDosOk, root + "/README"},
      {tree.Dos("readme"), kDosOk, root + "/README"},
      {tree.Dos("README.TXT"), kDosOk, root + "/readme.txt"},
      {tree.Dos("cmakel~1.txt"), kDosOk, root + "/CMakeLists.txt"},
      {tree.Dos("MYPROJ~1"), kDosOk, root + "/My Projects"},
      {tree.Dos("SUB\\..\\SUB\\.\\INNER.C"), kDosOk, root + "/sub/inner.c"},
      {"c:" + tree.Dos().substr(2) + "/sub/inner.c", kDosOk, root + "/sub/inner.c"},
      {"C:\\..\\..", kDosOk, "/"},
      {tree.Dos("NOSUCH\\FILE.TXT"), kDosPathNotFound, ""},
      {tree.Dos("NOSUCH.TXT"), kDosFileNotFound, ""},
      {tree.Dos("README\\X"), kDosPathNotFound, ""},
      {tree.Dos("CMakeLists.txt"), kDosFileNotFound, ""},  // the host name is not a DOS name
      {"A:\\TMP", kDosPathNotFound, ""},
      {"XY:FILE.TXT", kDosPathNotFound, ""},
      {"C:\\TMP\\A:B", kDosPathNotFound, ""},
      {"1:\\", kDosPathNotFound, ""},
  };
  for (const Case& c : cases) {
    FsResolved r = FsResolve(c.dos);
    EXPECT_EQ(r.code, c.code) << c.dos;
    // The host path is compared on success only. On failure the code is the whole result, so the
    // empty host in those rows is just a filler.
    if (c.code == kDosOk) {
      EXPECT_EQ(r.host, c.host) << c.dos;
    }
  }
}

TEST_F(DosFsTest, RelativePathsStartAtTheWorkingDirectory) {
  tree.MakeSample();
  ASSERT_EQ(chdir(tree.Host("sub").c_str()), 0);
  EXPECT_EQ(FsResolve("INNER.C").host, tree.Host("sub/inner.c"));
  EXPECT_EQ(FsResolve("C:..\\README").host, tree.Host("README"));
  // An empty path resolves to the working directory itself. FsChangeDir and FsGetAttributes both
  // refuse an empty path, so the three must not be assumed to agree.
  EXPECT_EQ(FsResolve("").host, tree.Host("sub"));
}

// A home directory's parent that lists for nobody, and one that does not.
TEST_F(DosFsTest, ResolvesThroughADirectoryThatCannotBeListed) {
  if (!CanRunAsNobody())
    GTEST_SKIP() << kNeedsRoot;
  // Mode 0711 lets other users pass through the directory but not read its list, so DOS names in
  // it cannot be matched against its entries.
  tree.Dir("home", 0711);
  tree.Dir("home/ann", 0755);
  tree.File("home/ann/notes.txt", 4);
  tree.Dir("home/My Files", 0755);
  tree.File("home/My Files/plan.txt", 4);
  const std::string dos = tree.Dos();
  // The working directory lies below the unlistable one. This is what makes the alias MYFILE~1
  // resolvable later on: lower-casing it would never give "My Files".
  ASSERT_EQ(chdir(tree.Host("home/My Files").c_str()), 0);
  // Every check returns a number of its own, so a failing rc names the step that went wrong.
  int rc = RunAsNobody([&] {
    // Not listable: "ANN" is found by trying it in lower case.
    if (FsResolve(dos + "\\HOME\\ANN\\NOTES.TXT").host != tree.Host("home/ann/notes.txt"))
      return 1;
    if (FsResolve(dos + "\\HOME\\NOBODY").code != kDosFileNotFound)
      return 2;
    // The way to the working directory is known, alias and all.
    if (CurrentDos() != dos.substr(3) + "\\home\\MYFILE~1")
      return 3;
    if (FsResolve(dos + "\\HOME\\MYFILE~1\\PLAN.TXT").host != tree.Host("home/My Files/plan.txt"))
      return 4;
    Listing l = SearchAll(dos + "\\HOME\\MYFILE~1\\*.*");
    if (l.first != kDosOk || !l.Find("plan.txt"))
      return 5;
    // Listing the unlistable directory itself is refused.
    if (SearchAll(dos + "\\HOME\\*.*").first != kDosAccessDenied)
      return 6;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

// --- Searches -------------------------------------------------------------

TEST_F(DosFsTest, DeliversEveryEntryOnceInListOrder) {
  tree.MakeSample();
  for (const char* n :
       {"ABC", "ABCD", "ABC.TXT", "abc.t", "_under", "~tilde", "Zed.z", "zebra.longext"})
    tree.File(n);
  Listing l = SearchAll(tree.Dos("*.*"));
  ASSERT_EQ(l.first, kDosOk);
  EXPECT_EQ(l.last, kDosNoMoreFiles);

  // Exactly the directory's entries, by their DOS names.
  std::vector<std::string> hosts;
  // Reads the directory by itself, past the code under test. readdir gives "." and ".." too, and
  // FsDosNames leaves these as they are, so they belong to the expected set.
  DIR* d = opendir(tree.Root().c_str());
  while (dirent* de = readdir(d))
    hosts.push_back(de->d_name);
  closedir(d);
  // Multisets rather than sets, so that an entry delivered twice is a difference.
  std::multiset<std::string> expected, got;
  for (const FsNamePair& p : FsDosNames(hosts))
    expected.insert(p.dos);
  for (const std::string& n : l.Names())
    got.insert(n);
  EXPECT_EQ(got, expected);

  // Ascending keys: each entry goes to the list's tail after one comparison.
  std::vector<std::string> names = l.Names();
  // Strictly ascending, so two equal keys fail as well. Starting at 1 also keeps an empty list
  // from being indexed.
  for (std::size_t i = 1; i < names.size(); ++i) {
    EXPECT_LT(KeyOf(names[i - 1]), KeyOf(names[i])) << names[i - 1] << " before " << names[i];
  }
  EXPECT_THAT(names, ElementsAre(".", "..", "ABC", "abc.t", "ABC.TXT", "ABCD", "BASHRC~1",
                                 "big.bin", "CMAKEL~1.TXT", "dangling", "fifo", "locked", "README",
                                 "readme.txt", "sub", "ZEBRA~1.LON", "Zed.z", "_under", "~tilde"));
}

TEST_F(DosFsTest, DotEntriesInASubdirectoryButNotAtTheRoot) {
  tree.MakeSample();
  EXPECT_THAT(SearchAll(tree.Dos("SUB\\*.*")).Names(), ElementsAre(".", "..", "inner.c"));
  // Lists the real root of the host, so only names that can be relied on there are checked.
  Listing root = SearchAll("C:\\*.*");
  ASSERT_EQ(root.first, kDosOk);
  EXPECT_FALSE(root.Find("."));
  EXPECT_FALSE(root.Find(".."));
  EXPECT_TRUE(root.Find("tmp"));
  // A last part of "." or ".." names that entry.
  EXPECT_THAT(SearchAll(tree.Dos("SUB\\.")).Names(), ElementsAre("."));
  EXPECT_THAT(SearchAll(tree.Dos("SUB\\..")).Names(), ElementsAre(".."));
  EXPECT_EQ(SearchAll("C:\\.").first, kDosNoMoreFiles);
}

TEST_F(DosFsTest, AttributesSizesAndKinds) {
  tree.MakeSample();
  Listing l = SearchAll(tree.Dos("*.*"));
  ASSERT_EQ(l.first, kDosOk);
  struct Case {
    const char* name;
    std::uint8_t attr;
    std::int64_t size;
  };
  // A leading dot makes a file hidden, and what is neither file nor directory counts as system.
  // Directories report size 0. The size of big.bin is 10 * 2^30 = 10737418240, which a 32-bit size
  // could not hold. Its operand has to be 64 bits wide before the shift.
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
    // Stops the test at a missing entry, since the lines below read through the pointer.
    ASSERT_TRUE(f) << c.name;
    EXPECT_EQ(f->attr, c.attr) << c.name;
    EXPECT_EQ(f->size, c.size) << c.name;
  }
  // A broken link reports its own data: a link is neither file nor directory.
  ASSERT_TRUE(l.Find("dangling"));
  EXPECT_EQ(l.Find("dangling")->attr, kAttrSystem);
}

TEST_F(DosFsTest, HiddenSystemAndDirectoriesOnlyWhenAsked) {
  tree.MakeSample();
  // Found with every attribute set, as plain files need not be asked for.
  const std::vector<std::string> plain = {"big.bin", "CMAKEL~1.TXT", "README", "readme.txt"};
  struct Case {
    std::uint16_t attr_set;
    std::vector<std::string> extra;
  };
  // Each row adds only the kind it asks for. Read-only and archive add nothing, because files with
  // those attributes are delivered anyway.
  const Case cases[] = {
      {0x00, {}},
      {kAttrReadOnly | kAttrArchive, {}},
      {kAttrHidden, {"BASHRC~1"}},
      {kAttrSystem, {"dangling", "fifo"}},
      {kAttrDirectory, {".", "..", "locked", "sub"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want = plain;
    want.insert(want.end(), c.extra.begin(), c.extra.end());
    // The extra names were put at the end. Sorting by the list's key restores the order in which a
    // search delivers them, since the comparison below goes by position.
    std::sort(want.begin(), want.end(),
              [](const std::string& a, const std::string& b) { return KeyOf(a) < KeyOf(b); });
    EXPECT_THAT(SearchAll(tree.Dos("*.*"), c.attr_set).Names(), ElementsAreArray(want))
        << c.attr_set;
  }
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
  // One class of permission bits decides: the owner's for the owner, else the group's for a
  // member, else the rest. So "grpw" is writable through its group, while "ownerro" (0466) is
  // read-only for its owner although everybody else may write it.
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
    // One bit for each failing case, a missing file included. A result of 5 means cases 0 and 2,
    // and seven cases give at most 127.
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
  // A stamp holds year - 1980, month, day, hour, minute and seconds / 2, from the top bit down.
  // For 1994-06-15 13:45:30 the date is 14 << 9 | 6 << 5 | 15 = 0x1CCF and the time 13 << 11 | 45
  // << 5 | 15 = 0x6DAF. The 7-bit year ends at 1980 + 127 = 2107.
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
  // The target does not exist, so the stamp expected below can only come from the link itself.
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
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the six
  // X's.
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
  // Turns false as soon as a time cannot be set or reads back changed. A file system that trims
  // such times would otherwise fail the test for something that is not the DOS view's doing.
  bool kept = true;
  for (const auto& c : cases) {
    std::string p = host + "/" + c.name;
    close(open(p.c_str(), O_WRONLY | O_CREAT, 0644));
    // The first entry is the access time, the second the modification time, which is the one read
    // back and checked.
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
  // Comes before the skip, because GTEST_SKIP returns from the test and would leave the directory
  // behind.
  std::filesystem::remove_all(host);
  if (!kept)
    GTEST_SKIP() << "this file system does not keep such times";
}

// Stamps are local time. Zones given as rules (no zone files needed): one
// that moves on the hour, one that moved at 00:01 local time (not on a
// quarter hour), one that moves by half an hour.
TEST(Stamps, LocalTimeAcrossOffsetChanges) {
  // In these rules the sign counts westward, so CET-1 is one hour ahead of UTC, and M3.5.0 is the
  // last Sunday in March.
  const char* zones[] = {"CET-1CEST,M3.5.0,M10.5.0/3", "NST3:30NDT,M3.2.0/0:01,M11.1.0/0:01",
                         "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0"};
  // Works out the expected stamp with localtime_r for each single instant, so it cannot share an
  // error with code that reuses an offset for neighbouring times.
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
  // TZ belongs to the process, and a failing ASSERT leaves the test early. The destructor runs on
  // every way out and puts UTC back for the tests that follow.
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
    // Steps by the hour from 2021-01-01 to 2022-01-01, both in UTC. An hour whose two ends differ
    // in offset holds a change.
    for (std::time_t t = 1609459200; t < 1640995200; t += 3600) {
      if (offset(t) == offset(t + 3600))
        continue;
      std::time_t lo = t, hi = t + 3600;
      // Halves the hour, keeping the old offset at lo and the new one at hi. Once they are one
      // second apart, hi is the first second with the new offset. This takes about 12 rounds for
      // 3600 seconds.
      while (hi - lo > 1)
        (offset((lo + hi) / 2) == offset(lo) ? lo : hi) = (lo + hi) / 2;
      changes.push_back(hi);
    }
    // Each rule goes to summer time and back once a year. Another count would mean the zone was
    // not understood, and the checks below would prove little.
    ASSERT_EQ(changes.size(), 2u);
    TempTree tree;
    std::vector<std::time_t> times;
    for (std::time_t change : changes) {
      // Seconds on either side of the change, of the minutes around it and of the quarter hours
      // around it. Offsets remembered for too long a stretch would show up here.
      for (int d : {-3600, -901, -900, -899, -61, -1, 0, 1, 59, 60, 61, 899, 900, 901, 3600}) {
        times.push_back(change + d);
        std::string name = "t";  // not "t" + string: g++ 12 warns falsely
        name += std::to_string(times.size());
        tree.File(name);
        tree.Stamp(name, change + d);
      }
    }
    Listing l = SearchAll(tree.Dos("*.*"));
    // The name was made after the push, so times[0] belongs to "t1"; hence i + 1.
    for (std::size_t i = 0; i < times.size(); ++i) {
      std::string name = "t";
      name += std::to_string(i + 1);
      const FsFound* f = l.Find(name);
      ASSERT_TRUE(f);
      EXPECT_EQ(f->stamp, pack(times[i])) << "at " << times[i];
    }
  }
}

TEST_F(DosFsTest, FailuresGiveDosCodes) {
  tree.MakeSample();
  struct Case {
    std::string path;
    std::uint16_t code;
  };
  // A directory that exists but holds no match gives kDosNoMoreFiles, while a bad way there gives
  // kDosPathNotFound. The ".." after README must not simply cancel it in the text: every part
  // passed on the way has to be a directory.
  const Case cases[] = {
      {tree.Dos("*.XYZ"), kDosNoMoreFiles},
      {tree.Dos("SUB\\"), kDosNoMoreFiles},  // an empty mask matches nothing
      {tree.Dos("NOSUCH\\*.*"), kDosPathNotFound},
      {tree.Dos("README\\*.*"), kDosPathNotFound},
      {tree.Dos("README\\..\\*.*"), kDosPathNotFound},  // a file is no directory on the way
      {tree.Dos("README\\.\\*.*"), kDosPathNotFound},
      {"A:\\*.*", kDosPathNotFound},
      {"XY:*.*", kDosPathNotFound},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SearchAll(c.path).first, c.code) << c.path;
  // Starts with all bits set, so the 0 checked below proves that the call writes the value even
  // when it fails.
  std::uint16_t attr = 0xFFFF;
  EXPECT_EQ(FsGetAttributes(tree.Dos("README\\.").c_str(), &attr), kDosPathNotFound);
  EXPECT_EQ(attr, 0);
  std::string locked = tree.Dos("LOCKED\\*.*");
  EXPECT_EQ(SearchAll(locked).first, kDosOk);
  if (CanRunAsNobody()) {
    EXPECT_EQ(RunAsNobody([&] { return SearchAll(locked).first; }), kDosAccessDenied);
  }
}

TEST_F(DosFsTest, AbandonedSearchesAreBounded) {
  tree.MakeSample();
  std::vector<std::uint32_t> handles;
  // Twelve searches are begun and none is finished. Eight are kept, so 12 - 8 = 4 must be gone,
  // the first four handles.
  for (int i = 0; i < 12; ++i) {
    std::uint32_t h = 0;
    FsFound f;
    ASSERT_EQ(FsFindFirst(tree.Dos("*.*").c_str(), 0x3F, &h, &f), kDosOk);
    handles.push_back(h);
  }
  FsFound f;
  // The oldest were dropped; the newest eight go on.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(FsFindNext(handles[i], &f), kDosNoMoreFiles) << i;
  for (int i = 4; i < 12; ++i) {
    EXPECT_EQ(FsFindNext(handles[i], &f), kDosOk) << i;
    // FsFindFirst already delivered ".", so ".." shows that each search kept its own place while
    // others were opened.
    EXPECT_STREQ(f.name, "..");
  }
  // A search run to its end is gone, and stays so.
  std::uint32_t h = 0;
  ASSERT_EQ(FsFindFirst(tree.Dos("SUB\\*.C").c_str(), 0x3F, &h, &f), kDosOk);
  EXPECT_STREQ(f.name, "inner.c");
  EXPECT_EQ(FsFindNext(h, &f), kDosNoMoreFiles);
  EXPECT_EQ(FsFindNext(h, &f), kDosNoMoreFiles);
  // Handle 0 names no search and is answered like one that has ended.
  EXPECT_EQ(FsFindNext(0, &f), kDosNoMoreFiles);
}

// --- Attributes of one name ----------------------------------------------

TEST_F(DosFsTest, GetAttributes) {
  tree.MakeSample();
  struct Case {
    std::string name;
    std::uint16_t code;
    std::uint16_t attr;
  };
  // READ?E would match README as a mask, yet here it names nothing. The way is still checked
  // first, so a wildcard below a missing directory reports the path.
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

// --- Drive space ------------------------------------------------------------

TEST(DriveSpace, TrueFiguresOverrideAndInvalidDrives) {
  // Clears any override, so the first checks see the figures of the real file system.
  FsSetDriveSpaceOverride(nullptr);
  EXPECT_GT(FsDriveSize(0), 0);
  EXPECT_GE(FsDriveFree(0), 0);
  EXPECT_LE(FsDriveFree(0), FsDriveSize(0));
  // Drives are counted from 1 here, with 0 for the current one, so 3 is C:.
  EXPECT_EQ(FsDriveSize(3), FsDriveSize(0));

  // The function ignores its argument and would give figures for any drive, so the -1 below shows
  // that invalid drives are turned away before it counts. The size is 5 * 2^40 bytes, far past 32
  // bits.
  FsSetDriveSpaceOverride([](std::uint8_t) { return FsSpace{std::int64_t{5} << 40, 2048000}; });
  EXPECT_EQ(FsDriveSize(0), std::int64_t{5} << 40);
  EXPECT_EQ(FsDriveFree(3), 2048000);
  for (int d : {1, 2, 4, 26, 255}) {
    const auto drive = static_cast<std::uint8_t>(d);
    // The drive is a byte, which a stream would print as a character; as an int it appears as a
    // number.
    EXPECT_EQ(FsDriveFree(drive), -1) << int{drive};
    EXPECT_EQ(FsDriveSize(drive), -1) << int{drive};
  }
  // The override stays in force until it is replaced, so it must not outlive this test.
  FsSetDriveSpaceOverride(nullptr);
}

// --- Current directory ------------------------------------------------------

TEST_F(DosFsTest, CurrentDirectoryRoundTrip) {
  tree.MakeSample();
  tree.Dir("My Projects/deep");
  // This call counts from 0, so C: is 2, while FsCurrentDir and the drive space calls count from
  // 1.
  EXPECT_EQ(FsCurrentDrive(), 2);
  ASSERT_EQ(FsChangeDir(tree.Dos().c_str()), kDosOk);
  EXPECT_EQ(CurrentHost(), tree.Root());
  // substr(3) drops "C:\", as FsCurrentDir leaves out the drive and the leading backslash.
  EXPECT_EQ(CurrentDos(), tree.Dos().substr(3));
  ASSERT_EQ(FsChangeDir("myproj~1\\DEEP"), kDosOk);
  EXPECT_EQ(CurrentHost(), tree.Host("My Projects/deep"));
  // The directory entered as DEEP is reported as "deep": the result is built from the entries' DOS
  // names, not from what was typed.
  EXPECT_EQ(CurrentDos(), tree.Dos().substr(3) + "\\MYPROJ~1\\deep");
  // What the runtime reads can be handed back to it.
  Text here = RuntimeCurrentDir();
  EXPECT_EQ(here.Str(), tree.Dos() + "\\MYPROJ~1\\deep");
  // Moves two levels up first, so that handing the saved path back has a visible effect.
  ASSERT_EQ(FsChangeDir("..\\.."), kDosOk);
  ChangeCurrentDir(here.View());
  EXPECT_EQ(CurrentHost(), tree.Host("My Projects/deep"));
  ChangeCurrentDir("C:");  // a drive alone changes nothing
  EXPECT_EQ(CurrentHost(), tree.Host("My Projects/deep"));
  ChangeCurrentDir("q:\\");  // another drive: ignored
  EXPECT_EQ(CurrentHost(), tree.Host("My Projects/deep"));
  ChangeCurrentDir("c:\\");
  EXPECT_EQ(CurrentHost(), "/");
  EXPECT_EQ(RuntimeCurrentDir().Str(), "C:\\");
  EXPECT_EQ(CurrentDos(), "");
  char buf[64];
  EXPECT_FALSE(FsCurrentDir(1, buf));
}

TEST_F(DosFsTest, ChangeDirectoryFailures) {
  tree.MakeSample();
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  EXPECT_EQ(FsChangeDir("NOSUCH"), kDosPathNotFound);
  EXPECT_EQ(FsChangeDir("README"), kDosPathNotFound);
  EXPECT_EQ(FsChangeDir("A:\\"), kDosPathNotFound);
  EXPECT_EQ(FsChangeDir(""), kDosPathNotFound);
  // After four refusals the working directory must be where it was.
  EXPECT_EQ(CurrentHost(), tree.Root());
}

TEST_F(DosFsTest, ChangeDirectoryRefusedWhereItCannotList) {
  if (!CanRunAsNobody())
    GTEST_SKIP() << kNeedsRoot;
  tree.MakeSample();
  // 0311 lets others enter but not list, and 0644 below lets them list but not enter. Either one
  // alone is not enough for a change of directory.
  tree.Dir("xonly", 0311);
  tree.Dir("ronly", 0644);
  tree.Dir("open", 0755);
  const std::string dos = tree.Dos();
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  int rc = RunAsNobody([&] {
    if (FsChangeDir("LOCKED") != kDosAccessDenied)
      return 1;
    if (FsChangeDir("XONLY") != kDosAccessDenied)
      return 2;
    if (FsChangeDir((dos + "\\RONLY").c_str()) != kDosAccessDenied)
      return 3;
    // Checked before the change that succeeds, so a refused call that moved anyway would be
    // noticed.
    if (CurrentHost() != tree.Root())
      return 4;
    if (FsChangeDir("OPEN") != kDosOk || CurrentHost() != tree.Host("open"))
      return 5;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  // Root may list it.
  EXPECT_EQ(FsChangeDir("LOCKED"), kDosOk);
}

TEST_F(DosFsTest, CurrentDirectoryPathsStopAt59Characters) {
  // "TMP\pkXXXXXX" is 12 characters; five more of 9 make 57.
  const std::string five = "AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA";
  // "\B" adds two characters to the 57, giving 59, the longest path accepted. "\BB" adds three and
  // gives 60, one too many.
  tree.Dir(five + "/B");
  tree.Dir(five + "/BB");
  ASSERT_EQ(chdir(tree.Host(five).c_str()), 0);
  ASSERT_EQ(CurrentDos().size(), 57u);
  EXPECT_EQ(FsChangeDir("BB"), kDosPathNotFound);
  EXPECT_EQ(CurrentHost(), tree.Host(five));
  ASSERT_EQ(FsChangeDir("B"), kDosOk);
  EXPECT_EQ(CurrentDos().size(), 59u);
  // Started somewhere deeper: the current directory cannot be described.
  ASSERT_EQ(chdir(tree.Host(five + "/BB").c_str()), 0);
  char buf[64];
  EXPECT_FALSE(FsCurrentDir(0, buf));
  EXPECT_EQ(RuntimeCurrentDir().Str(), "C:\\");
  // Leaving must work even where the current path cannot be described, since the target is short
  // enough again.
  EXPECT_EQ(FsChangeDir(".."), kDosOk);
}

TEST_F(DosFsTest, CurrentDirectoryThatNoLongerExists) {
  tree.Dir("gone");
  ASSERT_EQ(chdir(tree.Host("gone").c_str()), 0);
  // The host lets the working directory be removed while the process is in it. After that it has
  // no path, and RuntimeCurrentDir falls back to the root.
  ASSERT_EQ(rmdir(tree.Host("gone").c_str()), 0);
  char buf[64];
  EXPECT_FALSE(FsCurrentDir(0, buf));
  EXPECT_EQ(RuntimeCurrentDir().Str(), "C:\\");
}

TEST_F(DosFsTest, WorkingDirectoryIsThePhysicalOne) {
  tree.MakeSample();
  tree.Dir("other/inside");
  tree.Link("shortcut", "other/inside");
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  ASSERT_EQ(FsChangeDir("SHORTCUT"), kDosOk);
  // The host reports the directory behind the link, so the link's own name is gone from the path.
  // From here ".." leads to "other" and not to the tree's root, where the link stands.
  EXPECT_EQ(CurrentHost(), tree.Host("other/inside"));
  EXPECT_EQ(CurrentDos(), tree.Dos().substr(3) + "\\other\\inside");
  ASSERT_EQ(FsChangeDir(".."), kDosOk);
  EXPECT_EQ(CurrentHost(), tree.Host("other"));
  // Through a link in the middle of a path too.
  EXPECT_EQ(FsResolve(tree.Dos("SHORTCUT\\..\\INSIDE")).host, tree.Host("other/inside"));
}

}  // namespace

}  // namespace pickfile
