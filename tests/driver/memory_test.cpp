// The counted heap over whole picks and demo runs: whatever way a pick goes,
// at most one list is alive at a time (plus the demo's saved screen), and
// every block is given back at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <pickfile/driver/demo.h>
#include <pickfile/picker/dir_list.h>
#include <pickfile/picker/pick_file.h>
#include <pickfile/platform/heap.h>
#include "../picker/pick_fixture.h"
#include "case_name.h"

namespace pickfile {

namespace {

constexpr std::uint64_t kScreenBytes = 80 * 25 * 2;
// The largest list of the tree below: ".", "..", and two entries.
constexpr std::uint64_t kLargestList = 4 * kDirEntryCharge;

struct Route {
  const char* what;
  std::vector<KeyCode> keys;   // from the first mask entry to the end of the pick
  const char* cwd_after;       // relative to the fixture
  std::uint64_t capacity = 0;  // the heap's, 0 for the default
};

void PrintTo(const Route& r, std::ostream* os) {
  *os << r.what;
}

// Keys of text typed into the mask field.
std::vector<KeyCode> Typed(const std::string& s) {
  std::vector<KeyCode> k;
  for (char c : s)
    k.push_back(AsciiKey(c));
  return k;
}
std::vector<KeyCode> operator+(std::vector<KeyCode> a, const std::vector<KeyCode>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

constexpr KeyCode D = kKeyDown, E = kKeyEnter, X = kKeyEsc;

// The tree: FILE.TXT and SUB; SUB holds DEEP and INNER.TXT; DEEP holds X.C.
// In every list "." and ".." come first.
const Route kRoutes[] = {
    {"the first mask cancelled", {X}, ""},
    {"a scan that found nothing, the mask asked again cancelled",
     Typed("*.XYZ") + std::vector<KeyCode>{E, X, X}, ""},
    {"a scan that found nothing, then a good mask",
     Typed("*.XYZ") + std::vector<KeyCode>{E} + Typed("*.TXT") + std::vector<KeyCode>{E, X}, ""},
    {"down two levels, up two, a file taken", {E, D, D, D, E, D, D, E, D, E, D, E, D, D, E}, ""},
    {"Esc on a subdirectory enters it; Esc on . ends", {E, D, D, D, X, D, D, X, X}, "SUB/DEEP"},
    {"Esc on .. goes up and ends", {E, D, D, D, E, D, X}, ""},
    {". read again and again", {E, E, E, E, X}, ""},
    {"the heap runs out while loading: . and .. are listed", {E, X}, "", 2 * kDirEntryCharge},
};

class MemoryTest : public PickTest, public ::testing::WithParamInterface<Route> {
 protected:
  // prefix and the route's number make the fixture's name, unique to the test.
  void Build(const std::string& prefix) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    MakeRoot(prefix + test.substr(test.rfind("route") + 5));
    File("FILE.TXT", 10);
    Dir("SUB");
    File("SUB/INNER.TXT", 20);
    Dir("SUB/DEEP");
    File("SUB/DEEP/X.C", 30);
    EnterRoot();
    ASSERT_EQ(HeapInUse(), 0u) << "an earlier test left blocks behind";
  }
  // Watches the heap each time the code waits for a key.
  void Watch(std::uint64_t extra) {
    term.on_wait = [this, extra](HeadlessTerminal&) {
      peak = std::max(peak, HeapInUse());
      EXPECT_LE(HeapInUse(), extra + kLargestList) << "more than one list alive";
    };
  }
  std::string Expected(const char* rel) const { return *rel ? root_ + "/" + rel : root_; }

  std::uint64_t peak = 0;
};

TEST_P(MemoryTest, APickGivesEveryBlockBack) {
  const Route& r = GetParam();
  Build("MEMPICK");
  HeapSetCapacity(r.capacity);
  Watch(0);
  for (KeyCode k : r.keys)
    term.PushKey(k);
  Text mask = "*.*", file = "";
  PickFile(mask, file);
  EXPECT_TRUE(term.input.empty()) << r.what << ": the pick did not end where expected";
  EXPECT_EQ(HeapInUse(), 0u) << r.what;
  EXPECT_EQ(Cwd(), Expected(r.cwd_after)) << r.what;
  // Where the heap was cut short, the load filled it and stopped there.
  if (r.capacity) {
    EXPECT_EQ(peak, r.capacity);
  }
}

TEST_P(MemoryTest, TheDemoGivesEveryBlockBack) {
  const Route& r = GetParam();
  Build("MEMDEMO");
  HeapSetCapacity(r.capacity ? r.capacity + kScreenBytes : 0);
  Watch(kScreenBytes);
  for (KeyCode k : r.keys)
    term.PushKey(k);
  term.PushKey(AsciiKey('q'));  // "Press any key to quit"
  DemoState d;
  DemoPick(d);
  EXPECT_TRUE(term.input.empty()) << r.what;
  EXPECT_EQ(HeapInUse(), 0u) << r.what;
  EXPECT_GE(peak, kScreenBytes) << "the screen was saved while the pick ran";
  if (r.capacity) {
    EXPECT_EQ(peak, r.capacity + kScreenBytes);
  }
  EXPECT_EQ(Cwd(), Expected(r.cwd_after)) << r.what;
}

INSTANTIATE_TEST_SUITE_P(Routes, MemoryTest, ::testing::ValuesIn(kRoutes), NameFromWhat());

}  // namespace

}  // namespace pickfile
