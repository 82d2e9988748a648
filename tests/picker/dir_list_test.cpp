#include <pickfile/picker/dir_list.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/heap.h>
#include <pickfile/support/text_utils.h>

namespace pickfile {

namespace {

// The sort key as a readable file name: "README.TXT", "." or "HIDDEN~1".
std::string KeyName(const DirEntry& e) {
  return StripRight(e.Name).Str() + StripRight(e.Ext).Str();
}

// Checks every link invariant of a list and gives its entries head to tail.
std::vector<std::string> CheckedNames(const DirList& list) {
  std::vector<std::string> names;
  if (!list.ListHead || !list.ListTail) {
    EXPECT_EQ(list.ListHead, nullptr);
    EXPECT_EQ(list.ListTail, nullptr);
    return names;
  }
  EXPECT_EQ(list.ListHead->Prev, nullptr);
  EXPECT_EQ(list.ListTail->Next, nullptr);
  const DirEntry* last = nullptr;
  for (const DirEntry* e = list.ListHead; e; e = e->Next) {
    EXPECT_EQ(e->Prev, last) << "reverse link broken at " << KeyName(*e);
    names.push_back(KeyName(*e));
    last = e;
    if (names.size() > 1000000) {
      ADD_FAILURE() << "list does not end";
      break;
    }
  }
  EXPECT_EQ(last, list.ListTail);
  return names;
}

// Entries made for the linking and insertion cases; released with the list.
DirEntry* Entry(const char* name, const char* ext = "") {
  DirEntry* e = nullptr;
  NewDirEntry(e);
  EXPECT_NE(e, nullptr);
  EXPECT_EQ(e->Next, nullptr);
  EXPECT_EQ(e->Prev, nullptr);
  e->Name = PadSpaces(name, 8);
  e->Ext = PadSpaces(ext, 4);
  return e;
}

// A list linked in the given order, whatever the keys say.
DirList Chain(const std::vector<DirEntry*>& entries) {
  DirList list;
  DirEntry* anchor = nullptr;
  for (DirEntry* e : entries)
    LinkAfter(list.ListHead, list.ListTail, anchor, e);
  return list;
}

class DirListLinks : public ::testing::Test {
 protected:
  void SetUp() override { heap_before_ = HeapInUse(); }
  void TearDown() override {
    ReleaseDirList(list_);
    EXPECT_EQ(HeapInUse(), heap_before_) << "entries leaked";
  }
  DirList list_;
  std::uint64_t heap_before_ = 0;
};

TEST_F(DirListLinks, LinkBeforeAllThreeCases) {
  // Anchor empty: the node alone.
  DirEntry* b = Entry("B");
  DirEntry* anchor = nullptr;
  LinkBefore(list_.ListHead, list_.ListTail, anchor, b);
  EXPECT_EQ(anchor, b);
  EXPECT_EQ(list_.ListHead, b);
  EXPECT_EQ(list_.ListTail, b);
  EXPECT_EQ(CheckedNames(list_), (std::vector<std::string>{"B"}));

  // Anchor is the head: a new head.
  DirEntry* a = Entry("A");
  anchor = b;
  LinkBefore(list_.ListHead, list_.ListTail, anchor, a);
  EXPECT_EQ(anchor, a);
  EXPECT_EQ(list_.ListHead, a);
  EXPECT_EQ(list_.ListTail, b);
  EXPECT_EQ(CheckedNames(list_), (std::vector<std::string>{"A", "B"}));

  // Anchor inside (here the tail): between the anchor's Prev and the anchor.
  DirEntry* ab = Entry("AB");
  anchor = b;
  LinkBefore(list_.ListHead, list_.ListTail, anchor, ab);
  EXPECT_EQ(anchor, ab);
  EXPECT_EQ(list_.ListTail, b);
  EXPECT_EQ(CheckedNames(list_), (std::vector<std::string>{"A", "AB", "B"}));

  // The head anchor itself as the anchor reference.
  DirEntry* first = Entry("0");
  LinkBefore(list_.ListHead, list_.ListTail, list_.ListHead, first);
  EXPECT_EQ(list_.ListHead, first);
  EXPECT_EQ(CheckedNames(list_), (std::vector<std::string>{"0", "A", "AB", "B"}));
}

TEST_F(DirListLinks, LinkAfterAllThreeCases) {
  DirEntry* a = Entry("A");
  DirEntry* anchor = nullptr;
  LinkAfter(list_.ListHead, list_.ListTail, anchor, a);
  EXPECT_EQ(anchor, a);
  EXPECT_EQ(list_.ListHead, a);
  EXPECT_EQ(list_.ListTail, a);

  // Anchor is the tail: a new tail.
  DirEntry* c = Entry("C");
  anchor = a;
  LinkAfter(list_.ListHead, list_.ListTail, anchor, c);
  EXPECT_EQ(anchor, c);
  EXPECT_EQ(list_.ListHead, a);
  EXPECT_EQ(list_.ListTail, c);
  EXPECT_EQ(CheckedNames(list_), (std::vector<std::string>{"A", "C"}));

  // Anchor inside (here the head): between the anchor and its Next.
  DirEntry* b = Entry("B");
  anchor = a;
  LinkAfter(list_.ListHead, list_.ListTail, anchor, b);
  EXPECT_EQ(anchor, b);
  EXPECT_EQ(list_.ListHead, a);
  EXPECT_EQ(CheckedNames(list_), (std::vector<std::string>{"A", "B", "C"}));

  // The tail anchor itself as the anchor reference.
  DirEntry* d = Entry("D");
  LinkAfter(list_.ListHead, list_.ListTail, list_.ListTail, d);
  EXPECT_EQ(list_.ListTail, d);
  EXPECT_EQ(CheckedNames(list_), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST_F(DirListLinks, PlaceEntryUsesTheListAnchors) {
  DirEntry* m = Entry("M");
  list_ = Chain({m});
  EXPECT_TRUE(PlaceEntry(list_, m, Entry("Z"), PlaceMode::After));
  EXPECT_TRUE(PlaceEntry(list_, m, Entry("A"), PlaceMode::Before));
  EXPECT_EQ(CheckedNames(list_), (std::vector<std::string>{"A", "M", "Z"}));
}

TEST_F(DirListLinks, InsertSortedOrdersByFoldedKey) {
  const std::vector<std::pair<const char*, const char*>> arrivals = {
      {"README", ".TXT"}, {"abcd", ""}, {"", "."},   {"_X", ""}, {"README", ""},
      {"ABC", ".C"},      {"", ".."},   {"abc", ""}, {"Z9", ""}, {"9Z", ""},
      {"a", ".b"},        {"A", ".A"},  {"~1", ""},
  };
  for (auto [name, ext] : arrivals)
    InsertSorted(list_, Entry(name, ext));
  EXPECT_EQ(CheckedNames(list_),
            (std::vector<std::string>{".", "..", "9Z", "A.A", "a.b", "abc", "ABC.C", "abcd",
                                      "README", "README.TXT", "Z9", "_X", "~1"}));
}

TEST_F(DirListLinks, FirstEntryOfAnEmptyListBecomesCurrent) {
  DirEntry* first = Entry("M");
  InsertSorted(list_, first);
  EXPECT_EQ(list_.CurrentEntry, first);
  EXPECT_EQ(list_.ListHead, first);
  EXPECT_EQ(list_.ListTail, first);
  InsertSorted(list_, Entry("A"));
  InsertSorted(list_, Entry("Z"));
  EXPECT_EQ(list_.CurrentEntry, first);
}

TEST_F(DirListLinks, EqualKeysStandInReverseOfArrival) {
  DirEntry* first = Entry("readme", ".txt");
  DirEntry* second = Entry("README", ".TXT");
  DirEntry* third = Entry("ReadMe", ".Txt");
  InsertSorted(list_, Entry("A"));
  InsertSorted(list_, first);
  InsertSorted(list_, Entry("Z"));
  InsertSorted(list_, second);
  InsertSorted(list_, third);
  CheckedNames(list_);
  EXPECT_EQ(list_.ListHead->Next, third);
  EXPECT_EQ(third->Next, second);
  EXPECT_EQ(second->Next, first);
}

TEST_F(DirListLinks, OrderedArrivalsGoToTheTail) {
  const char* names[] = {"A", "B", "BA", "C", "D1", "D2", "Q", "ZZ"};
  for (const char* n : names) {
    DirEntry* e = Entry(n);
    InsertSorted(list_, e);
    EXPECT_EQ(list_.ListTail, e) << n;
  }
  EXPECT_EQ(CheckedNames(list_).size(), 8u);
}

TEST_F(DirListLinks, WalkStopsAtTheFirstLesserKeyFromTheTail) {
  // A list that is out of order on purpose: only a walk that decides at the
  // tail with one comparison puts B after A. A walk from the head, or one
  // that looks past the first lesser key, puts it elsewhere.
  list_ = Chain({Entry("Z"), Entry("Y"), Entry("A")});
  InsertSorted(list_, Entry("B"));
  EXPECT_EQ(CheckedNames(list_), (std::vector<std::string>{"Z", "Y", "A", "B"}));
  // An equal key walks on past its twin until a lesser one (here none).
  InsertSorted(list_, Entry("a"));
  EXPECT_EQ(CheckedNames(list_), (std::vector<std::string>{"a", "Z", "Y", "A", "B"}));
}

TEST(TwoDigits, LeadingZeroBelowTen) {
  const std::pair<std::uint8_t, const char*> cases[] = {{0, "00"},  {5, "05"},  {9, "09"},
                                                        {10, "10"}, {59, "59"}, {99, "99"}};
  for (auto [n, text] : cases)
    EXPECT_EQ(TwoDigits(n).Str(), text) << int(n);
}

// A complete record: year from 1980, the rest as the clock shows them.
FindRecord StatusRecord(std::int64_t size,
                        std::uint8_t attr,
                        int year,
                        int month,
                        int day,
                        int hour,
                        int min,
                        int sec) {
  FindRecord r;
  r.Attr = attr;
  r.Size = size;
  const auto date = static_cast<std::uint32_t>((year - 1980) << 9 | month << 5 | day);
  const auto time = static_cast<std::uint32_t>(hour << 11 | min << 5 | sec / 2);
  r.Stamp = date << 16 | time;
  r.Complete = true;
  return r;
}

// The status columns are made from what an entry keeps of its status: every
// size as the column shows it (those past what six bytes hold too), each
// kind, and every part of the stamp, the odd seconds never shown.
TEST(DirEntryColumns, MadeFromTheStatusAsTheyWouldBeKept) {
  constexpr std::int64_t k48 = std::int64_t{1} << 48;
  const std::int64_t sizes[] = {0,
                                1,
                                9999999,
                                10000000,
                                k48 - 2,
                                k48 - 1,
                                k48,
                                k48 + (std::int64_t{1} << 39) - 1,
                                k48 + (std::int64_t{1} << 39),
                                INT64_MAX};
  DirList list;
  for (std::int64_t size : sizes) {
    DirEntry* e = Entry("F");
    SetStatus(StatusRecord(size, 0, 2001, 2, 3, 14, 5, 58), *e);
    const std::string want =
        size < 10000000 ? LeadSpaces(LongToText(static_cast<std::int32_t>(size)), 7).Str()
                        : LeadSpaces(CompactFigure(static_cast<std::uint64_t>(size)), 7).Str();
    EXPECT_EQ(e->Info().Str(), want) << size;
    EXPECT_EQ(e->Size(), static_cast<std::uint64_t>(size));
    EXPECT_TRUE(IsComplete(*e));
    InsertSorted(list, e);
  }
  // Sizes held beside the list belong to their entries alone.
  EXPECT_NE(list.ListHead->Info(), list.ListTail->Info());

  DirEntry* e = Entry("G");
  SetStatus(StatusRecord(-5, 0, 1980, 1, 1, 0, 0, 0), *e);
  EXPECT_EQ(e->Info().Str(), "      0");
  EXPECT_EQ(e->Date().Str(), "01-01-80");
  EXPECT_EQ(e->Time().Str(), "12:00am");
  // A large size, then a directory, then a small size: each shows only itself.
  SetStatus(StatusRecord(k48 * 2, 0, 2107, 12, 31, 12, 59, 59), *e);
  EXPECT_EQ(e->Info().Str(), LeadSpaces(CompactFigure(std::uint64_t{1} << 49), 7).Str());
  EXPECT_EQ(e->Date().Str(), "12-31-07");
  EXPECT_EQ(e->Time().Str(), "12:59pm");
  SetStatus(StatusRecord(k48 * 2, kAttrDirectory, 2079, 9, 9, 23, 1, 1), *e);
  EXPECT_EQ(e->Info().Str(), "  <DIR>");
  EXPECT_EQ(e->Date().Str(), "09-09-79");
  EXPECT_EQ(e->Time().Str(), "11:01pm");
  SetStatus(StatusRecord(42, 0, 2079, 9, 9, 1, 1, 1), *e);
  EXPECT_EQ(e->Info().Str(), "     42");
  EXPECT_EQ(e->Time().Str(), "01:01am");
  InsertSorted(list, e);
  ReleaseDirList(list);

  // The room of an entry that held a large size, taken again, holds nothing
  // of it.
  DirEntry* again = Entry("H");
  EXPECT_TRUE(again->Info().Empty() && again->Date().Empty() && again->Time().Empty());
  SetStatus(StatusRecord(k48 - 1, 0, 2001, 2, 3, 14, 5, 58), *again);
  EXPECT_EQ(again->Size(), static_cast<std::uint64_t>(k48 - 1));
  DirList one;
  InsertSorted(one, again);
  ReleaseDirList(one);
}

TEST(DirListHeap, ReleaseGivesEveryEntryBack) {
  std::uint64_t before = HeapInUse();
  DirList list;
  for (int i = 0; i < 50; ++i) {
    InsertSorted(list, Entry(LongToText(i * 37 % 50).Str().c_str()));
  }
  EXPECT_EQ(HeapInUse(), before + 50 * kDirEntryCharge);
  ReleaseDirList(list);
  EXPECT_EQ(HeapInUse(), before);
  EXPECT_EQ(list.ListHead, nullptr);
  EXPECT_EQ(list.ListTail, nullptr);
  EXPECT_EQ(list.CurrentEntry, nullptr);
  EXPECT_EQ(list.NewEntry, nullptr);
}

// Entries share larger blocks; the room of a list released while another is
// alive is taken again, and each new entry comes as NewDirEntry promises it.
TEST(DirListHeap, EntriesOfAReleasedListAreMadeAgainWholeAndApart) {
  const std::uint64_t before = HeapInUse();
  auto fill = [](DirList& list, int n, const char* prefix) {
    for (int i = 0; i < n; ++i) {
      DirEntry* e = Entry((prefix + LongToText(i).Str()).c_str());
      EXPECT_TRUE(e->Info().Empty() && e->Date().Empty() && e->Time().Empty());
      InsertSorted(list, e);
    }
  };
  auto names = [](const DirList& list) {
    std::vector<std::string> out;
    for (const DirEntry* e = list.ListHead; e; e = e->Next)
      out.push_back(StripRight(e->Name).Str());
    return out;
  };
  DirList kept, gone, fresh;
  fill(kept, 150, "K");
  fill(gone, 150, "G");
  const std::vector<std::string> kept_names = names(kept);
  ReleaseDirList(gone);
  EXPECT_EQ(HeapInUse(), before + 150 * kDirEntryCharge);
  // More than were released: the released room, then new room.
  fill(fresh, 400, "F");
  EXPECT_EQ(HeapInUse(), before + 550 * kDirEntryCharge);
  EXPECT_EQ(names(kept), kept_names);
  const std::vector<std::string> fresh_names = names(fresh);
  ASSERT_EQ(fresh_names.size(), 400u);
  for (const std::string& n : fresh_names)
    EXPECT_EQ(n[0], 'F');
  ReleaseDirList(kept);
  ReleaseDirList(fresh);
  EXPECT_EQ(HeapInUse(), before);
}

TEST(DirListHeap, NewDirEntryFailsCleanlyWhenExhausted) {
  HeapSetCapacity(HeapInUse() + kDirEntryCharge - 1);
  DirEntry* e = reinterpret_cast<DirEntry*>(0x1);
  NewDirEntry(e);
  EXPECT_EQ(e, nullptr);
  HeapSetCapacity(0);
}

// --- Loading a real directory ------------------------------------------

time_t Utc(int year, int month, int day, int hour, int min) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = min;
  return timegm(&tm);
}

void SetTime(const std::string& path, time_t t) {
  timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

struct FixtureFile {
  const char* host_name;
  bool is_dir;
  long long size;
  time_t mtime;
};

// What the list shows of one entry; empty date and time are not checked.
struct Shown {
  std::string name;  // the 12-character key
  std::string info;
  std::string date;
  std::string time;
};

class LoadDirectoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
    char tmpl[] = "/tmp/dlXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    host_dir_ = tmpl;
    // Root of C: is "/", so /tmp/dlXXXXXX is C:\TMP\DLXXXXXX; the lookup folds
    // letters, so the mixed-case name mkdtemp made is found as it stands.
    dos_dir_ = "C:\\TMP\\" + host_dir_.substr(5);
    for (const FixtureFile& f : Files()) {
      std::string path = host_dir_ + "/" + f.host_name;
      if (f.is_dir) {
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
      } else {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path;
        // Sparse: a 10 GB size costs no disk.
        ASSERT_EQ(ftruncate(fd, f.size), 0) << path;
        close(fd);
      }
      SetTime(path, f.mtime);
    }
    // Last, so that making the entries does not move it.
    SetTime(host_dir_, Utc(2000, 2, 29, 12, 30));
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(host_dir_, ec);
  }
  void SetUp() override { heap_before_ = HeapInUse(); }
  void TearDown() override {
    ReleaseDirList(list_);
    HeapSetCapacity(0);
    EXPECT_EQ(HeapInUse(), heap_before_) << "entries leaked";
  }

  static std::vector<FixtureFile> Files() {
    return {
        {"README", false, 5, Utc(2000, 1, 2, 0, 5)},
        {"README.TXT", false, 9999999, Utc(1999, 12, 31, 12, 0)},
        {"BIG.BIN", false, 10000000000LL, Utc(2021, 6, 15, 23, 59)},
        {"3GB.BIN", false, 3000000000LL, Utc(2000, 1, 1, 0, 0)},
        {"EDGE.BIN", false, 10000000, Utc(2000, 12, 31, 23, 0)},
        {"ZERO", false, 0, Utc(2000, 6, 30, 12, 59)},
        {"lower.c", false, 1, Utc(2000, 3, 4, 1, 2)},
        {".hidden", false, 7, Utc(2005, 5, 5, 5, 5)},
        {"SUB", true, 0, Utc(2001, 1, 1, 13, 0)},
        {"DIR.EXT", true, 0, Utc(2010, 10, 10, 12, 5)},
    };
  }

  static std::vector<Shown> Rows(const DirList& list) {
    std::vector<Shown> rows;
    for (const DirEntry* e = list.ListHead; e; e = e->Next) {
      rows.push_back({(e->Name + e->Ext).Str(), e->Info().Str(), e->Date().Str(), e->Time().Str()});
    }
    return rows;
  }

  static Text Spec(const std::string& s) { return Text(s); }

  static inline std::string host_dir_;
  static inline std::string dos_dir_;
  DirList list_;
  std::uint64_t heap_before_ = 0;
};

// Eager, and deferred once every entry is complete: the same list.
TEST_F(LoadDirectoryTest, ListsEverythingFormattedAndInNameOrder) {
  const std::vector<Shown> expected = {
      {"        .   ", "  <DIR>", "02-29-00", "12:30pm"},
      {"        ..  ", "  <DIR>", "", ""},
      {"3GB     .BIN", "   2.8G", "01-01-00", "12:00am"},
      {"BIG     .BIN", "   9.3G", "06-15-21", "11:59pm"},
      {"DIR     .EXT", "  <DIR>", "10-10-10", "12:05pm"},
      {"EDGE    .BIN", "   9.5M", "12-31-00", "11:00pm"},
      {"HIDDEN~1    ", "      7", "05-05-05", "05:05am"},
      {"lower   .c  ", "      1", "03-04-00", "01:02am"},
      {"README      ", "      5", "01-02-00", "12:05am"},
      {"README  .TXT", "9999999", "12-31-99", "12:00pm"},
      {"SUB         ", "  <DIR>", "01-01-01", "01:00pm"},
      {"ZERO        ", "      0", "06-30-00", "12:59pm"},
  };
  for (FsCompletion completion : {FsCompletion::BeforeHandedOut, FsCompletion::Deferred}) {
    SCOPED_TRACE(completion == FsCompletion::Deferred ? "deferred" : "eager");
    ReleaseDirList(list_);
    ASSERT_TRUE(LoadDirectory(list_, Spec(dos_dir_ + "\\*.*"), completion));
    CheckedNames(list_);
    EXPECT_EQ(list_.CurrentEntry, list_.ListHead);
    CompleteEntries(list_, list_.ListHead, static_cast<int>(expected.size()));
    std::vector<Shown> rows = Rows(list_);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i) + " \"" + expected[i].name + "\"");
      EXPECT_EQ(rows[i].name, expected[i].name);
      EXPECT_EQ(rows[i].info, expected[i].info);
      if (!expected[i].date.empty()) {
        EXPECT_EQ(rows[i].date, expected[i].date);
      }
      if (!expected[i].time.empty()) {
        EXPECT_EQ(rows[i].time, expected[i].time);
      }
    }
    // Every column is filled to its width once the entry is complete.
    for (const DirEntry* e = list_.ListHead; e; e = e->Next) {
      EXPECT_EQ(e->Name.Length(), 8u);
      EXPECT_EQ(e->Ext.Length(), 4u);
      EXPECT_EQ(e->Info().Length(), 7u);
      EXPECT_EQ(e->Date().Length(), 8u);
      EXPECT_EQ(e->Time().Length(), 7u);
    }
  }
}

TEST_F(LoadDirectoryTest, NothingFoundLeavesAllAnchorsEmpty) {
  DirEntry stale;
  const std::string specs[] = {
      "",
      dos_dir_ + "\\NOMATCH.*",
      dos_dir_ + "\\NODIR\\*.*",
      dos_dir_ + "\\README\\*.*",  // a file, not a directory
      "Q:\\*.*",
  };
  for (const std::string& spec : specs) {
    list_ = DirList{};
    list_.ListHead = list_.ListTail = list_.CurrentEntry = list_.NewEntry = &stale;
    EXPECT_FALSE(LoadDirectory(list_, Spec(spec))) << '"' << spec << '"';
    EXPECT_EQ(list_.ListHead, nullptr) << spec;
    EXPECT_EQ(list_.ListTail, nullptr) << spec;
    EXPECT_EQ(list_.CurrentEntry, nullptr) << spec;
    EXPECT_EQ(list_.NewEntry, nullptr) << spec;
  }
}

TEST_F(LoadDirectoryTest, ExhaustedHeapKeepsWhatWasPlaced) {
  HeapSetCapacity(HeapInUse() + 3 * kDirEntryCharge);
  ASSERT_TRUE(LoadDirectory(list_, Spec(dos_dir_ + "\\*.*")));
  std::vector<std::string> names = CheckedNames(list_);
  ASSERT_EQ(names.size(), 3u);
  // The search delivers in list order, so the first three are what stays.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "3GB.BIN"}));
  EXPECT_EQ(list_.CurrentEntry, list_.ListHead);
  // What the search still held went with the load, however often it runs.
  EXPECT_EQ(FsKeptSearches(), 0u);
  for (int i = 0; i < 10; ++i) {
    ReleaseDirList(list_);
    ASSERT_TRUE(LoadDirectory(list_, Spec(dos_dir_ + "\\*.*")));
  }
  EXPECT_EQ(FsKeptSearches(), 0u);
  ReleaseDirList(list_);

  // Not even one entry fits: an empty list, as when nothing is found.
  HeapSetCapacity(HeapInUse() + kDirEntryCharge - 1);
  EXPECT_FALSE(LoadDirectory(list_, Spec(dos_dir_ + "\\*.*")));
  EXPECT_EQ(list_.ListHead, nullptr);
  EXPECT_EQ(list_.ListTail, nullptr);
  EXPECT_EQ(list_.CurrentEntry, nullptr);
  EXPECT_EQ(list_.NewEntry, nullptr);

  // With the heap back the same directory loads whole.
  HeapSetCapacity(0);
  ASSERT_TRUE(LoadDirectory(list_, Spec(dos_dir_ + "\\*.*")));
  EXPECT_EQ(CheckedNames(list_).size(), Files().size() + 2);
}

TEST_F(LoadDirectoryTest, RootHasNoDotEntriesAndEveryEntryOnce) {
  ASSERT_TRUE(LoadDirectory(list_, Spec("C:\\*.*")));
  std::vector<std::string> names = CheckedNames(list_);
  for (const std::string& n : names) {
    EXPECT_NE(n, ".");
    EXPECT_NE(n, "..");
  }
  for (const DirEntry* e = list_.ListHead; e && e->Next; e = e->Next) {
    EXPECT_NE(CompareFolded(e->Name + e->Ext, e->Next->Name + e->Next->Ext), CmpGreater)
        << KeyName(*e) << " before " << KeyName(*e->Next);
  }
  std::size_t host_count = 0;
  if (DIR* d = opendir("/")) {
    while (dirent* de = readdir(d)) {
      std::string n = de->d_name;
      if (n != "." && n != "..")
        ++host_count;
    }
    closedir(d);
  }
  EXPECT_EQ(names.size(), host_count);
}

}  // namespace

}  // namespace pickfile
