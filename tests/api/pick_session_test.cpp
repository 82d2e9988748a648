// Picks through the entry point's own steps, on the headless terminal with
// scripted keys: where a pick starts, and the host path of what it picked.
#include <pickfile/pick_session.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/exit_chain.h>
#include "headless_env.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

// g++ 12 warns of designated initializers that leave members out.
PickOptions Options(std::string start_dir, std::string mask = {}) {
  PickOptions o;
  o.start_dir = std::move(start_dir);
  o.mask = std::move(mask);
  return o;
}

std::string Upper(std::string s) {
  for (char& c : s)
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

// The tree: CMakeLists.txt, Makefile and makefile (case twins), "my
// file.txt", café.txt, a name that is not UTF-8, a link that leads nowhere,
// sub/ holding its own CMakeLists.txt.
class PickedHostPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"CMakeLists.txt", "Makefile", "makefile", "my file.txt", "café.txt",
                          "\xff\xfe.bin", "sub/CMakeLists.txt"})
      tree.File(f);
    tree.Link("dangling", "no such target");
    ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  }

  CwdGuard cwd;
  TempTree tree;
};

TEST_F(PickedHostPathTest, AnAliasComesBackAsTheNameOnDisk) {
  const std::string all = tree.Dos() + "\\*.*";
  struct Case {
    std::string mask;
    std::string dos_name;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {all, "CMAKEL~1.TXT", tree.Host("CMakeLists.txt")},
      {all, "cmakel~1.txt", tree.Host("CMakeLists.txt")},  // folded, as DOS compares
      {all, "Makefile", tree.Host("Makefile")},
      {all, "MAKEFI~1", tree.Host("makefile")},  // the later twin's alias
      {all, "MYFILE~1.TXT", tree.Host("my file.txt")},
      {all, "caf\x82.txt", tree.Host("café.txt")},  // é in code page 437
      {all, "DANGLING", tree.Host("dangling")},     // the entry the list showed
      // The directory of the scanned spec, however it was typed.
      {Upper(tree.Dos()) + "\\*.TXT", "CMAKEL~1.TXT", tree.Host("CMakeLists.txt")},
      {"*.TXT", "CMAKEL~1.TXT", tree.Host("CMakeLists.txt")},
      {"C:*.*", "CMAKEL~1.TXT", tree.Host("CMakeLists.txt")},
      {"c:/" + tree.Dos().substr(3) + "/*.*", "CMAKEL~1.TXT", tree.Host("CMakeLists.txt")},
      {tree.Dos() + "\\SUB\\*.*", "CMAKEL~1.TXT", tree.Host("sub/CMakeLists.txt")},
      {tree.Dos() + "\\SUB\\..\\*.*", "CMAKEL~1.TXT", tree.Host("CMakeLists.txt")},
      // Nothing to give: a directory, an entry gone, a drive that is not there.
      {all, "sub", std::nullopt},
      {all, "GONE.TXT", std::nullopt},
      {"D:\\*.*", "CMAKEL~1.TXT", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PickedHostPath(c.mask, c.dos_name), c.host) << c.mask << " " << c.dos_name;
}

TEST_F(PickedHostPathTest, EveryEntryOfAListedDirectoryIsFoundAgain) {
  // A spec typed for another directory than the current one.
  ASSERT_EQ(chdir("sub"), 0);
  std::vector<std::string> names = {"CMakeLists.txt", "Makefile",     "makefile", "my file.txt",
                                    "café.txt",       "\xff\xfe.bin", "dangling"};
  for (const FsNamePair& p : FsDosNames(names))
    EXPECT_EQ(PickedHostPath(tree.Dos() + "\\*.*", p.dos), tree.Host(p.host)) << p.dos;
}

class RunPickTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    tree.File("CMakeLists.txt", 12);
    tree.File("notes.txt");
    tree.File("sub/inner.c");
  }
  // What the mask field shows, trailing blanks cut.
  std::string MaskShown() const {
    std::string t = Chars(2, 14, 66);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  }
  PickStart Start(PickOptions o) {
    PickStart s = EnterPickStart(o);
    EXPECT_EQ(s.error, "");
    return s;
  }

  CwdGuard cwd;
  TempTree tree;
};

TEST_F(RunPickTest, APatternOpensTheFieldAndTheAliasComesBackReal) {
  PickStart start = Start(Options(tree.Root(), "cmake*.txt"));
  EXPECT_EQ(start.first_mask, Upper(tree.Dos()) + "\\CMAKE*.TXT");
  std::string field;
  term.on_wait = [&](HeadlessTerminal&) {
    if (field.empty())
      field = MaskShown();
  };
  term.PushKeys({kKeyEnter, kKeyEnter});  // the mask, then the one file it lists
  PickOutcome out = RunPick(start);
  EXPECT_EQ(field, Upper(tree.Dos()) + "\\CMAKE*.TXT");
  EXPECT_EQ(out.key, kKeyEnter);
  EXPECT_TRUE(out.picked);
  EXPECT_EQ(out.path, tree.Host("CMakeLists.txt"));
  EXPECT_EQ(out.dos_name, "CMAKEL~1.TXT");
  EXPECT_EQ(out.directory, tree.Root());
  EXPECT_EQ(out.note, "");
}

// The answer is the entry shown under the bar, whose status the list read
// when it showed it: the last of a list read one page at a time, with the
// directory at its foot stepped into rather than given.
TEST_F(RunPickTest, TheAnswerFromTheFootOfAListReadOnlyInPartIsComplete) {
  for (int i = 0; i < 300; ++i)
    tree.File("many/f" + std::to_string(1000 + i) + ".dat");
  tree.File("many/zzz/last.txt", 5);
  FsSetSearchThreads(1);  // no worker reads ahead: only what the list asks for is read
  PickStart start = Start(Options(tree.Host("many")));
  term.PushKeys({kKeyEnter, kKeyEnd, kKeyEnter, kKeyEnd, kKeyEnter});
  PickOutcome out = RunPick(start);
  FsSetSearchThreads(0);
  EXPECT_TRUE(out.picked);
  EXPECT_EQ(out.path, tree.Host("many/zzz/last.txt"));
  EXPECT_EQ(out.directory, tree.Host("many/zzz"));
}

TEST_F(RunPickTest, EscAfterAWalkAnswersTheDirectoryAndNoFile) {
  PickStart start = Start(Options(tree.Root()));
  EXPECT_EQ(start.first_mask, "");
  // List order: . .. CMAKEL~1.TXT notes.txt sub
  term.PushKeys({kKeyEnter, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyEnter, kKeyEsc});
  PickOutcome out = RunPick(start);
  EXPECT_EQ(out.key, kKeyEsc);
  EXPECT_FALSE(out.picked);
  EXPECT_EQ(out.path, "");
  EXPECT_EQ(out.directory, tree.Host("sub"));
}

TEST_F(RunPickTest, AFileRemovedBeforeEnterIsToldAndNotGiven) {
  PickStart start = Start(Options(tree.Root(), "notes.txt"));
  int waits = 0;
  term.on_wait = [&](HeadlessTerminal&) {
    if (++waits == 2)  // the list is up
      std::remove(tree.Host("notes.txt").c_str());
  };
  term.PushKeys({kKeyEnter, kKeyEnter});
  PickOutcome out = RunPick(start);
  EXPECT_EQ(out.key, kKeyEnter);
  EXPECT_FALSE(out.picked);
  EXPECT_EQ(out.note, "the chosen file " + Upper(tree.Dos()) + "\\notes.txt is no longer there");
}

TEST_F(RunPickTest, ADosSpecStartsInItsDirectoryAsItStands) {
  PickStart start = Start(Options({}, tree.Dos() + "\\sub\\*.c"));
  EXPECT_EQ(start.first_mask, tree.Dos() + "\\sub\\*.c");
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(std::string(here), tree.Host("sub"));
  term.PushKeys({kKeyEnter, kKeyEnter});
  PickOutcome out = RunPick(start);
  EXPECT_EQ(out.path, tree.Host("sub/inner.c"));
}

TEST_F(RunPickTest, AStartTooDeepForTheFieldOpensAtTheRootAndSaysSo) {
  std::string deep;
  for (int i = 0; i < 7; ++i)
    deep += (i ? "/" : "") + std::string("abcdefgh");
  tree.Dir(deep.substr(0, 8));
  for (std::size_t k = 17; k <= deep.size(); k += 9)
    tree.Dir(deep.substr(0, k));
  PickStart start = Start(Options(tree.Host(deep)));
  EXPECT_EQ(start.note, "the DOS path of " + tree.Host(deep) +
                            " is longer than the mask field holds, so the pick opened at C:\\");
  term.PushKey(kKeyEsc);
  PickOutcome out = RunPick(start);
  EXPECT_EQ(out.note, start.note);
  EXPECT_EQ(out.directory, tree.Host(deep));
}

TEST_F(RunPickTest, WhatCannotStartIsRefusedBeforeTheTerminal) {
  struct Case {
    PickOptions options;
    std::string error;
  };
  const Case cases[] = {
      {Options(tree.Host("missing")),
       "cannot start in " + tree.Host("missing") + ": No such file or directory"},
      {Options({}, "sub/*.c"), "the mask 'sub/*.c' is a pattern for one directory, not a path"},
      {Options({}, "*.жж"), "the mask '*.жж' has characters the picker cannot show"},
      {Options({}, std::string(70, 'A')),
       "the mask '" + std::string(70, 'A') + "' is longer than the mask field"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chdir(tree.Root().c_str()), 0);
    EXPECT_EQ(EnterPickStart(c.options).error, c.error);
  }
}

TEST_F(RunPickTest, TheBreakKeyEndsTheProgramAtOnceInTheFieldAndTheList) {
  PickStart start = Start(Options(tree.Root()));
  term.PushBreak();
  EXPECT_EXIT(RunPick(start), ::testing::ExitedWithCode(255), "");
  term.input.clear();
  term.PushKeys({kKeyEnter, kKeyDown});
  term.PushBreak();
  term.PushKey(kKeyEnter);  // never reached
  EXPECT_EXIT(RunPick(start), ::testing::ExitedWithCode(255), "");
}

}  // namespace

}  // namespace pickfile
