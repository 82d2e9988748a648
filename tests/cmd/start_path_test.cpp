#include <pickfile/cmd/start_path.h>

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "temp_tree.h"

namespace pickfile {

namespace {

struct Case {
  const char* path;
  const char* start_dir;
  const char* mask;
  const char* error;
};

// The tree: src/ (CMakeLists.txt, main.cpp), notes.txt, a\b.txt (a host
// name with a backslash), C: (a directory that looks like a drive).
class StartPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.File("src/CMakeLists.txt");
    tree.File("src/main.cpp");
    tree.File("notes.txt");
    tree.File("a\\b.txt");
    tree.Dir("C:");
    const char* home = getenv("HOME");
    saved_home = home ? home : "";
    had_home = home != nullptr;
    setenv("HOME", tree.Root().c_str(), 1);
  }
  void TearDown() override {
    if (had_home)
      setenv("HOME", saved_home.c_str(), 1);
    else
      unsetenv("HOME");
  }
  // "{r}" in a text stands for the tree's root.
  std::string At(std::string s) const {
    for (std::size_t k; (k = s.find("{r}")) != std::string::npos;)
      s.replace(k, 3, tree.Root());
    return s;
  }

  void Check(const Case& c) const {
    StartPlace got = ResolveStartPath(At(c.path));
    EXPECT_EQ(got.error, At(c.error)) << c.path;
    EXPECT_EQ(got.start_dir, At(c.start_dir)) << c.path;
    EXPECT_EQ(got.mask, c.mask) << c.path;
  }

  TempTree tree;
  std::string saved_home;
  bool had_home = false;
};

TEST_F(StartPathTest, AbsoluteAndHomePaths) {
  const Case cases[] = {
      {"", "", "", ""},
      {"{r}", "{r}", "", ""},
      {"{r}/src/", "{r}/src/", "", ""},
      {"/", "/", "", ""},
      // A pattern is kept as typed; the picker upper-cases it in the field.
      {"{r}/src/*.cpp", "{r}/src", "*.cpp", ""},
      {"/*.cfg", "/", "*.cfg", ""},
      {"{r}/src/ma?n.*", "{r}/src", "ma?n.*", ""},
      // An existing entry lists alone, under the name the list shows.
      {"{r}/src/main.cpp", "{r}/src", "main.cpp", ""},
      {"{r}/src/CMakeLists.txt", "{r}/src", "CMAKEL~1.TXT", ""},
      {"{r}/a\\b.txt", "{r}", "A_B~1.TXT", ""},
      {"~", "{r}", "", ""},
      {"~/src/*.cpp", "{r}/src", "*.cpp", ""},
      {"~root", "/root", "", ""},
      // A name that matches nothing is a mistake, not an empty pattern.
      {"{r}/missing", "", "", "cannot start in {r}/missing: No such file or directory"},
      {"{r}/missing/*.c", "", "", "cannot start in {r}/missing: No such file or directory"},
      {"{r}/notes.txt/", "", "", "cannot start in {r}/notes.txt/: Not a directory"},
      {"{r}/notes.txt/*.c", "", "", "cannot start in {r}/notes.txt: Not a directory"},
      {"~nosuchuser9/x", "", "", "cannot start in ~nosuchuser9: No such file or directory"},
  };
  for (const Case& c : cases)
    Check(c);
}

TEST_F(StartPathTest, RelativePathsAndDosSpecs) {
  CwdGuard cwd;
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  const Case cases[] = {
      {"src", "src", "", ""},
      {"src/*.c", "src", "*.c", ""},
      {"*.txt", "", "*.txt", ""},
      {"notes.txt", "", "notes.txt", ""},
      {"missing", "", "", "cannot start in missing: No such file or directory"},
      // The host's own directory wins over a drive-like reading.
      {"C:", "C:", "", ""},
      {"C:\\USR\\BIN\\*.*", "", "C:\\USR\\BIN\\*.*", ""},
      {"c:*.txt", "", "c:*.txt", ""},
      {"SRC\\*.CPP", "", "SRC\\*.CPP", ""},
  };
  for (const Case& c : cases)
    Check(c);
}

// A directory whose DOS path (C:\TMP\PKxxxxxx then six 8-letter parts) is
// longer than the 59 characters the mask field leaves it.
std::string MakeTooDeep(TempTree& tree) {
  std::string deep;
  for (int i = 0; i < 6; ++i) {
    deep += (i ? "/" : "") + std::string("abcdefgh");
    tree.Dir(deep);
  }
  return deep;
}

TEST_F(StartPathTest, AStartTooDeepForTheFieldIsRefusedOneThatFitsIsEntered) {
  CwdGuard cwd;
  std::string deep = MakeTooDeep(tree);
  std::string fits = deep.substr(0, deep.rfind('/'));
  struct Want {
    std::string start_dir;  // as ResolveStartPath gives it
    std::string mask;
    std::string error;
    std::string cwd;  // where the process stands after
  };
  const Want cases[] = {
      {tree.Host(fits), "", "", tree.Host(fits)},
      {tree.Host(fits), "*.c", "", tree.Host(fits)},
      {tree.Host(deep), "",
       "cannot start in " + tree.Host(deep) + ": its DOS path is longer than the mask field holds",
       ""},
      // The pattern would have listed C:\'s entries of that name.
      {tree.Host(deep), "etc",
       "cannot start in " + tree.Host(deep) + ": its DOS path is longer than the mask field holds",
       ""},
      {tree.Host("missing"), "",
       "cannot start in " + tree.Host("missing") + ": No such file or directory", tree.Root()},
  };
  for (const Want& c : cases) {
    ASSERT_EQ(chdir(tree.Root().c_str()), 0);
    StartPlace start{c.start_dir, c.mask, {}};
    EXPECT_EQ(EnterStartDir(start), c.error) << c.start_dir;
    if (c.error.empty()) {
      EXPECT_EQ(start.start_dir, "");  // the pick starts where the process stands
      EXPECT_EQ(start.mask, c.mask);
    }
    if (!c.cwd.empty()) {
      char here[4096];
      ASSERT_NE(getcwd(here, sizeof here), nullptr);
      EXPECT_EQ(std::string(here), c.cwd) << c.start_dir;
    }
  }
  // No PATH: nothing is checked, the current directory is the pick's.
  ASSERT_EQ(chdir(tree.Host(deep).c_str()), 0);
  StartPlace none;
  EXPECT_EQ(EnterStartDir(none), "");
}

}  // namespace

}  // namespace pickfile
