// A list whose entries are placed before their status is read: what a page
// shows is completed when it is shown, the rest between keys, and the list
// once complete is the one an eager load makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <pickfile/picker/browse.h>
#include <pickfile/picker/dir_list.h>
#include <pickfile/picker/pick_file.h>
#include <pickfile/picker/pick_state.h>
#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/heap.h>
#include <pickfile/screen/keyboard.h>
#include "pick_fixture.h"

namespace pickfile {

namespace {

// "." and ".." and 300 files: more than a few calls of the work between
// keys complete.
constexpr int kFiles = 300;
constexpr int kEntries = kFiles + 2;
constexpr int kPage = 19;

// The places from to to, the last not among them.
std::set<int> Range(int from, int to) {
  std::set<int> r;
  for (int i = from; i < to; ++i)
    r.insert(i);
  return r;
}

class DeferredListTest : public PickTest {
 protected:
  void SetUp() override {
    PickTest::SetUp();
    // Tests run in parallel, each in a process of its own.
    dir_ = "pd" + std::to_string(getpid() % 1000000);
    MakeRoot(dir_);
    for (int i = 1; i <= kFiles; ++i)
      File(Name(i), i);
    s.ListCol = 3;
    s.ListTop = 4;
    s.PageSize = kPage;
    s.LastRow = 22;
    // One thread: no worker reads ahead; what is read is what the list asks for.
    FsSetSearchThreads(1);
  }
  void TearDown() override {
    ReleaseDirList(s);
    FsSetSearchThreads(0);
    PickTest::TearDown();
  }
  static std::string Name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.DAT", i);
    return name;
  }
  Text Spec() const { return Text("C:\\tmp\\" + dir_ + "\\*.*"); }

  void Load(FsCompletion completion = FsCompletion::Deferred) {
    ReleaseDirList(s);
    ASSERT_TRUE(LoadDirectory(s, Spec(), completion));
    s.CurrentEntry = s.PageTop = s.ListHead;
  }
  // The places in the list of the complete entries.
  std::set<int> CompletePlaces() const {
    std::set<int> places;
    int i = 0;
    for (const DirEntry* e = s.ListHead; e; e = e->Next, ++i)
      if (IsComplete(*e))
        places.insert(i);
    return places;
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const DirEntry* e = s.ListHead; e; e = e->Next)
      rows.push_back((e->Name + e->Ext + e->Info() + e->Date() + e->Time()).Str());
    return rows;
  }

  std::string dir_;
  PickerState s;
};

TEST_F(DeferredListTest, NothingIsReadBeforeThePageIsShownAndTheHeapIsTheEagerLoads) {
  Load(FsCompletion::BeforeHandedOut);
  const std::uint64_t eager_heap = HeapInUse();
  const std::uint64_t before = FsStatusCalls();
  Load();
  EXPECT_EQ(FsStatusCalls(), before);
  EXPECT_TRUE(CompletePlaces().empty());
  // Free Memory on the status row is the same from the first draw on.
  EXPECT_EQ(HeapInUse(), eager_heap);
}

struct KeysCase {
  const char* what;
  std::vector<InputEvent> events;  // before the Esc that ends browsing
  std::set<int> complete;          // the places read, the first page's among them
};

class KeysThatShowEntries : public DeferredListTest,
                            public ::testing::WithParamInterface<KeysCase> {};

// Each key that shows entries not yet complete reads those, and no others.
TEST_P(KeysThatShowEntries, CompleteJustTheEntriesShown) {
  const KeysCase& c = GetParam();
  Load();
  const std::uint64_t before = FsStatusCalls();
  for (const InputEvent& e : c.events)
    term.PushEvent(e);
  term.PushKey(kKeyEsc);
  BrowseList(s);
  EXPECT_EQ(CompletePlaces(), c.complete);
  EXPECT_EQ(FsStatusCalls() - before, c.complete.size());
}

InputEvent Key(KeyCode k) {
  return InputEvent(InputKind::Key, k);
}

std::vector<InputEvent> Downs(int n) {
  return std::vector<InputEvent>(static_cast<std::size_t>(n), Key(kKeyDown));
}

std::vector<InputEvent> Then(std::vector<InputEvent> a, const InputEvent& b) {
  a.push_back(b);
  return a;
}

std::set<int> Union(std::set<int> a, const std::set<int>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Deferred,
    KeysThatShowEntries,
    ::testing::Values(
        KeysCase{"first page", {}, Range(0, kPage)},
        KeysCase{"PgDn", {Key(kKeyPgDn)}, Union(Range(0, kPage), Range(18, 37))},
        KeysCase{"End", {Key(kKeyEnd)}, Union(Range(0, kPage), Range(kEntries - kPage, kEntries))},
        KeysCase{"Down past the foot", Downs(kPage), Range(0, kPage + 1)},
        KeysCase{"the wheel at the foot",
                 Then(Downs(kPage - 1),
                      InputEvent(MouseAt(MouseAction::WheelDown, 10, 20, MouseButton::None))),
                 Range(0, kPage + 3)},
        KeysCase{"a click on the page",
                 {InputEvent(MouseAt(MouseAction::Press, 10, 10))},
                 Range(0, kPage)}),
    [](const ::testing::TestParamInfo<KeysCase>& param) {
      std::string name;
      for (char ch : std::string(param.param.what))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// Between keys the list is completed from the top, a little at a time, and
// the search is ended once every entry is.
TEST_F(DeferredListTest, TheWaitBetweenKeysCompletesTheListFromTheTop) {
  Load();
  // Enough for the first page's own looks for a break, and a little more.
  term.quiet_polls = 8;
  term.PushKey(kKeyEsc);
  BrowseList(s);
  const std::set<int> after_a_while = CompletePlaces();
  EXPECT_GT(after_a_while.size(), static_cast<std::size_t>(kPage));
  EXPECT_LT(after_a_while.size(), static_cast<std::size_t>(kEntries));
  EXPECT_EQ(after_a_while, Range(0, static_cast<int>(after_a_while.size())));

  term.quiet_polls = 1000;
  term.PushKey(kKeyEsc);
  BrowseList(s);
  EXPECT_EQ(CompletePlaces(), Range(0, kEntries));
  EXPECT_EQ(s.FirstIncomplete, nullptr);
  EXPECT_EQ(FsKeptSearches(), 0u);
}

// Once complete, the deferred list is the eager one, field for field; with
// workers too. Names that begin with the whole of another, or share a long
// start with the rest, are each statted by their own name.
TEST_F(DeferredListTest, OnceCompleteTheListIsTheEagerList) {
  Dir("SUB");
  Dir("ZZZ.DIR");
  ASSERT_EQ(symlink("SUB", (root_ + "/LINK").c_str()), 0);
  File(Name(1) + "x", 1001);
  File(Name(1) + "xx", 1002);
  File(Name(1) + " copy of " + Name(2), 1003);
  Load(FsCompletion::BeforeHandedOut);
  const std::vector<std::string> eager = Rows();
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    FsSetSearchThreads(threads);
    Load();
    CompleteEntries(s, s.ListHead, kEntries + 6);
    EXPECT_EQ(Rows(), eager);
  }
}

// An entry gone before its status was read shows what the directory said of
// it, as an entry gone between the reading of names and the stats always has.
TEST_F(DeferredListTest, AnEntryRemovedBeforeItIsCompleteKeepsWhatTheDirectorySaid) {
  Dir("GONE");
  Load();
  ASSERT_EQ(unlink((root_ + "/" + Name(150)).c_str()), 0);
  ASSERT_EQ(rmdir((root_ + "/GONE").c_str()), 0);
  CompleteEntries(s, s.ListHead, kEntries + 1);
  std::set<std::string> gone;
  for (const DirEntry* e = s.ListHead; e; e = e->Next) {
    const std::string name = (e->Name + e->Ext).Str();
    if (name == "F0150   .DAT" || name == "GONE        ")
      gone.insert(name + "|" + (e->Info() + e->Date() + e->Time()).Str());
  }
  EXPECT_EQ(gone, (std::set<std::string>{"F0150   .DAT|      001-01-8012:00am",
                                         "GONE        |  <DIR>01-01-8012:00am"}));
}

// The entry the list hands back is complete: Enter on a directory at the
// foot of a list read only in part steps into it, and one on a file there
// hands the file back.
TEST_F(DeferredListTest, TheAcceptedEntryIsComplete) {
  Dir("ZZZ");
  File("ZZZ/INNER.TXT");
  EnterRoot();
  term.PushText("*.*");
  term.PushKeys({kKeyEnter, kKeyEnd, kKeyEnter, kKeyEnd, kKeyEnter});
  Text mask, file_name;
  EXPECT_EQ(PickFile(mask, file_name), kKeyEnter);
  EXPECT_EQ(file_name, "INNER.TXT");
  EXPECT_EQ(Cwd(), root_ + "/ZZZ");
}

// A break while the list is completed between keys ends the program at once.
TEST_F(DeferredListTest, ABreakWhileTheListIsCompletedActsAtOnce) {
  EnterRoot();
  auto pick_with_a_break = [this] {
    term.PushText("*.*");
    term.PushKey(kKeyEnter);
    term.quiet_polls = 8;  // the list is shown, then completed a while
    term.PushBreak();
    static std::uint64_t before = FsStatusCalls();
    SetBreakAction([] {
      std::fprintf(stderr, "read %llu of %d\n",
                   static_cast<unsigned long long>(FsStatusCalls() - before), kEntries);
      std::_Exit(42);
    });
    Text mask, file_name;
    PickFile(mask, file_name);
  };
  EXPECT_EXIT(pick_with_a_break(), ::testing::ExitedWithCode(42),
              "read ([2-9][0-9]|[12][0-9][0-9]) of 302");
}

}  // namespace

}  // namespace pickfile
