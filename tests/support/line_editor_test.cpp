/*
 * Drives the one-line field editor with keys queued on a headless terminal, then compares the
 * returned text, the cancel flag, the cursor and the drawn cells with what is expected. Keys have
 * to be queued before the call, because EditField goes on reading until one of them accepts or
 * abandons the edit. The fixture puts a recording key map in front of DefaultEditKeys, and the
 * tests work out positions and cursor shapes from its notes in g_seen. A table covers the editing
 * commands; separate tests cover drawing, literal input, break handling, replaced key maps and
 * wide fields. DefaultEditKeys and TrimBlanks are also called directly.
 */
#include <pickfile/support/line_editor.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/video.h>
#include "headless_env.h"

namespace pickfile {

namespace {

// Keys as a US keyboard gives them.
constexpr KeyCode kCtrlA = 0x1E01;
constexpr KeyCode kCtrlD = 0x2004;
constexpr KeyCode kCtrlF = 0x2106;
constexpr KeyCode kCtrlG = 0x2207;
constexpr KeyCode kCtrlL = 0x260C;
constexpr KeyCode kCtrlP = 0x1910;
constexpr KeyCode kCtrlQ = 0x1011;
constexpr KeyCode kCtrlR = 0x1312;
constexpr KeyCode kCtrlS = 0x1F13;
constexpr KeyCode kCtrlT = 0x1414;
constexpr KeyCode kCtrlX = 0x2D18;
constexpr KeyCode kCtrlY = 0x1519;
constexpr KeyCode kCtrlBksp = 0x0E7F;
// From here on the character byte (low) is 0, so only the scan code in the high byte tells these
// keys apart.
constexpr KeyCode kCtrlLeft = 0x7300;
constexpr KeyCode kCtrlRight = 0x7400;
constexpr KeyCode kCtrlEnd = 0x7500;
constexpr KeyCode kCtrlHome = 0x7700;

// Rows and columns count from 1, so the prompt starts in the second cell of the second row.
constexpr std::uint8_t kRow = 2;
constexpr std::uint8_t kCol = 2;
constexpr std::string_view kPrompt = "Mask: ";
// The prompt takes 6 cells, so the field starts in column 2 + 6 = 8. A prompt of another length
// needs another number here, or LastPos and the drawing checks are off.
constexpr int kFieldCol = kCol + 6;
constexpr TextAttr kPromptAttr = 0x1E;
constexpr TextAttr kFieldAttr = 0x70;
constexpr TextAttr kControlAttr = 0x4F;

constexpr CursorShape kShapeTall = 0x0507;
constexpr CursorShape kShapeUnderline = 0x0607;

// What the key map saw: the cursor and BreakArmed at every key EditField read
// itself (the second key of Ctrl+Q and of literal next excluded).
struct Seen {
  KeyCode key;
  CursorPlace place;
  CursorShape shape;
  bool armed;
};
// Global because the key hook is a plain function that gets nothing but the key. Entries pile up
// over successive edits, so a test that edits again and counts or indexes them has to clear the
// list in between.
std::vector<Seen> g_seen;

// Takes its note before calling DefaultEditKeys, which waits for a further key itself after
// Ctrl+Q. An entry therefore shows the state the key found, not what the key did.
EditCommand RecordingKeys(KeyCode key) {
  Seen s{key, 0, 0, Keyboard().BreakArmed};
  ReadCursor(s.place, s.shape);
  g_seen.push_back(s);
  return DefaultEditKeys(key);
}

// Sets up the recording key map for each test and offers Edit and LastPos, which run one edit at a
// fixed place and read the cursor position back from the notes.
class LineEditorTest : public HeadlessTest {
 protected:
  // The base set-up runs first, so nothing it does can undo the hook. The notes are cleared
  // because the global list outlives the test before.
  void SetUp() override {
    HeadlessTest::SetUp();
    g_seen.clear();
    Editor().EditKeyHook = RecordingKeys;
  }

  struct Outcome {
    std::string text;
    bool cancelled;
  };

  // Runs one edit from start to finish with the keys already queued. The defaults give a field of
  // 10 cells and a control attribute that differs from the field's, which leaves Ctrl+P working.
  Outcome Edit(std::string_view start,
               std::uint8_t width = 10,
               TextAttr control_attr = kControlAttr) {
    Text t(start);
    // Starts as true so that an accepted edit has to clear it; a flag left untouched would show up
    // as cancelled.
    bool cancelled = true;
    EditField(kPrompt, kRow, kCol, width, kPromptAttr, kFieldAttr, control_attr, cancelled, t);
    // A key still queued means the edit ended sooner than the test meant it to, even if the text
    // happens to match.
    EXPECT_TRUE(term.input.empty()) << "keys left over";
    return {t.Str(), cancelled};
  }

  // The cursor position (1-based, in the text) when the last key was read.
  int LastPos() const {
    // No key went through the recording map; -1 cannot be mistaken for a position, as those start
    // at 1.
    if (g_seen.empty())
      return -1;
    // The low byte of the place is the column. Column 11 gives 11 - 8 + 1 = 4, the spot after a
    // three-character text. This holds only while the field stays on one row.
    return (g_seen.back().place & 0xFF) - kFieldCol + 1;
  }
};

// One edit: the start text, the keys, and what must come out. The members from cancelled on have
// defaults, so a row names them only when it departs from these.
struct EditCase {
  const char* name;
  const char* start;
  std::vector<KeyCode> keys;
  const char* text;
  int pos;  // at the last key read (Enter or Esc)
  bool cancelled = false;
  std::uint8_t width = 10;
  // The three editor options are written before the edit on every case, so a row does not depend
  // on what another one set.
  bool insert_mode = true;
  bool cursor_at_end = true;
  bool trim = true;
};

// Failures and test listings name a case, not its bytes.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

// Turns text into key codes, so rows can spell typed characters as a string.
std::vector<KeyCode> Typed(std::string_view s) {
  std::vector<KeyCode> keys;
  for (char c : s)
    keys.push_back(AsciiKey(c));
  return keys;
}

std::vector<KeyCode> Cat(std::initializer_list<std::vector<KeyCode>> parts) {
  std::vector<KeyCode> all;
  for (const auto& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Cursor to position p (1-based) of the text, from the start.
std::vector<KeyCode> To(int p) {
  // Home gives a known starting point whatever EditCursorAtEnd says, and as a first key that is no
  // character it also keeps the old text. To(3) is Home, Right, Right.
  std::vector<KeyCode> keys{kKeyHome};
  for (int i = 1; i < p; ++i)
    keys.push_back(kKeyRight);
  return keys;
}

// Rows are positional, so giving a later option means writing out those before it. A character as
// the first key replaces the old text, while a cursor key keeps it: *.* with Left and then A gives
// *.A* with the cursor at 4. The expected position is the one at the closing key, before any
// trimming, so three blanks ended with Enter give an empty text but position 4. One past the last
// character is a valid position, also in a full field.
const std::vector<EditCase>& EditCases() {
  // Deleting a word takes everything up to the start of the next one: from position 2 of AB CD EF
  // it removes the B and the blank, leaving ACD EF; from a blank it removes just the blanks. Rows
  // whose result ends in a blank turn trimming off, or the blank could not be seen. The literal
  // with 01h is split in two because the a after it is a hex digit and would be read as part of
  // the escape.
  static const std::vector<EditCase> cases = {
      // The first key decides whether the old text survives.
      {"FirstCharReplaces", "*.*", Cat({Typed("A"), {kKeyEnter}}), "A", 2},
      {"EndFirstKeeps", "*.*", Cat({{kKeyEnd}, Typed("A"), {kKeyEnter}}), "*.*A", 5},
      {"LeftFirstKeeps", "*.*", Cat({{kKeyLeft}, Typed("A"), {kKeyEnter}}), "*.A*", 4},
      {"EnterAlone", "*.*", {kKeyEnter}, "*.*", 4},
      {"CursorAtStart", "abc", Cat({{kKeyRight}, Typed("X"), {kKeyEnter}}), "aXbc", 3, false, 10,
       true, false},
      {"StartCutToWidth", "abcdefghijkl", {kKeyEnter}, "abcdefghij", 11},
      // Abandon and restore.
      {"EscAfterChanges", "  abc  ", Cat({{kKeyEnd}, Typed("XY"), {kKeyBackspace, kKeyEsc}}), "abc",
       9, true},
      {"EscCutsToWidth", "abcdefgh", Cat({Typed("Z"), {kKeyEsc}}), "abcde", 2, true, 5},
      {"EscUntrimmed", " ab ", Cat({Typed("Z"), {kKeyEsc}}), " ab ", 2, true, 10, true, true,
       false},
      {"CtrlRRestores", "abc", Cat({Typed("XY"), {kKeyHome, kCtrlR}, Typed("Z"), {kKeyEnter}}),
       "abcZ", 5},
      {"CtrlQLRestores", "abc",
       Cat({{kKeyHome, kKeyDel, kKeyDel, kCtrlQ, AsciiKey('L')}, {kKeyEnter}}), "abc", 4},
      {"CtrlQLowerLRestores",
       "abc",
       {kKeyHome, kKeyDel, kCtrlQ, AsciiKey('l'), kKeyEnter},
       "abc",
       4},
      {"CtrlQCtrlLRestores", "abc", {kKeyHome, kKeyDel, kCtrlQ, kCtrlL, kKeyEnter}, "abc", 4},
      {"RestoreCutsToWidth",
       "abcdefgh",
       {kKeyHome, kKeyDel, kCtrlR, kKeyEnter},
       "abcdef",
       7,
       false,
       6},
      // Ctrl+Q pairs.
      {"CtrlQSHome", "abc", Cat({{kCtrlQ, AsciiKey('s')}, Typed("X"), {kKeyEnter}}), "Xabc", 2},
      {"CtrlQCtrlSHome", "abc", Cat({{kCtrlQ, kCtrlS}, Typed("X"), {kKeyEnter}}), "Xabc", 2},
      {"CtrlQDEnd", "abc", Cat({{kKeyHome, kCtrlQ, AsciiKey('D')}, Typed("X"), {kKeyEnter}}),
       "abcX", 5},
      {"CtrlQYDeletesToEnd", "abcde", Cat({To(3), {kCtrlQ, AsciiKey('y'), kKeyEnter}}), "ab", 3},
      {"CtrlQOtherNothing", "abc", {kCtrlQ, AsciiKey('Z'), kKeyEnter}, "abc", 4},
      // A full field.
      {"InsertFullIgnored", "abcde",
       Cat({{kKeyEnd}, Typed("X"), {kKeyHome}, Typed("Y"), {kKeyEnter}}), "abcde", 1, false, 5},
      {"OverwriteReplaces", "abcde", Cat({{kKeyHome}, Typed("VWXYZQ"), {kKeyEnter}}), "VWXYZ", 6,
       false, 5, false},
      {"OverwriteAppends", "ab", Cat({{kKeyEnd}, Typed("XYZW"), {kKeyEnter}}), "abXYZ", 6, false, 5,
       false},
      {"OverwriteFirstCharReplaces", "abcde", Cat({Typed("Q"), {kKeyEnter}}), "Q", 2, false, 5,
       false},
      {"InsToggles", "abc",
       Cat({{kKeyHome, kKeyIns}, Typed("XY"), {kKeyIns}, Typed("Z"), {kKeyEnter}}), "XYZc", 4},
      {"WidthOne", "ab", Cat({{kKeyEnd}, Typed("c"), {kKeyBackspace}, Typed("de"), {kKeyEnter}}),
       "d", 2, false, 1},
      // Word moves on "AB CD EF": positions 1..8, 9 after the end.
      {"WordRightFromA", "AB CD EF", Cat({To(1), {kCtrlRight, kKeyEnter}}), "AB CD EF", 4},
      {"WordRightFromB", "AB CD EF", Cat({To(2), {kCtrlF, kKeyEnter}}), "AB CD EF", 4},
      {"WordRightFromBlank", "AB CD EF", Cat({To(3), {kCtrlRight, kKeyEnter}}), "AB CD EF", 7},
      {"WordRightFromLast", "AB CD EF", Cat({To(7), {kCtrlRight, kKeyEnter}}), "AB CD EF", 9},
      {"WordRightAtEnd", "AB CD EF", {kKeyEnd, kCtrlRight, kKeyEnter}, "AB CD EF", 9},
      {"WordLeftFromD", "AB CD EF", Cat({To(5), {kCtrlLeft, kKeyEnter}}), "AB CD EF", 4},
      {"WordLeftFromC", "AB CD EF", Cat({To(4), {kCtrlA, kKeyEnter}}), "AB CD EF", 1},
      {"WordLeftInFirstWord", "AB CD EF", Cat({To(2), {kCtrlLeft, kKeyEnter}}), "AB CD EF", 1},
      {"WordLeftAtStart", "AB CD EF", {kKeyHome, kCtrlLeft, kKeyEnter}, "AB CD EF", 1},
      {"WordLeftFromEnd", "AB CD EF", {kKeyEnd, kCtrlLeft, kKeyEnter}, "AB CD EF", 7},
      {"WordLeftOverBlanks", "AB   CD", {kKeyEnd, kCtrlLeft, kCtrlLeft, kKeyEnter}, "AB   CD", 1},
      // Deleting.
      {"DeleteWordFromA", "AB CD EF", Cat({To(1), {kCtrlT, kKeyEnter}}), "CD EF", 1},
      {"DeleteWordFromB", "AB CD EF", Cat({To(2), {kCtrlT, kKeyEnter}}), "ACD EF", 2},
      {"DeleteWordOnBlank", "AB   CD EF", Cat({To(3), {kCtrlT, kKeyEnter}}), "ABCD EF", 3},
      {"DeleteWordLast", "AB CD EF", Cat({To(7), {kCtrlT, kKeyEnter}}), "AB CD ", 7, false, 10,
       true, true, false},
      {"DeleteWordAtEnd", "AB", {kKeyEnd, kCtrlT, kKeyEnter}, "AB", 3},
      {"BackspaceMiddle", "AB CD EF", Cat({To(4), {kKeyBackspace, kKeyEnter}}), "ABCD EF", 3},
      {"BackspaceAtStart", "AB", {kKeyHome, kKeyBackspace, kKeyEnter}, "AB", 1},
      {"CtrlBackspace", "AB", {kKeyEnd, kCtrlBksp, kKeyEnter}, "A", 2},
      {"DelAtCursor", "ABC", Cat({To(2), {kKeyDel, kCtrlG, kKeyEnter}}), "A", 2},
      {"DelAtEndNothing", "ABC", {kKeyEnd, kKeyDel, kKeyEnter}, "ABC", 4},
      {"CtrlEndDeletesToEnd", "AB CD EF", Cat({To(4), {kCtrlEnd, kKeyEnter}}), "AB ", 4, false, 10,
       true, true, false},
      {"CtrlHomeDeletesToStart", "AB CD EF", Cat({To(4), {kCtrlHome, kKeyEnter}}), "CD EF", 1},
      {"CtrlYClears", "AB CD", {kKeyEnd, kCtrlY, kKeyEnter}, "", 1},
      {"CtrlXClears", "AB CD", Cat({{kKeyLeft, kCtrlX}, Typed("Q"), {kKeyEnter}}), "Q", 2},
      {"CtrlSDMove", "ABC", Cat({{kCtrlS, kCtrlS, kCtrlD}, Typed("x"), {kKeyEnter}}), "ABxC", 4},
      {"RightStopsAtEnd", "AB", {kKeyEnd, kKeyRight, kKeyEnter}, "AB", 3},
      {"LeftStopsAtStart", "AB", {kKeyHome, kKeyLeft, kKeyEnter}, "AB", 1},
      // Trimming.
      {"BlanksOnlyTrimmed", "   ", {kKeyEnter}, "", 4},
      {"BlanksOnlyKept", "   ", {kKeyEnter}, "   ", 4, false, 10, true, true, false},
      {"TrimsOnlyBlanks",
       " \x01"
       "a ",
       {kKeyEnter},
       "\x01"
       "a",
       5},
      // Keys the map does not know are ignored.
      {"UnknownKeysIgnored", "ab", {kKeyTab, 0x3B00, 0x0F00, kKeyEnter}, "ab", 3},
      {"CodePageCharInserted", "ab", {kKeyEnd, 0x0082, 0x00E1, kKeyEnter}, "ab\x82\xE1", 5},
  };
  return cases;
}

// Googletest needs these names to be unique and made of letters and digits, so a new row must
// follow that too.
std::string CaseName(const ::testing::TestParamInfo<EditCase>& info) {
  return info.param.name;
}

class EditFieldCases : public LineEditorTest, public ::testing::WithParamInterface<EditCase> {};

// Checks the three results of one row together. The position comes from the last note, which is
// the one for Enter or Esc.
TEST_P(EditFieldCases, EndsWithTextCursorAndFlag) {
  const EditCase& c = GetParam();
  // The options have to be in place before Edit is called, since they govern the edit from its
  // first key.
  Editor().EditInsertMode = c.insert_mode;
  Editor().EditCursorAtEnd = c.cursor_at_end;
  Editor().EditTrimResult = c.trim;
  for (KeyCode k : c.keys)
    term.PushKey(k);
  Outcome out = Edit(c.start, c.width);
  EXPECT_EQ(out.text, c.text);
  EXPECT_EQ(out.cancelled, c.cancelled);
  EXPECT_EQ(LastPos(), c.pos);
}

INSTANTIATE_TEST_SUITE_P(Keys, EditFieldCases, ::testing::ValuesIn(EditCases()), CaseName);

TEST_F(LineEditorTest, DrawsPromptAndFieldWithControlCharsAsLetters) {
  // End comes first to keep ab. Each Ctrl+P then makes the next key a character, so Ctrl+A and Esc
  // go into the text as 01h and 1Bh, and only the final Enter acts as a command.
  term.PushKeys({kKeyEnd, kCtrlP, kCtrlA, kCtrlP, kKeyEsc, kKeyEnter});
  Outcome out = Edit("ab");
  EXPECT_EQ(out.text, "ab\x01\x1B");
  EXPECT_FALSE(out.cancelled);

  EXPECT_EQ(Chars(kRow, kCol, 6), "Mask: ");
  for (int c = kCol; c < kFieldCol; ++c)
    EXPECT_EQ(AttrAt(kRow, c), kPromptAttr) << c;
  // A control character is drawn as the one 40h higher: 01h as A (41h) and 1Bh as [ (5Bh). The
  // rest of the 10 cells is filled with blanks.
  EXPECT_EQ(Chars(kRow, kFieldCol, 10), "abA[      ");
  EXPECT_EQ(AttrAt(kRow, kFieldCol), kFieldAttr);
  EXPECT_EQ(AttrAt(kRow, kFieldCol + 1), kFieldAttr);
  // The attribute is what tells a drawn control character from a real letter.
  EXPECT_EQ(AttrAt(kRow, kFieldCol + 2), kControlAttr);
  EXPECT_EQ(AttrAt(kRow, kFieldCol + 3), kControlAttr);
  for (int c = kFieldCol + 4; c < kFieldCol + 10; ++c)
    EXPECT_EQ(AttrAt(kRow, c), kFieldAttr);
  // Nothing beyond the field.
  EXPECT_EQ(CharAt(kRow, kFieldCol + 10), ' ');
  // 07h here shows that neither a blank nor the field's attribute was written one cell too far.
  EXPECT_EQ(AttrAt(kRow, kFieldCol + 10), 0x07);
}

TEST_F(LineEditorTest, LiteralNextIgnoredWhenAttributesEqual) {
  // Ctrl+P does nothing; the Ctrl+A after it moves a word left.
  term.PushKeys({kCtrlP, kCtrlA, kKeyEnter});
  // Passing the field's attribute for control characters too makes them impossible to tell from
  // letters, and EditField then takes no literal keys. The word move goes from position 6 to 4,
  // the start of CD.
  Outcome out = Edit("AB CD", 10, kFieldAttr);
  EXPECT_EQ(out.text, "AB CD");
  EXPECT_EQ(LastPos(), 4);
}

TEST_F(LineEditorTest, LiteralNextAsFirstKeyReplacesAndHonoursUpperCase) {
  Editor().EditUpperCase = true;
  // The literal key counts as the first character typed, so it replaces xyz, and it is folded to
  // upper case like a key typed directly.
  term.PushKeys({kCtrlP, AsciiKey('q'), kKeyEnter});
  EXPECT_EQ(Edit("xyz").text, "Q");
}

// Notes the cursor shape at every key the terminal hands over, so the shape
// while EditField waits for the key after Ctrl+P can be seen.
class ShapeProbeTerminal : public HeadlessTerminal {
 public:
  // Hands the event on unchanged. Only keys and breaks are noted, so the list has one shape for
  // each key EditField receives, including those that bypass the key map.
  InputEvent Read(int timeout_ms) override {
    InputEvent e = HeadlessTerminal::Read(timeout_ms);
    if (e.kind == InputKind::Key || e.kind == InputKind::Break) {
      CursorPlace place = 0;
      CursorShape shape = 0;
      ReadCursor(place, shape);
      shapes.push_back(shape);
    }
    return e;
  }
  std::vector<CursorShape> shapes;
};

TEST_F(LineEditorTest, LiteralNextShowsFullBlockThenModeShape) {
  ShapeProbeTerminal probe;
  // The probe is a local object, so the fixture's terminal has to be made active again before this
  // test returns. Keys must go to the probe, as it is the one being read.
  SetActiveTerminal(&probe);
  // Insert mode, then overwrite mode after Ins; Ctrl+P brings Enter and the
  // break key's 0000h in as characters.
  probe.PushKeys({kKeyEnd, kCtrlP, kKeyEnter, kKeyIns, kCtrlP, kKeyBreak, kKeyEnter});
  Outcome out = Edit("a");
  SetActiveTerminal(&term);
  // The length is given because the text holds a 00h, at which a plain C string would end.
  EXPECT_EQ(out.text, std::string("a\r\0", 3));
  EXPECT_FALSE(out.cancelled);
  EXPECT_EQ(probe.shapes, (std::vector<CursorShape>{kShapeTall, kShapeTall, 0x0007, kShapeTall,
                                                    kShapeUnderline, 0x0007, kShapeUnderline}));
  // 0Dh and 00h are shown as M and @ in the control attribute.
  EXPECT_EQ(Chars(kRow, kFieldCol, 3), "aM@");
  EXPECT_EQ(AttrAt(kRow, kFieldCol + 1), kControlAttr);
  EXPECT_EQ(AttrAt(kRow, kFieldCol + 2), kControlAttr);
}

TEST_F(LineEditorTest, CursorShapeFollowsMode) {
  // A shape is noted before its key acts, so the change made by Ins shows at the next key: the
  // first Ins still sees the tall shape, the second the underline, and Enter the tall one again.
  term.PushKeys({kKeyHome, kKeyIns, kKeyIns, kKeyEnter});
  Edit("abc");
  ASSERT_EQ(g_seen.size(), 4u);
  EXPECT_EQ(g_seen[0].shape, kShapeTall);
  EXPECT_EQ(g_seen[1].shape, kShapeTall);
  EXPECT_EQ(g_seen[2].shape, kShapeUnderline);
  EXPECT_EQ(g_seen[3].shape, kShapeTall);

  // Without this the second edit would add to the four notes above and the index 0 below would
  // read an old one.
  g_seen.clear();
  Editor().EditInsertMode = false;
  term.PushKeys({kKeyEnter});
  Edit("abc");
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].shape, kShapeUnderline);
}

TEST_F(LineEditorTest, GivesBackCursorAndBreakSwitch) {
  // Both values are tried, since an edit that left the switch at a fixed value would pass with one
  // of them.
  for (bool armed : {true, false}) {
    SetCursorColRow(40, 20);
    CursorOff();
    CursorPlace place_before = 0;
    CursorShape shape_before = 0;
    ReadCursor(place_before, shape_before);
    // Row in the high byte, column in the low one: row 20 is 14h and column 40 is 28h.
    ASSERT_EQ(place_before, 0x1428);
    Keyboard().BreakArmed = armed;
    g_seen.clear();
    // Ins changes the cursor shape during the edit, so getting the old shape back is a real test.
    term.PushKeys({AsciiKey('x'), kKeyIns, kKeyEnter});
    Edit("abc");

    ASSERT_FALSE(g_seen.empty());
    for (const Seen& s : g_seen) {
      // The switch must be off for as long as the field reads keys, whatever the caller had set.
      EXPECT_FALSE(s.armed);
      EXPECT_EQ(s.place >> 8, kRow);
    }
    EXPECT_EQ(Keyboard().BreakArmed, armed);
    CursorPlace place_after = 0;
    CursorShape shape_after = 0;
    ReadCursor(place_after, shape_after);
    EXPECT_EQ(place_after, place_before);
    EXPECT_EQ(shape_after, shape_before);
  }
}

TEST_F(LineEditorTest, CtrlBreakCancelsWithoutPendingBreak) {
  // Once as the key code itself, once as a press of the break key.
  for (bool as_press : {false, true}) {
    Keyboard().BreakArmed = true;
    Keyboard().BreakPending = false;
    // End keeps abc, so the typed text makes abcxyz; getting abc back shows that the changes were
    // dropped.
    term.PushKeys({kKeyEnd});
    term.PushText("xyz");
    if (as_press) {
      term.PushBreak();
    } else {
      term.PushKey(kKeyBreak);
    }
    Outcome out = Edit("abc");
    EXPECT_EQ(out.text, "abc") << as_press;
    EXPECT_TRUE(out.cancelled) << as_press;
    // The break is used up by cancelling the edit and must not be left for the caller to find.
    EXPECT_FALSE(Keyboard().BreakPending) << as_press;
    EXPECT_TRUE(Keyboard().BreakArmed) << as_press;
    EXPECT_EQ(term.restores, 0);
  }
}

TEST_F(LineEditorTest, UpperCaseOptionFoldsTypedLettersOnly) {
  Editor().EditUpperCase = true;
  // The a replaces old and the text becomes AB1. After Home, 82h goes in unchanged and z as Z,
  // each in front of what is there, which gives 82h, Z, A, B, 1.
  term.PushText("ab1");
  term.PushKeys({kCtrlQ, AsciiKey('s'), 0x0082});  // Ctrl+Q s is still Home
  term.PushText("z");
  term.PushKeys({kKeyEnter});
  EXPECT_EQ(Edit("old").text, "\x82ZAB1");
  ASSERT_FALSE(g_seen.empty());
  // The key map sees the folded key, scan code kept.
  EXPECT_EQ(g_seen[0].key, MakeKey(0x1E, 'A'));
}

// A map of its own: Tab accepts, F1 returns a value no command has, every
// other key types its character.
EditCommand OwnKeys(KeyCode key) {
  // Tab is the only way out with this map, so keys for it must end with Tab.
  if (key == kKeyTab)
    return EcAccept;
  // F1 has character byte 0 and would otherwise be typed as a 00h. The 99 shows that EditField
  // passes over a command it does not know.
  if (key == 0x3B00)
    return static_cast<EditCommand>(99);
  return EcInsertChar;
}

TEST_F(LineEditorTest, ReplacedKeyMapIsUsedAndInitRestoresDefault) {
  // This takes the place of the recording map, so g_seen stays empty during the first edit and
  // LastPos cannot be used.
  Editor().EditKeyHook = OwnKeys;
  term.PushText("a");
  term.PushKeys({0x3B00, kKeyEsc, kKeyEnter, kKeyTab});
  Outcome out = Edit("old");
  // Esc and Enter arrive as plain characters 1Bh and 0Dh, because the map and not the field
  // decides what they mean.
  EXPECT_EQ(out.text, "a\x1B\r");
  EXPECT_FALSE(out.cancelled);

  InitLineEditor();
  EXPECT_EQ(Editor().EditKeyHook, &DefaultEditKeys);
  term.PushKeys({kKeyEsc});
  EXPECT_TRUE(Edit("old").cancelled);
}

TEST_F(LineEditorTest, FieldAtScreenEndDrawsOnlyWhatFits) {
  // Cells past the last one of the screen are left out.
  term.PushKeys({kKeyEnd});
  term.PushText("xy");
  term.PushKeys({kKeyEnter});
  Text t("abcdefghijklmn");
  bool cancelled = true;
  EditField("", 25, 70, 20, kPromptAttr, kFieldAttr, kControlAttr, cancelled, t);
  // The text is kept whole although only part of it can be drawn.
  EXPECT_EQ(t, "abcdefghijklmnxy");
  // Columns 70 to 80 are 11 cells, so the drawing stops after k.
  EXPECT_EQ(Chars(25, 70, 11), "abcdefghijk");
  EXPECT_EQ(AttrAt(25, 80), kFieldAttr);
  // A long field runs on into the next row, as the cells follow each other.
  term.PushKeys({kKeyEnter});
  t = "0123456789";
  EditField("> ", 1, 75, 10, kPromptAttr, kFieldAttr, kControlAttr, cancelled, t);
  // The prompt takes columns 75 and 76 and the field starts at 77, which leaves four cells in row
  // 1; the other six follow from column 1 of row 2.
  EXPECT_EQ(Chars(1, 75, 6), "> 0123");
  EXPECT_EQ(Chars(2, 1, 7), "456789 ");
  EXPECT_EQ(AttrAt(2, 5), kFieldAttr);
}

TEST_F(LineEditorTest, WidestFieldFillsAndStopsAtWidth) {
  Editor().EditInsertMode = false;
  // With 254 characters the cursor after End stands at position 255, the largest a byte can hold.
  // Overwriting there would have to append, so both z are dropped.
  std::string full(254, 'q');
  term.PushKeys({kKeyEnd});
  term.PushText("zz");
  term.PushKeys({kKeyEnter});
  Text t(full);
  bool cancelled = true;
  EditField("", 1, 1, 254, kPromptAttr, kFieldAttr, kControlAttr, cancelled, t);
  EXPECT_EQ(t.Str(), full);
  EXPECT_EQ(Chars(4, 14, 2), "q ");  // cell 254 is row 4, column 14
}

// Needs no terminal, since none of these keys makes the map read another; Ctrl+Q does and has its
// own test. With character byte 0 the scan code decides, otherwise the character does: 0D00h is
// not Enter, though 0Dh is Enter's character.
TEST(DefaultEditKeysTest, MapsKeysToCommands) {
  struct Row {
    KeyCode key;
    EditCommand cmd;
  };
  const Row rows[] = {
      {kKeyBreak, EcAbort},
      {kKeyHome, EcHome},
      {kKeyEnd, EcEnd},
      {kKeyLeft, EcLeft},
      {kKeyRight, EcRight},
      {kKeyIns, EcToggleInsert},
      {kKeyDel, EcDeleteChar},
      {kCtrlLeft, EcWordLeft},
      {kCtrlRight, EcWordRight},
      {kCtrlEnd, EcDeleteToEnd},
      {kCtrlHome, EcDeleteToStart},
      {kKeyUp, EcNone},
      {0x3B00, EcNone},
      {kKeyEnter, EcAccept},
      {0x240A, EcNone},
      {kKeyEsc, EcAbort},
      {kKeyBackspace, EcBackspace},
      {kCtrlBksp, EcBackspace},
      {kCtrlR, EcRestore},
      {kCtrlS, EcLeft},
      {kCtrlD, EcRight},
      {kCtrlA, EcWordLeft},
      {kCtrlF, EcWordRight},
      {kCtrlG, EcDeleteChar},
      {kCtrlT, EcDeleteWord},
      {kCtrlY, EcClear},
      {kCtrlX, EcClear},
      {kCtrlP, EcLiteralNext},
      {0x3920, EcInsertChar},
      {0x297E, EcInsertChar},
      {0x0080, EcInsertChar},
      {0x00FF, EcInsertChar},
      {0x3002, EcNone},
      {kKeyTab, EcNone},
      {0x1C0A, EcNone},
      {0x2E03, EcNone},
      {0x011C, EcNone},
      {0x0C1F, EcNone},
      {0x4A2D, EcInsertChar},
      // Extended scan codes that only look like commands' character bytes.
      {0x0D00, EcNone},
      {0x1B00, EcNone},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(DefaultEditKeys(r.key), r.cmd) << std::hex << r.key;
  }
}

// Uses the fixture for its key queue and calls the map directly. Ctrl+S, S and s count as the same
// second key: 13h + 40h and 73h - 20h are both 53h.
TEST_F(LineEditorTest, CtrlQReadsOneMoreKeyFolded) {
  struct Row {
    KeyCode second;
    EditCommand cmd;
  };
  const Row rows[] = {
      {kCtrlS, EcHome},
      {AsciiKey('S'), EcHome},
      {AsciiKey('s'), EcHome},
      {kCtrlD, EcEnd},
      {AsciiKey('d'), EcEnd},
      {kCtrlY, EcDeleteToEnd},
      {AsciiKey('y'), EcDeleteToEnd},
      {kCtrlL, EcRestore},
      {AsciiKey('l'), EcRestore},
      {AsciiKey('A'), EcNone},
      {kKeyHome, EcNone},
      {kCtrlQ, EcNone},
      {0x1F00, EcNone},  // Alt+S: character 0, not an S
  };
  for (const Row& r : rows) {
    term.PushKey(r.second);
    EXPECT_EQ(DefaultEditKeys(kCtrlQ), r.cmd) << std::hex << r.second;
    // The second key is taken even when the pair means nothing, so it cannot act as a command of
    // its own afterwards.
    EXPECT_TRUE(term.input.empty());
  }
}

// A trim that took every character up to the blank would fail on the tab and the 01h, and with
// signed chars on FFh as well.
TEST(TrimBlanksTest, TrimsOnlyTheBlankCharacter) {
  EXPECT_EQ(TrimBlanks(""), "");
  EXPECT_EQ(TrimBlanks("    "), "");
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimBlanks("\t a \x01"), "\t a \x01");
  EXPECT_EQ(TrimBlanks(" \xFF "), "\xFF");
}

}  // namespace

}  // namespace pickfile
