// The DOS names of host entries: 8.3 names as they are, aliases for the
// rest, numbered in the host's byte order whatever the listing's order.
#include <pickfile/platform/dos/dos_fs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dos_fs_fixture.h"

namespace pickfile {

namespace {

std::map<std::string, std::string> NameMap(const std::vector<std::string>& hosts) {
  std::map<std::string, std::string> m;
  for (const FsNamePair& p : FsDosNames(hosts))
    m[p.host] = p.dos;
  return m;
}

struct NameCase {
  const char* what;
  std::vector<std::string> hosts;
  std::vector<std::pair<std::string, std::string>> expect;  // host, DOS name
};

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
    std::map<std::string, std::string> got = NameMap(c.hosts);
    for (const auto& [host, dos] : c.expect)
      EXPECT_EQ(got[host], dos) << host;
  }
}

TEST(DosNames, FromTenOnTheBaseGetsShorter) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 1200; ++i) {
    char name[32];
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
    std::string n = "IMG_" + std::to_string(1000 + i * 7 % 40) + ".jpeg";
    hosts.push_back(n);
    hosts.push_back(n + ".xmp");
  }
  for (int i = 0; i < 300; ++i)
    hosts.push_back("same-long-stem-for-all-of-these-" + std::to_string(i * 37 % 300));
  std::vector<std::string> sorted = hosts;
  std::sort(sorted.begin(), sorted.end());
  std::map<std::string, std::string> got = NameMap(hosts);
  // Within one base and extension, numbers rise with the host names.
  std::map<std::string, int> last;
  for (const std::string& h : sorted) {
    const std::string& dos = got[h];
    std::size_t tilde = dos.rfind('~');
    ASSERT_NE(tilde, std::string::npos) << h;
    int number = std::atoi(dos.c_str() + tilde + 1);
    std::string group = h.substr(0, 6) +
                        dos.substr(dos.find('.') == std::string::npos ? dos.size() : dos.find('.'));
    EXPECT_GT(number, last[group]) << h << " as " << dos;
    last[group] = number;
  }
  EXPECT_EQ(got["IMG_1000.jpeg"], "IMG_10~1.JPE");
  EXPECT_EQ(got["IMG_1000.jpeg.xmp"], "IMG_10~1.XMP");
  EXPECT_EQ(got["same-long-stem-for-all-of-these-0"], "SAME-L~1");
  EXPECT_EQ(got["same-long-stem-for-all-of-these-299"], "SAME~223");  // the 223rd in byte order
}

// Groups of different bases can meet once the number shortens the base.
TEST(DosNames, ShortenedBasesOfTwoGroupsDoNotCollide) {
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
  std::reverse(hosts.begin(), hosts.end());
  EXPECT_EQ(NameMap(hosts), first);
  std::rotate(hosts.begin(), hosts.begin() + 3, hosts.end());
  EXPECT_EQ(NameMap(hosts), first);
  // Unique with letters folded, and every one fits 8.3.
  std::set<std::string> seen;
  for (const auto& [host, dos] : first) {
    EXPECT_TRUE(seen.insert(Folded(dos)).second) << dos;
    std::size_t dot = dos.find('.');
    EXPECT_LE(dos.substr(0, dot).size(), 8u) << dos;
    if (dot != std::string::npos) {
      EXPECT_LE(dos.size() - dot - 1, 3u) << dos;
    }
  }
}

// Longer than a host name can be, but the numbering still goes by all of it.
TEST(DosNames, OverlongNamesAreOrderedWhole) {
  std::vector<std::string> hosts = {std::string(300, 'x') + "b.ext",
                                    std::string(300, 'x') + "a.ext"};
  std::map<std::string, std::string> got = NameMap(hosts);
  EXPECT_EQ(got[hosts[1]], "XXXXXX~1.EXT");
  EXPECT_EQ(got[hosts[0]], "XXXXXX~2.EXT");
  std::swap(hosts[0], hosts[1]);
  EXPECT_EQ(NameMap(hosts), got);
}

// A name that ends where eight bytes of another end, and names that go on from
// it, in runs too small and too large for a radix pass.
TEST(DosNames, APrefixSortsFirst) {
  for (int extra : {1, 3, 100}) {
    // "other-name" keeps the x's from being a prefix that all names share.
    std::vector<std::string> hosts = {std::string(32, 'x'), "other-name"};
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
  std::sort(hosts.begin(), hosts.end());
  std::map<std::string, std::string> out;
  std::set<std::string> taken;
  for (const std::string& h : hosts) {
    if (FsDosNameAlone(h) == h) {
      out[h] = h;
      taken.insert(Folded(h));
    }
  }
  std::map<std::string, int> next;
  for (const std::string& h : hosts) {
    const std::string first = FsDosNameAlone(h);  // base~1.ext
    if (first == h)
      continue;
    const std::size_t dot = std::min(first.find('.'), first.size());
    const std::string base = first.substr(0, first.rfind('~', dot));
    const std::string ext = first.substr(dot);
    int& n = next[base + ext];
    if (n == 0)
      n = 1;
    for (;; ++n) {
      std::string digits = std::to_string(n);
      std::string alias = base.substr(0, 7 - digits.size()) + "~" + digits + ext;
      if (taken.insert(alias).second) {
        out[h] = alias;
        break;
      }
    }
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
      std::snprintf(name, sizeof name, "file0%d%04d.dat", g, (i * 37) % 150);
      hosts.push_back(name);
    }
  }
  for (int i = 0; i < 40; ++i) {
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
    hosts.push_back(taken);
  }
  const std::map<std::string, std::string> want = NumberedOneByOne(hosts);
  const std::map<std::string, std::string> got = NameMap(hosts);
  ASSERT_EQ(got.size(), want.size());
  for (const auto& [host, dos] : want)
    EXPECT_EQ(got.at(host), dos) << host;
  // The groups really did meet: "fil e010" to "fil e019" come first in byte
  // order and take FILE01~1 to FILE01~9 and FILE0~10, so "file01..." goes
  // on past the numbers of FILE00 as well.
  EXPECT_EQ(got.at("fil e010.dat"), "FILE01~1.DAT");
  EXPECT_EQ(got.at("file010000.dat").rfind("FILE~", 0), 0u) << got.at("file010000.dat");
  EXPECT_EQ(got.at("file080149.dat").rfind("FIL~", 0), 0u) << got.at("file080149.dat");
}

TEST(DosNames, FromTheNameAlone) {
  EXPECT_EQ(FsDosNameAlone("My Projects"), "MYPROJ~1");
  EXPECT_EQ(FsDosNameAlone("makefile"), "makefile");
  EXPECT_EQ(FsDosNameAlone("CMakeLists.txt"), "CMAKEL~1.TXT");
  EXPECT_EQ(FsDosNameAlone(".."), "..");
}

}  // namespace

}  // namespace pickfile
