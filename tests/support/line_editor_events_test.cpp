// The line editor with the mouse and pastes: a click places the cursor, a
// paste is one typed edit whose control characters are never acted on.
#include <pickfile/support/line_editor.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <pickfile/screen/video.h>
#include "headless_env.h"

namespace pickfile {

namespace {

// Runs the line editor on queued input events and checks the text, the cancel flag, the screen and
// how many keys reached the key map. Each case queues its keys, mouse reports and pastes, adds an
// Enter to end the edit, and only then calls EditField, which takes them in order. CountingKeys
// stands in as the editor's key hook and counts the calls. The place of the prompt and field is
// fixed by the constants, so a mouse position can be worked out from a cell number.
constexpr std::uint8_t kRow = 2;
constexpr std::uint8_t kCol = 2;
constexpr std::string_view kPrompt = "Mask: ";
// The prompt is 6 characters long, so the field starts at column 8. A prompt of another length
// needs a new figure here, or the clicks miss their cells.
constexpr int kFieldCol = kCol + 6;
constexpr TextAttr kFieldAttr = 0x70;
constexpr TextAttr kControlAttr = 0x4F;

int g_hook_calls = 0;
// Passes each key on to the default map, so counting does not change how the editor behaves.
EditCommand CountingKeys(KeyCode key) {
  ++g_hook_calls;
  return DefaultEditKeys(key);
}

InputEvent Key(KeyCode k) {
  return InputEvent(InputKind::Key, k);
}
InputEvent Paste(std::string text) {
  return InputEvent::Pasted(std::move(text));
}
InputEvent Mouse(MouseAction action, int row, int col, MouseButton button = MouseButton::Left) {
  return InputEvent(MouseAt(action, row, col, button));
}
// A click on cell n (1-based) of the field.
InputEvent ClickCell(int n) {
  // Cell 1 is column 8 and cell 10 is column 17. With the default width of 10, cell 11 is the
  // first column outside the field.
  return Mouse(MouseAction::Press, kRow, kFieldCol + n - 1);
}

struct EventCase {
  const char* name;
  const char* start;
  std::vector<InputEvent> events;  // Enter follows
  const char* text;
  int hook_calls;  // keys the key map saw, the closing Enter included
  std::uint8_t width = 10;
  bool insert_mode = true;
  bool upper_case = false;
};

// GoogleTest finds this by name and prints the case name in failure messages in place of raw
// bytes.
void PrintTo(const EventCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<EventCase>& EventCases() {
  // Under the first-key rule, typed text or a paste replaces the starting text unless a cursor key
  // or a click on the field came first. So AB pasted onto *.* gives AB, but after Home it gives
  // AB*.* with 2 hook calls, Home and Enter. A paste of nothing but control characters leaves the
  // rule in force: the letter a typed next still replaces everything. Text beyond the width is
  // dropped, so in upper case c:\dos\*.com keeps its first 10 characters, C:\DOS\*.C.
  static const std::vector<EventCase> cases = {
      // A paste is one typed edit under the first-key rule.
      {"PasteFirstReplaces", "*.*", {Paste("C:\\TOOLS\\*.EXE")}, "C:\\TOOLS\\*.EXE", 1, 20},
      {"PasteFirstReplacesWithinWidth", "*.*", {Paste("ABC")}, "ABC", 1},
      {"PasteAfterACursorKeyInserts", "*.*", {Key(kKeyHome), Paste("AB")}, "AB*.*", 2},
      {"PasteAfterAKeyInsertsAtTheCursor",
       "C:",
       {Key(kKeyEnd), Key(AsciiKey('\\')), Paste("X")},
       "C:\\X",
       3},
      {"SecondPasteInserts", "*.*", {Paste("AB"), Paste("CD")}, "ABCD", 1},
      {"PasteStopsAtTheWidth", "", {Paste("1234567890ABC")}, "1234567890", 1},
      {"PasteOverwrites", "abcd", {Key(kKeyIns), Key(kKeyHome), Paste("XY")}, "XYcd", 3, 10, true},
      {"PasteInOverwriteModeFromTheStart",
       "abcd",
       {Key(kKeyHome), Paste("XY")},
       "XYcd",
       2,
       10,
       false},
      {"PasteIsUpperCasedAsTypedLetters",
       "",
       {Paste("c:\\dos\\*.com")},
       "C:\\DOS\\*.C",
       1,
       10,
       true,
       true},
      {"PasteKeepsCodePageCharacters", "", {Paste("\x82t\x82")}, "\x82t\x82", 1},
      // Its control characters are left out, never acted on as keys.
      {"PastedNewlineDoesNotEndTheEdit", "*.*", {Paste("A\r\n"), Key(AsciiKey('B'))}, "AB", 2},
      {"PastedEscDoesNotCancel",
       "*.*",
       {Paste("\x1b"
              "A\tB\x7f")},
       "AB",
       1},
      {"PastedCtrlYDoesNotClear", "xy", {Key(kKeyEnd), Paste("\x19z")}, "xyz", 2},
      {"PasteOfOnlyControlsIsNoInput", "*.*", {Paste("\r\n"), Key(AsciiKey('a'))}, "a", 2},
      // A click on the field puts the cursor on that cell, or after the text.
      {"ClickPlacesTheCursor", "ABCDEF", {ClickCell(3), Key(AsciiKey('x'))}, "ABxCDEF", 2},
      {"ClickOnTheFirstCell", "ABCDEF", {ClickCell(1), Key(AsciiKey('x'))}, "xABCDEF", 2},
      {"ClickBeyondTheTextGoesAfterIt", "ABC", {ClickCell(8), Key(AsciiKey('x'))}, "ABCx", 2},
      {"ClickOnTheLastCell", "ABC", {ClickCell(10), Key(AsciiKey('x'))}, "ABCx", 2},
      {"ClickThenPasteInserts", "ABCDEF", {ClickCell(4), Paste("-")}, "ABC-DEF", 1},
      // Anything else of the mouse does nothing; the first-key rule holds.
      {"ClickPastTheFieldDoesNothing", "ABC", {ClickCell(11), Key(AsciiKey('x'))}, "x", 2},
      {"ClickOnThePromptDoesNothing",
       "ABC",
       {Mouse(MouseAction::Press, kRow, kCol), Key(AsciiKey('x'))},
       "x",
       2},
      {"ClickOnAnotherRowDoesNothing",
       "ABC",
       {Mouse(MouseAction::Press, kRow + 1, kFieldCol), Key(AsciiKey('x'))},
       "x",
       2},
      {"RightClickDoesNothing",
       "ABC",
       {Mouse(MouseAction::Press, kRow, kFieldCol, MouseButton::Right), Key(AsciiKey('x'))},
       "x",
       2},
      {"ReleaseAndMotionDoNothing",
       "ABC",
       {Mouse(MouseAction::Release, kRow, kFieldCol), Mouse(MouseAction::Motion, kRow, kFieldCol),
        Key(AsciiKey('x'))},
       "x",
       2},
      {"WheelDoesNothing",
       "ABC",
       {Mouse(MouseAction::WheelUp, kRow, kFieldCol, MouseButton::None),
        Mouse(MouseAction::WheelDown, kRow, kFieldCol, MouseButton::None), Key(AsciiKey('x'))},
       "x",
       2},
  };
  return cases;
}

class LineEditorEvents : public HeadlessTest, public ::testing::WithParamInterface<EventCase> {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // The counter is a global that lives across cases, so each one starts it again from 0.
    g_hook_calls = 0;
    Editor().EditKeyHook = CountingKeys;
  }
};

TEST_P(LineEditorEvents, EditAsAPersonWould) {
  const EventCase& c = GetParam();
  Editor().EditInsertMode = c.insert_mode;
  Editor().EditUpperCase = c.upper_case;
  // All input is queued up front, because EditField does not return until the edit ends.
  for (const InputEvent& e : c.events)
    term.PushEvent(e);
  term.PushKey(kKeyEnter);
  Text t(c.start);
  // Starts as true, so the false expected below has to come from EditField.
  bool cancelled = true;
  EditField(kPrompt, kRow, kCol, c.width, 0x1E, kFieldAttr, kControlAttr, cancelled, t);
  EXPECT_EQ(t.Str(), c.text);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(g_hook_calls, c.hook_calls);  // mouse reports and pastes never reach the key map
  // An edit ended too early, say by a pasted carriage return, would leave the later keys in the
  // queue.
  EXPECT_TRUE(term.input.empty());
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases,
                         LineEditorEvents,
                         ::testing::ValuesIn(EventCases()),
                         [](const auto& row) { return std::string(row.param.name); });

class LineEditorEventsScreen : public HeadlessTest {};

TEST_F(LineEditorEventsScreen, PastedTextShowsAndTheCursorStandsAfterIt) {
  CursorPlace place = 0;
  CursorShape shape = 0;
  term.PushPaste("AB\r\n");
  // Runs at each wait for input and overwrites the last reading, so what remains is the cursor as
  // it stood at the final wait.
  term.on_wait = [&](HeadlessTerminal&) { ReadCursor(place, shape); };
  term.PushKey(kKeyEnter);
  Text t("*.*");
  bool cancelled = false;
  EditField(kPrompt, kRow, kCol, 10, 0x1E, kFieldAttr, kControlAttr, cancelled, t);
  // The two spaces show that the third character of the old *.* was erased, not just overtyped in
  // part.
  EXPECT_EQ(Chars(kRow, kFieldCol, 4), "AB  ");
  EXPECT_EQ(AttrAt(kRow, kFieldCol + 2), kFieldAttr);  // no control character shown
  // The low byte of the place is the column. A and B fill columns 8 and 9, so the cursor stands at
  // 10.
  EXPECT_EQ(place & 0xFF, kFieldCol + 2);              // when Enter was read
}

}  // namespace

}  // namespace pickfile
