// Picks through the entry point's own steps, on the headless terminal with
// scripted keys: where a pick starts, and the host path of what it picked.
#include <pickfile/pick_session.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/heap.h>
#include <pickfile/screen/keyboard.h>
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

// How often a pick's end hook ran.
int& EndHookCalls() {
  static int calls = 0;
  return calls;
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

TEST_F(RunPickTest, EnterOnDotOrDotDotAfterACancelledMaskIsNoFileAndNoMessage) {
  // A scan that finds nothing asks for the mask again; Esc there lists the
  // directory, and Enter on "." or ".." then ends the pick.
  struct Case {
    std::vector<KeyCode> list_keys;
    std::string directory;
  };
  const Case cases[] = {
      {{kKeyEnter}, tree.Root()},
      {{kKeyDown, kKeyEnter}, tree.Root().substr(0, tree.Root().rfind('/'))},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chdir(tree.Root().c_str()), 0);
    PickStart start = Start(Options(tree.Root(), "*.xyz"));
    term.input.clear();
    term.PushKeys({kKeyEnter, kKeyEsc});
    for (KeyCode k : c.list_keys)
      term.PushKey(k);
    EndHookCalls() = 0;
    PickOutcome out = RunPick(start, [] { ++EndHookCalls(); });
    EXPECT_EQ(out.key, kKeyEnter);
    EXPECT_FALSE(out.picked);
    EXPECT_EQ(out.path, "");
    EXPECT_EQ(out.note, "");
    EXPECT_EQ(out.directory, c.directory);
    EXPECT_EQ(EndHookCalls(), 1);
  }
}

// Another program changes the directory while the list shows (at the wait
// the list is up), shifting the aliases beside the chosen entry: Enter still
// answers, or enters, the entry the bar was on, or tells that it is gone.
TEST_F(RunPickTest, WhatChangesBesideTheListNeverSwapsTheAnswer) {
  struct Case {
    const char* what;
    std::vector<std::string> made;  // files, or directories ending in "/"
    const char* start;              // under the tree
    int downs;                      // from the list's first line to the chosen entry
    std::function<void(TempTree&)> change;
    std::string path;       // the answer; empty: none
    std::string directory;  // where the pick ended, under the tree
    bool gone_note;
    int change_at_wait = 2;  // 2: the list is up; later: after that many more keys
  };
  std::vector<std::string> many;  // more than a page: the last ones' statuses come late
  for (int i = 1; i <= 30; ++i)
    many.push_back("d/report-2024-" + std::to_string(100 + i).substr(1) + ".log");
  const Case cases[] = {
      {"a file removed before the chosen one",
       {"d/report-2024-01.log", "d/report-2024-02.log", "d/report-2024-03.log"},
       "d",
       3,
       [](TempTree& t) { std::remove(t.Host("d/report-2024-01.log").c_str()); },
       "d/report-2024-02.log",
       "d",
       false},
      {"the chosen file replaced",
       {"d/report-2024-01.log", "d/report-2024-02.log", "d/report-2024-03.log"},
       "d",
       3,
       [](TempTree& t) {
         std::remove(t.Host("d/report-2024-02.log").c_str());
         t.File("d/report-2024-02.log");
       },
       "",
       "d",
       true},
      {"a directory made beside the current one",
       {"d/Documents/notes.txt"},
       "d/Documents",
       2,
       [](TempTree& t) { t.File("d/Documentation/notes.txt"); },
       "d/Documents/notes.txt",
       "d/Documents",
       false},
      // Enter on PROJEC~1 enters Beta, and Esc there ends the pick in it.
      {"a directory made before the chosen one",
       {"d/Project Beta/", "d/Project Gamma/"},
       "d",
       2,
       [](TempTree& t) { t.Dir("d/Project Alpha"); },
       "",
       "d/Project Beta",
       false},
      // The pick stays and lists again; Esc then ends it where it was.
      {"the chosen directory removed",
       {"d/Project Beta/", "d/Project Gamma/"},
       "d",
       2,
       [](TempTree& t) { rmdir(t.Host("d/Project Beta").c_str()); },
       "",
       "d",
       false},
      // Its status was read as its page came up, after the list was drawn.
      {"the chosen file on a later page replaced once shown", many, "d", 27,
       [](TempTree& t) {
         std::remove(t.Host("d/report-2024-26.log").c_str());
         t.File("d/report-2024-26.log");
       },
       "", "d", true, 2 + 27},
      {"a file removed before the chosen one on a later page", many, "d", 27,
       [](TempTree& t) { std::remove(t.Host("d/report-2024-01.log").c_str()); },
       "d/report-2024-26.log", "d", false, 2 + 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempTree t;
    for (const std::string& m : c.made) {
      if (m.back() == '/')
        t.Dir(m.substr(0, m.size() - 1));
      else
        t.File(m);
    }
    PickStart start = Start(Options(t.Host(c.start)));
    int waits = 0;
    term.on_wait = [&](HeadlessTerminal&) {
      if (++waits == c.change_at_wait)
        c.change(t);
    };
    term.input.clear();
    term.tones.clear();
    term.PushKey(kKeyEnter);
    for (int i = 0; i < c.downs; ++i)
      term.PushKey(kKeyDown);
    term.PushKeys({kKeyEnter, kKeyEsc});
    PickOutcome out = RunPick(start);
    EXPECT_EQ(out.picked, !c.path.empty());
    EXPECT_EQ(out.path, c.path.empty() ? "" : t.Host(c.path));
    EXPECT_EQ(out.directory, t.Host(c.directory));
    EXPECT_EQ(out.note.find("is no longer there") != std::string::npos, c.gone_note) << out.note;
    EXPECT_TRUE(term.tones.empty()) << "a failed scan, not a list shown again";
    term.on_wait = nullptr;
  }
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

// The break ends the pick at once, in the mask field and in the list: RunPick
// returns it, the list let go and the keyboard's hooks taken away, so the
// host goes on without them.
TEST_F(RunPickTest, TheBreakKeyEndsThePickAtOnceInTheFieldAndTheList) {
  PickStart start = Start(Options(tree.Root()));
  const std::uint64_t heap_before = HeapInUse();
  struct Case {
    const char* where;
    std::vector<KeyCode> before;
  } cases[] = {{"field", {}}, {"list", {kKeyEnter, kKeyDown}}};
  for (const Case& c : cases) {
    term.input.clear();
    for (KeyCode k : c.before)
      term.PushKey(k);
    term.PushBreak();
    term.PushKey(kKeyEnter);  // never reached
    PickOutcome out = RunPick(start);
    EXPECT_EQ(out.end, PickEnd::Break) << c.where;
    EXPECT_FALSE(out.picked) << c.where;
    EXPECT_EQ(term.input.size(), 1u) << c.where;
    EXPECT_EQ(HeapInUse(), heap_before) << c.where;
    EXPECT_NE(GetExitProc(), OnProgramExit) << c.where;
    EXPECT_EQ(GetBreakHandler(), nullptr) << c.where;
  }
}

TEST_F(RunPickTest, ASignalOrATerminalGoneEndsThePickWithWhatItWas) {
  PickStart start = Start(Options(tree.Root()));
  term.PushKey(kKeyEnter);
  term.PushEvent({InputKind::Terminate, 0, 15});
  PickOutcome out = RunPick(start);
  EXPECT_EQ(out.end, PickEnd::Signal);
  EXPECT_EQ(out.signal, 15);
  term.input.clear();
  term.PushEvent({InputKind::Lost, 0, 0});
  EXPECT_EQ(RunPick(start).end, PickEnd::TerminalLost);
}

}  // namespace

}  // namespace pickfile
