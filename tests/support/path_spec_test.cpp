/*
 * Checks how a typed path is split into a search spec and a directory, with real files and
 * directories to look up. SplitSpec gets most of the cases; AttrOfPath and EndsAtDirectory are
 * tested on their own. The tree is built once for the suite and only read by the tests, so they
 * can run in any order. Expected paths are in upper case, and each output is preset to a marker so
 * that one left unassigned can be recognised.
 */
#include <pickfile/support/path_spec.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <pickfile/support/dos_services.h>

namespace pickfile {

namespace {

// A small tree under /tmp, every name 8.3-shaped so no alias gets in the way:
//   readme.txt            a file
//   tools/  tools/a.txt   a directory and a file in it
//   tools.old/            a directory with an extension
//   aaaaaaa1/.../aaaaaaa6 a chain whose DOS path is exactly 69 characters long,
//     holding abcdef/ (76), abcdefg/ (77), ab.txt (76) and abcde.txt (79)
class PathSpecTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A writable array, because mkdtemp puts the name it chose in place of the X characters.
    char tmpl[] = "/tmp/psXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    host_root_ = tmpl;
    dos_root_ = "C:" + host_root_;
    for (char& c : dos_root_) {
      if (c == '/')
        c = '\\';
    }
    // 13 characters of host path plus the drive and colon. The length tests build on this number,
    // so a longer template would move their limits.
    ASSERT_EQ(dos_root_.size(), 15u);

    MakeFile("readme.txt");
    MakeDir("tools");
    MakeFile("tools/a.txt");
    MakeDir("tools.old");
    std::string chain;
    // Parents come first, since mkdir makes one level at a time. Each level adds 9 characters to
    // the DOS path, so six of them give 15 + 54 = 69.
    for (int i = 1; i <= 6; ++i) {
      chain += (i > 1 ? "/" : "") + std::string("aaaaaaa") + std::to_string(i);
      MakeDir(chain);
    }
    chain_ = chain;
    MakeDir(chain + "/abcdef");
    MakeDir(chain + "/abcdefg");
    MakeFile(chain + "/ab.txt");
    MakeFile(chain + "/abcde.txt");
  }

  static void TearDownTestSuite() {
    std::error_code ec;
    // The root stays empty when mkdtemp failed, and then there is nothing to remove. The error
    // code keeps a failed removal from throwing.
    if (!host_root_.empty())
      std::filesystem::remove_all(host_root_, ec);
  }

  static void MakeDir(const std::string& rel) {
    ASSERT_EQ(mkdir((host_root_ + "/" + rel).c_str(), 0755), 0) << rel;
  }
  // An empty file is enough, as the tests look at names and attributes and not at contents.
  static void MakeFile(const std::string& rel) {
    int fd = open((host_root_ + "/" + rel).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << rel;
    close(fd);
  }

  // The fixture's DOS path, upper-cased as SplitSpec hands it back.
  static std::string Up(std::string s) {
    for (char& c : s) {
      if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 0x20);
    }
    return s;
  }
  static std::string Root() { return dos_root_; }
  // Spells the same six levels as the set-up, with backslashes and the drive in front.
  static std::string Chain() {
    std::string c = dos_root_;
    for (int i = 1; i <= 6; ++i)
      c += "\\aaaaaaa" + std::to_string(i);
    return c;
  }

  static std::string host_root_;
  static std::string dos_root_;
  static std::string chain_;
};

std::string PathSpecTest::host_root_;
std::string PathSpecTest::dos_root_;
std::string PathSpecTest::chain_;

// Has lower-case letters and so cannot equal an upper-cased result.
constexpr std::string_view kUnset = "<unset>";

// The outputs are judged separately from the result: xy:file.txt is refused and yet leaves its
// upper-cased spec in search, while dir is untouched.
struct SplitCase {
  std::string name;
  std::string spec;
  bool result;
  std::optional<std::string> search;  // nullopt: not assigned
  std::optional<std::string> dir;
};

// Runs SplitSpec with sentinels in both outputs, so an output that was not
// assigned can be told from one that was.
void ExpectSplit(const SplitCase& c) {
  PathText search(kUnset);
  PathText dir(kUnset);
  bool ok = SplitSpec(c.spec, search, dir);
  EXPECT_EQ(ok, c.result) << c.name;
  EXPECT_EQ(search.Str(), c.search.value_or(std::string(kUnset))) << c.name;
  EXPECT_EQ(dir.Str(), c.dir.value_or(std::string(kUnset))) << c.name;
}

// These are empty once blanks and control characters are stripped from the ends, or end in a colon
// or backslash. They are taken as a directory whether it exists or not, and *.* is added.
TEST_F(PathSpecTest, ShapesThatNeedNoLookup) {
  // 3 + 73 + 1 = 77 characters, one more than a spec that needs a lookup may have. With *.* added
  // it comes to exactly 80.
  const std::string long_dir = "c:\\" + std::string(73, 'q') + "\\";  // 77 characters
  const std::vector<SplitCase> cases = {
      {"Root", "C:\\", true, "C:\\*.*", "C:\\"},
      {"RootLower", "c:\\", true, "C:\\*.*", "C:\\"},
      {"Empty", "", true, "*.*", ""},
      {"Blank", "    ", true, "*.*", ""},
      {"ControlsOnly", "\t\r\n\x01", true, "*.*", ""},
      {"DriveColon", "  a:  ", true, "A:*.*", "A:"},
      {"MissingDirWithSlash", "c:\\nosuch\\", true, "C:\\NOSUCH\\*.*", "C:\\NOSUCH\\"},
      {"CodePageKept",
       "c:\\\x81"
       "ber\xE9\\",
       true,
       "C:\\\x81"
       "BER\xE9\\*.*",
       "C:\\\x81"
       "BER\xE9\\"},
      {"LongEndingInBackslash", long_dir, true, Up(long_dir) + "*.*", Up(long_dir)},
      {"ColonAnywhere", "xy:", true, "XY:*.*", "XY:"},
  };
  for (const auto& c : cases)
    ExpectSplit(c);
}

// An existing directory gets a backslash and *.* added, and an existing file is split after its
// last backslash. For a missing name it matters what is missing: with the directory absent the
// spec is still split and accepted, but a new name in an existing directory is refused and both
// outputs stay unassigned.
TEST_F(PathSpecTest, AbsoluteLookups) {
  const std::string root = Up(Root());
  const std::vector<SplitCase> cases = {
      {"HostDirInRoot", "c:\\tmp", true, "C:\\TMP\\*.*", "C:\\TMP\\"},
      {"ExistingDir", Root() + "\\tools", true, root + "\\TOOLS\\*.*", root + "\\TOOLS\\"},
      {"DirWithExtension", Root() + "\\tools.old", true, root + "\\TOOLS.OLD\\*.*",
       root + "\\TOOLS.OLD\\"},
      {"ExistingFile", Root() + "\\readme.txt", true, root + "\\README.TXT", root + "\\"},
      {"FileInSubdir", Root() + "\\tools\\a.txt", true, root + "\\TOOLS\\A.TXT",
       root + "\\TOOLS\\"},
      {"SurroundingControls", "\t \r" + Root() + "\\README.txt \n\x1A", true, root + "\\README.TXT",
       root + "\\"},
      {"MissingDir", Root() + "\\nosuch\\file.txt", true, root + "\\NOSUCH\\FILE.TXT",
       root + "\\NOSUCH\\"},
      {"MissingDirInnerBlank", "  " + Root() + "\\nosuch\\a b.txt  ", true,
       root + "\\NOSUCH\\A B.TXT", root + "\\NOSUCH\\"},
      {"MissingDirCodePage", Root() + "\\nosuch\\\x82t\xE9.txt", true,
       root + "\\NOSUCH\\\x82T\xE9.TXT", root + "\\NOSUCH\\"},
      {"MissingFile", Root() + "\\tools\\new.txt", false, std::nullopt, std::nullopt},
      {"MissingName", Root() + "\\nosuch", false, std::nullopt, std::nullopt},
      {"DriveColonFile", "xy:file.txt", false, "XY:FILE.TXT", std::nullopt},
      {"OtherDriveFile", "a:file.txt", true, "A:FILE.TXT", "A:"},
      {"OtherDrivePath", "a:\\x\\y", true, "A:\\X\\Y", "A:\\X\\"},
      // A wildcard name is never found by the attribute lookup.
      {"WildcardInExistingDir", Root() + "\\*.txt", false, std::nullopt, std::nullopt},
      {"WildcardInMissingDir", Root() + "\\nosuch\\*.*", true, root + "\\NOSUCH\\*.*",
       root + "\\NOSUCH\\"},
  };
  for (const auto& c : cases)
    ExpectSplit(c);
}

TEST_F(PathSpecTest, LengthLimitFallsBetween76And77) {
  // With 69 characters, a backslash and a name of 6 make 76, and one of 7 makes 77. Blanks and
  // controls at the ends do not count, so the padded row passes with 80 typed characters. In the
  // last row 79 + 3 is 82, so the search spec keeps only the first star.
  const std::string chain = Up(Chain());
  ASSERT_EQ(chain.size(), 69u);
  const std::vector<SplitCase> cases = {
      // 76 characters: looked up; the all-files spec fills the 80 exactly.
      {"Dir76", Chain() + "\\abcdef", true, chain + "\\ABCDEF\\*.*", chain + "\\ABCDEF\\"},
      {"File76", Chain() + "\\ab.txt", true, chain + "\\AB.TXT", chain + "\\"},
      {"Dir76Padded", "   " + Chain() + "\\abcdef\t", true, chain + "\\ABCDEF\\*.*",
       chain + "\\ABCDEF\\"},
      // 77 characters: refused though it exists.
      {"Dir77", Chain() + "\\abcdefg", false, std::nullopt, std::nullopt},
      {"File79", Chain() + "\\abcde.txt", false, std::nullopt, std::nullopt},
      // Ending at a directory, it needs no lookup, so no limit applies; the
      // outputs keep what fits their 80 characters.
      {"Missing79Backslash", Chain() + "\\nosuchxy\\", true,
       (chain + "\\NOSUCHXY\\*.*").substr(0, 80), chain + "\\NOSUCHXY\\"},
  };
  // Rows 0 and 3 stand on either side of the limit; these indexes have to follow if rows are
  // moved.
  ASSERT_EQ(cases[0].spec.size(), 76u);
  ASSERT_EQ(cases[3].spec.size(), 77u);
  for (const auto& c : cases)
    ExpectSplit(c);
}

// Relative specs are looked up in the current directory.
TEST_F(PathSpecTest, RelativeLookups) {
  // The current directory belongs to the whole process, so it is saved here and set back at the
  // end. ExpectSplit records failures without leaving the test, so a wrong row does not prevent
  // that.
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(host_root_.c_str()), 0);
  const std::vector<SplitCase> cases = {
      {"File", "readme.txt", true, "README.TXT", ""},
      {"DriveFile", "c:readme.txt", true, "C:README.TXT", "C:"},
      {"Dir", "tools", true, "TOOLS\\*.*", "TOOLS\\"},
      {"DriveDir", "c:tools.old", true, "C:TOOLS.OLD\\*.*", "C:TOOLS.OLD\\"},
      {"FileInDir", "tools\\a.txt", true, "TOOLS\\A.TXT", "TOOLS\\"},
      {"MissingDir", "nosuch\\file.txt", true, "NOSUCH\\FILE.TXT", "NOSUCH\\"},
      {"DriveMissingDir", "c:nosuch\\x.txt", true, "C:NOSUCH\\X.TXT", "C:NOSUCH\\"},
      {"MissingFile", "file.txt", false, std::nullopt, std::nullopt},
      {"Dot", ".", true, ".\\*.*", ".\\"},
      {"DotDot", "..", true, "..\\*.*", "..\\"},
  };
  for (const auto& c : cases)
    ExpectSplit(c);
  ASSERT_EQ(chdir(saved), 0);
}

TEST_F(PathSpecTest, OutputsMayBeTheSameVariable) {
  PathText both("x");
  EXPECT_TRUE(SplitSpec(Root() + "\\tools", both, both));
  // The directory is what remains, so it has to be written after the search spec.
  EXPECT_EQ(both.Str(), Up(Root()) + "\\TOOLS\\");
}

TEST_F(PathSpecTest, AttrOfPathLooksUpTheFirst79Characters) {
  // Preset with all bits on, so that the 0 expected after a failed lookup must have been written
  // by the call.
  std::uint16_t attr = 0xFFFF;
  EXPECT_EQ(AttrOfPath(Root() + "\\tools", attr), 0);
  // 10h is the DOS directory bit.
  EXPECT_NE(attr & 0x10, 0);

  attr = 0xFFFF;
  EXPECT_EQ(AttrOfPath(Root() + "\\readme.txt", attr), 0);
  EXPECT_EQ(attr & 0x10, 0);

  attr = 0xFFFF;
  // 2 is the DOS code for a missing file, 3 further down the one for a missing directory on the
  // way to it. DosResult holds the same code as the return value.
  EXPECT_EQ(AttrOfPath(Root() + "\\missing.txt", attr), 2);
  EXPECT_EQ(attr, 0);
  EXPECT_EQ(DosServices().DosResult, 2);

  attr = 0xFFFF;
  EXPECT_EQ(AttrOfPath(Root() + "\\nosuch\\missing.txt", attr), 3);
  EXPECT_EQ(attr, 0);

  // 79 characters name the file; what follows is cut off.
  const std::string file79 = Chain() + "\\abcde.txt";
  ASSERT_EQ(file79.size(), 79u);
  attr = 0xFFFF;
  // Looked up whole, this path would lead through a file and fail; 0 shows that only the first 79
  // characters were used.
  EXPECT_EQ(AttrOfPath(file79 + "\\more\\and more", attr), 0);
  EXPECT_EQ(attr & 0x10, 0);
}

// Only the last character counts and nothing is trimmed, so a blank after the backslash makes the
// answer false. A forward slash is no separator here.
TEST(EndsAtDirectoryTest, EmptyColonOrBackslash) {
  EXPECT_TRUE(EndsAtDirectory(""));
  EXPECT_TRUE(EndsAtDirectory("C:"));
  EXPECT_TRUE(EndsAtDirectory("C:\\"));
  EXPECT_TRUE(EndsAtDirectory("\\"));
  EXPECT_FALSE(EndsAtDirectory("C:\\TOOLS"));
  EXPECT_FALSE(EndsAtDirectory("C:/"));
  EXPECT_FALSE(EndsAtDirectory("C:\\ "));
}

}  // namespace

}  // namespace pickfile
