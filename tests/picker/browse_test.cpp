// Browsing a list built in memory: bar moves, paging, scrolling, the control
// letters and the keys that end browsing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pickfile/picker/browse.h>
#include <pickfile/picker/picker_window.h>
#include <pickfile/platform/heap.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/text_utils.h>
#include "case_name.h"
#include "headless_env.h"

namespace pickfile {

using namespace PickerLayout;

namespace {

// A complete record stamped 02-03-01 02:05pm.
FindRecord FileRecord(std::int64_t size, std::uint8_t attr) {
  FindRecord r;
  r.Attr = attr;
  r.Size = size;
  r.Stamp = static_cast<std::uint32_t>((21u << 9 | 2u << 5 | 3u) << 16 | (14u << 11 | 5u << 5));
  r.Complete = true;
  return r;
}

class BrowseTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    s.ListCol = 3;
    s.ListTop = 4;
    s.PageSize = 19;
    s.LastRow = 22;
  }
  void TearDown() override {
    ReleaseDirList(s);
    HeadlessTest::TearDown();
  }
  // Entries F01 .. Fnn, in order, as a loaded list would be.
  void MakeList(int n) {
    for (int i = 1; i <= n; ++i) {
      DirEntry* e = nullptr;
      NewDirEntry(e);
      ASSERT_NE(e, nullptr);
      e->Name = PadSpaces("F" + TwoDigits(static_cast<std::uint8_t>(i)), 8);
      e->Ext = ".TXT";
      SetStatus(FileRecord(i * 100, 0), *e);
      entries.push_back(e);
      InsertSorted(s, e);
    }
    s.CurrentEntry = s.PageTop = s.ListHead;
  }
  int Index(const DirEntry* e) const {
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i] == e)
        return static_cast<int>(i) + 1;
    return 0;
  }
  // The entry number shown on a list row, 0 for a blank line.
  int Shown(int row) const {
    std::string name = Chars(row, 4, 3);
    if (name[0] != 'F')
      return 0;
    return std::stoi(name.substr(1));
  }
  bool Highlighted(int row) const { return AttrAt(row, 3) == BarAttr; }

  PickerState s;
  std::vector<DirEntry*> entries;
};

struct MoveCase {
  const char* what;
  int entries;
  std::vector<KeyCode> keys;  // before the ending Enter
  int page_top, current, bar_row;
};

class BrowseMoves : public BrowseTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(BrowseMoves, EndsWithBarPageAndScreenInAgreement) {
  const MoveCase& c = GetParam();
  MakeList(c.entries);
  for (KeyCode k : c.keys)
    term.PushKey(k);
  term.PushKey(kKeyEnter);
  EXPECT_EQ(BrowseList(s), kKeyEnter);
  EXPECT_EQ(Index(s.PageTop), c.page_top) << c.what;
  EXPECT_EQ(Index(s.CurrentEntry), c.current) << c.what;
  EXPECT_EQ(s.BarRow, c.bar_row) << c.what;
  // What the screen shows agrees with the state: line k is PageTop's k-th
  // successor, blank past the end, and only the bar's line is highlighted.
  for (int row = 4; row <= 22; ++row) {
    int expect = c.page_top + (row - 4);
    EXPECT_EQ(Shown(row), expect <= c.entries ? expect : 0) << c.what << " row " << row;
    EXPECT_EQ(Highlighted(row), row == c.bar_row) << c.what << " row " << row;
  }
}

const KeyCode kCtrlW = 0x1117, kCtrlZ = 0x2C1A, kCtrlR = 0x1312, kCtrlC = 0x2E03, kCtrlE = 0x1205,
              kCtrlX = 0x2D18;

INSTANTIATE_TEST_SUITE_P(
    Keys,
    BrowseMoves,
    ::testing::Values(
        MoveCase{"nothing", 30, {}, 1, 1, 4},
        MoveCase{"PgDn", 30, {kKeyPgDn}, 19, 19, 4},
        MoveCase{"PgDn PgDn", 30, {kKeyPgDn, kKeyPgDn}, 12, 30, 22},
        MoveCase{"PgDn PgDn PgUp", 30, {kKeyPgDn, kKeyPgDn, kKeyPgUp}, 1, 1, 4},
        MoveCase{"End", 30, {kKeyEnd}, 12, 30, 22},
        MoveCase{"End Home", 30, {kKeyEnd, kKeyHome}, 1, 1, 4},
        MoveCase{"PgUp at the top keeps the bar", 30, {kKeyDown, kKeyDown, kKeyPgUp}, 1, 3, 6},
        MoveCase{"Up on the first entry", 30, {kKeyUp}, 1, 1, 4},
        MoveCase{"Down to the last line", 30, std::vector<KeyCode>(18, kKeyDown), 1, 19, 22},
        MoveCase{"Down at the last line scrolls", 30, std::vector<KeyCode>(19, kKeyDown), 2, 20,
                 22},
        MoveCase{"scroll then PgUp", 30,
                 [] {
                   std::vector<KeyCode> k(19, kKeyDown);
                   k.push_back(kKeyPgUp);
                   return k;
                 }(),
                 1, 1, 4},
        MoveCase{"Up at the first line scrolls", 30,
                 [] {
                   std::vector<KeyCode> k(1, kKeyEnd);
                   k.insert(k.end(), 19, kKeyUp);
                   return k;
                 }(),
                 11, 11, 4},
        MoveCase{"Down on the last entry", 30, {kKeyEnd, kKeyDown}, 12, 30, 22},
        MoveCase{"PgDn on a short list acts as End", 10, {kKeyPgDn}, 1, 10, 13},
        MoveCase{"End on a short list", 10, {kKeyEnd}, 1, 10, 13},
        MoveCase{"one entry",
                 1,
                 {kKeyDown, kKeyUp, kKeyPgDn, kKeyEnd, kKeyPgUp, kKeyHome},
                 1,
                 1,
                 4},
        // Keypad digits with Num Lock: navigation scan code, digit character.
        MoveCase{"keypad 3 and 2", 30, {0x5133, 0x5032}, 19, 20, 5},
        MoveCase{"keypad 1, 9, 8, 7", 30, {0x4F31, 0x4939, 0x4838, 0x4737}, 1, 1, 4},
        MoveCase{"keypad 1 then 8", 30, {0x4F31, 0x4838}, 12, 29, 21},
        // Control letters act as the keys the help panel names.
        MoveCase{"Ctrl+C Ctrl+X", 30, {kCtrlC, kCtrlX}, 19, 20, 5},
        MoveCase{"Ctrl+Z Ctrl+E", 30, {kCtrlZ, kCtrlE}, 12, 29, 21},
        MoveCase{"Ctrl+Z Ctrl+R Ctrl+W", 30, {kCtrlZ, kCtrlR, kCtrlW}, 1, 1, 4},
        // Keys without an action change nothing, Ctrl-Break's 0000h included.
        MoveCase{"no action", 30, {kKeyDown, 0x1E61, 0x3B00, kKeyBreak, 0x0F09}, 1, 2, 5}),
    NameFromWhat());

TEST_F(BrowseTest, EndingKeysComeBackAsTheyAre) {
  struct {
    KeyCode in, out;
  } cases[] = {
      {kKeyEnter, kKeyEnter}, {kKeyEsc, kKeyEsc}, {0x320D, 0x320D},  // Ctrl+M
      {0x1A1B, 0x1A1B},                                              // Ctrl+[
      {0x1C0D, 0x1C0D},
  };
  MakeList(3);
  for (auto c : cases) {
    term.PushKey(c.in);
    EXPECT_EQ(BrowseList(s), c.out);
  }
}

TEST_F(BrowseTest, ControlLetterKeepsItsCharacterByte) {
  MakeList(5);
  term.PushKeys({kCtrlE, kKeyEnter});
  std::vector<KeyCode> seen;
  term.on_wait = [&](HeadlessTerminal&) { seen.push_back(s.LastKey); };
  BrowseList(s);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[1], 0x4805);  // handled as Up, character 05h kept
}

TEST_F(BrowseTest, LinesPlainAndHighlighted) {
  MakeList(2);
  SetStatus(FileRecord(0, kAttrDirectory), *entries[1]);
  term.PushKey(kKeyEnter);
  BrowseList(s);
  // The bar: 42 cells from column 3 in the bar attribute.
  EXPECT_EQ(Chars(4, 3, 42), " F01      .TXT     100  02-03-01  02:05pm ");
  for (int c = 3; c < 45; ++c)
    EXPECT_EQ(AttrAt(4, c), BarAttr) << c;
  EXPECT_EQ(AttrAt(4, 2), ListAttr);   // not written by the bar
  EXPECT_EQ(AttrAt(4, 45), ListAttr);  // nor this one
  // A plain line: 44 cells from column 2, each field in its own colour.
  EXPECT_EQ(Chars(5, 2, 44), "  F02      .TXT   <DIR>  02-03-01  02:05pm  ");
  const struct {
    int from, to;
    TextAttr attr;
  } spans[] = {{2, 3, ListAttr},   {4, 11, NameAttr},    {12, 12, ListAttr}, {13, 16, ExtAttr},
               {17, 17, ListAttr}, {18, 24, DirTagAttr}, {25, 26, ListAttr}, {27, 34, DateAttr},
               {35, 36, ListAttr}, {37, 43, TimeAttr},   {44, 45, ListAttr}};
  for (auto sp : spans)
    for (int c = sp.from; c <= sp.to; ++c)
      EXPECT_EQ(AttrAt(5, c), sp.attr) << "column " << c;
  // A size is drawn in the size colour; lines past the end are blank.
  ReleaseDirList(s);
  entries.clear();
  MakeList(1);
  DrawEntry(s.ListHead, 3, 6, BarOff);
  for (int c = 18; c <= 24; ++c)
    EXPECT_EQ(AttrAt(6, c), SizeAttr);
  EXPECT_EQ(Chars(7, 2, 44), std::string(44, ' '));
}

TEST_F(BrowseTest, ScrollingMovesOnlyTheListColumns) {
  MakeList(30);
  for (int i = 0; i < 19; ++i)
    term.PushKey(kKeyDown);
  term.PushKey(kKeyEnter);
  BrowseList(s);
  ASSERT_FALSE(term.scrolls.empty());
  const ScrollHint& h = term.scrolls.back();
  EXPECT_EQ(h.left, 3);
  EXPECT_EQ(h.right, 45);
  EXPECT_EQ(h.top, 4);
  EXPECT_EQ(h.bottom, 22);
  EXPECT_TRUE(h.up);
  // The former bar line moved up one row, drawn plain; the next entry is
  // highlighted on the last line.
  EXPECT_EQ(Shown(21), 19);
  EXPECT_FALSE(Highlighted(21));
  EXPECT_EQ(Shown(22), 20);
  EXPECT_TRUE(Highlighted(22));
}

// ---- The mouse while browsing.

InputEvent Mouse(MouseAction action, int row, int col, MouseButton button = MouseButton::Left) {
  return InputEvent(MouseAt(action, row, col, button));
}
InputEvent Press(int row, int col = 10) {
  return Mouse(MouseAction::Press, row, col);
}
InputEvent Wheel(MouseAction wheel) {
  return Mouse(wheel, 10, 10, MouseButton::None);
}
std::vector<InputEvent> Keys(std::vector<KeyCode> keys) {
  std::vector<InputEvent> events;
  for (KeyCode k : keys)
    events.push_back(InputEvent(InputKind::Key, k));
  return events;
}
std::vector<InputEvent> Then(std::vector<InputEvent> a, const std::vector<InputEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class BrowseMouse : public BrowseTest {
 protected:
  // What a browse leaves behind: the returned key, every cell, the bar and
  // page, and the rectangle scrolls it made.
  struct Outcome {
    KeyCode key;
    std::string cells;
    int page_top, current, bar_row;
    std::vector<std::string> scrolls;
    bool operator==(const Outcome&) const = default;
  };
  // Browses from the top of the list with the events and then Esc, unless the
  // events end the browse themselves.
  Outcome Browse(const std::vector<InputEvent>& events, bool then_esc = true) {
    s.CurrentEntry = s.PageTop = s.ListHead;
    term.scrolls.clear();
    for (const InputEvent& e : events)
      term.PushEvent(e);
    if (then_esc)
      term.PushKey(kKeyEsc);
    Outcome o{BrowseList(s), Dump(), Index(s.PageTop), Index(s.CurrentEntry), s.BarRow, {}};
    for (const ScrollHint& h : term.scrolls)
      o.scrolls.push_back(std::to_string(h.top) + (h.up ? "up" : "down") + std::to_string(h.lines));
    EXPECT_TRUE(term.input.empty()) << "events left over";
    return o;
  }
  // Screen and state agree: line k shows PageTop's k-th successor and only
  // the bar's line is highlighted.
  void ExpectConsistent(const std::string& what) {
    const int top = Index(s.PageTop);
    for (int row = 4; row <= 22; ++row) {
      const int expect = top + (row - 4);
      EXPECT_EQ(Shown(row), expect <= static_cast<int>(entries.size()) ? expect : 0)
          << what << " row " << row;
      EXPECT_EQ(Highlighted(row), row == s.BarRow) << what << " row " << row;
    }
  }
};

// The mouse moves the bar through the same movement as the keys: the same
// cells, state and scrolls afterwards.
struct AsKeysCase {
  const char* what;
  int entries;
  std::vector<KeyCode> before;
  std::vector<InputEvent> mouse;
  std::vector<KeyCode> keys;
};

class MouseAsKeys : public BrowseMouse, public ::testing::WithParamInterface<AsKeysCase> {};

TEST_P(MouseAsKeys, LeavesWhatTheKeysWould) {
  const AsKeysCase& c = GetParam();
  MakeList(c.entries);
  const Outcome by_mouse = Browse(Then(Keys(c.before), c.mouse));
  ExpectConsistent(c.what);
  std::vector<KeyCode> keys = c.before;
  keys.insert(keys.end(), c.keys.begin(), c.keys.end());
  const Outcome by_keys = Browse(Keys(keys));
  EXPECT_TRUE(by_mouse == by_keys)
      << c.what << ": bar on " << by_mouse.current << " row " << by_mouse.bar_row << " against "
      << by_keys.current << " row " << by_keys.bar_row;
}

const std::vector<KeyCode> kThreeDown(3, kKeyDown), kThreeUp(3, kKeyUp);

INSTANTIATE_TEST_SUITE_P(
    Cases,
    MouseAsKeys,
    ::testing::Values(
        AsKeysCase{"wheel down from the top", 30, {}, {Wheel(MouseAction::WheelDown)}, kThreeDown},
        AsKeysCase{"wheel down at the last line scrolls",
                   30,
                   std::vector<KeyCode>(17, kKeyDown),
                   {Wheel(MouseAction::WheelDown)},
                   kThreeDown},
        AsKeysCase{"wheel down twice",
                   30,
                   {},
                   {Wheel(MouseAction::WheelDown), Wheel(MouseAction::WheelDown)},
                   std::vector<KeyCode>(6, kKeyDown)},
        AsKeysCase{"wheel down near the end",
                   30,
                   {kKeyEnd, kKeyUp},
                   {Wheel(MouseAction::WheelDown)},
                   kThreeDown},
        AsKeysCase{"wheel up at the first line scrolls",
                   30,
                   {kKeyEnd, kKeyPgUp},
                   {Wheel(MouseAction::WheelUp)},
                   kThreeUp},
        AsKeysCase{"wheel up at the top", 30, {}, {Wheel(MouseAction::WheelUp)}, kThreeUp},
        AsKeysCase{"wheel on a short list", 2, {}, {Wheel(MouseAction::WheelDown)}, kThreeDown},
        AsKeysCase{"click below the bar",
                   30,
                   {},
                   {Press(8)},
                   {kKeyDown, kKeyDown, kKeyDown, kKeyDown}},
        AsKeysCase{"click above the bar",
                   30,
                   std::vector<KeyCode>(5, kKeyDown),
                   {Press(5)},
                   std::vector<KeyCode>(4, kKeyUp)},
        AsKeysCase{"click on the line's first cell", 30, {}, {Press(5, 2)}, {kKeyDown}},
        AsKeysCase{"click on the line's last cell", 30, {}, {Press(5, 45)}, {kKeyDown}},
        AsKeysCase{"click after a scroll",
                   30,
                   std::vector<KeyCode>(19, kKeyDown),
                   {Press(4)},
                   std::vector<KeyCode>(18, kKeyUp)},
        AsKeysCase{"click on the bar", 30, {kKeyDown}, {Press(5)}, {}},
        // Nothing happens for anything else of the mouse.
        AsKeysCase{"click past the line", 30, {}, {Press(8, 46)}, {}},
        AsKeysCase{"click on the frame", 30, {}, {Press(8, 1)}, {}},
        AsKeysCase{"click on the rule above", 30, {}, {Press(3)}, {}},
        AsKeysCase{"click on the rule below", 30, {}, {Press(23)}, {}},
        AsKeysCase{"click on the mask field", 30, {}, {Press(2, 20)}, {}},
        AsKeysCase{"click on a blank line", 5, {}, {Press(12)}, {}},
        AsKeysCase{"right and middle clicks",
                   30,
                   {},
                   {Mouse(MouseAction::Press, 8, 10, MouseButton::Right),
                    Mouse(MouseAction::Press, 8, 10, MouseButton::Middle)},
                   {}},
        AsKeysCase{"release and motion",
                   30,
                   {},
                   {Mouse(MouseAction::Release, 8, 10), Mouse(MouseAction::Motion, 9, 10)},
                   {}},
        AsKeysCase{"sideways wheel",
                   30,
                   {},
                   {Wheel(MouseAction::WheelLeft), Wheel(MouseAction::WheelRight)},
                   {}},
        AsKeysCase{"a paste",
                   30,
                   {kKeyDown},
                   {InputEvent::Pasted("\r\x1b"
                                       "abc")},
                   {}}),
    NameFromWhat());

TEST_F(BrowseMouse, DoubleClickIsEnterOnThatEntry) {
  MakeList(30);
  const Outcome o = Browse({Press(8), Mouse(MouseAction::Release, 8, 10), Press(8)}, false);
  EXPECT_EQ(o.key, kKeyEnter);
  EXPECT_EQ(o.current, 5);
  EXPECT_EQ(o.bar_row, 8);
  ExpectConsistent("double click");
}

// Two presses of the left button on one cell make a double click when the
// second comes within 400 ms of the first.
TEST_F(BrowseMouse, DoubleClickNeedsTheSecondPressSoon) {
  MakeList(30);
  const struct {
    unsigned ms_per_event;
    bool accepted;
  } cases[] = {{0, true}, {100, true}, {200, true}, {201, false}, {1000, false}};
  for (auto c : cases) {
    term.on_wait = [&](HeadlessTerminal&) { clock.Advance(c.ms_per_event); };
    // Press, release, press: the presses are two waits apart.
    const std::vector<InputEvent> clicks = {Press(8), Mouse(MouseAction::Release, 8, 10), Press(8)};
    const Outcome o = Browse(clicks, !c.accepted);
    EXPECT_EQ(o.key, c.accepted ? kKeyEnter : kKeyEsc) << c.ms_per_event << " ms";
    EXPECT_EQ(o.current, 5) << c.ms_per_event << " ms";
  }
}

TEST_F(BrowseMouse, PressesApartOrInterruptedAreSingleClicks) {
  MakeList(30);
  const std::vector<InputEvent> apart[] = {
      {Press(8), Press(8, 11)},                                  // another cell
      {Press(8), Press(9), Press(8)},                            // another line between
      {Press(8), InputEvent(InputKind::Key, 0x1E61), Press(8)},  // a key between
      {Press(8), Wheel(MouseAction::WheelDown), Press(8)},       // the wheel between
      {Press(8), Mouse(MouseAction::Press, 8, 10, MouseButton::Right), Press(8)},
      {Press(12, 50), Press(8)},  // the first press outside
  };
  for (const auto& events : apart) {
    const Outcome o = Browse(events);
    EXPECT_EQ(o.key, kKeyEsc);
    EXPECT_EQ(o.bar_row, 8);
  }
  // After a double click the next press starts afresh.
  const Outcome o = Browse({Press(8), Press(8)}, false);
  EXPECT_EQ(o.key, kKeyEnter);
  EXPECT_EQ(Browse({Press(9)}).key, kKeyEsc);
}

TEST_F(BrowseMouse, OnlyAKeyEndsBrowsingAfterAnEndingKeyBefore) {
  MakeList(5);
  s.LastKey = kKeyEnter;  // what the previous browse ended with
  term.PushPaste("x");
  term.PushEvent(Press(12));
  term.PushKeys({kKeyDown, kKeyEsc});
  EXPECT_EQ(BrowseList(s), kKeyEsc);
  EXPECT_EQ(Index(s.CurrentEntry), 2);
}

}  // namespace

}  // namespace pickfile
