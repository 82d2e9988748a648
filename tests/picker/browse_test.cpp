// Browsing a list built in memory: bar moves, paging, scrolling, the control
// letters and the keys that end browsing.
#include <gtest/gtest.h>

#include <vector>

#include <pickfile/picker/browse.h>
#include <pickfile/picker/picker_window.h>
#include <pickfile/platform/heap.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/text_utils.h>
#include "headless_env.h"

namespace pickfile {

using namespace PickerLayout;

namespace {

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
      e->Info = LeadSpaces(LongToText(i * 100), 7);
      e->Date = "02-03-01";
      e->Time = "02:05pm";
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
    [](const auto& row) { return "case" + std::to_string(row.index); });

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
  entries[1]->Info = "  <DIR>";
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

}  // namespace

}  // namespace pickfile
