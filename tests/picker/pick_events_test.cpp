// Whole picks with the mouse and pastes: a double click takes a file, a paste
// fills the mask field without scanning, a click places the field's cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pickfile/picker/pick_file.h>
#include <pickfile/platform/heap.h>
#include "pick_fixture.h"

namespace pickfile {

namespace {

// /tmp/<name> holds, in list order on rows 4 to 8: ".", "..", ALPHA.TXT,
// BETA.DAT, SUB (a directory holding INNER.TXT).
class PickEventsTest : public PickTest {
 protected:
  void Build(const std::string& name) {
    MakeRoot(name);
    File("ALPHA.TXT", 5);
    File("BETA.DAT", 10);
    Dir("SUB");
    File("SUB/INNER.TXT", 1);
    EnterRoot();
    dos_root = "C:\\TMP\\" + name;
  }
  KeyCode Pick() { return PickFile(mask, file); }
  void Press(int row, int col) {
    term.PushMouse(MouseAction::Press, row, col);
    term.PushMouse(MouseAction::Release, row, col);
  }
  void DoubleClick(int row, int col = 10) {
    Press(row, col);
    Press(row, col);
  }
  std::string MaskShown() const {
    std::string t = Chars(2, 14, 66);
    return t.substr(0, t.find_last_not_of(' ') + 1);
  }
  std::string NameOn(int row) const { return Chars(row, 4, 8); }

  Text mask = "*.*";
  Text file = "";
  std::string dos_root;
};

TEST_F(PickEventsTest, DoubleClickOnAFileTakesIt) {
  Build("PKDBLF");
  term.on_wait = [](HeadlessTerminal&) {};  // typed at the waits, not ahead
  term.PushKey(kKeyEnter);
  DoubleClick(7);
  EXPECT_EQ(Pick(), kKeyEnter);
  EXPECT_EQ(file, "BETA.DAT");
  EXPECT_EQ(mask.Str(), dos_root + "\\*.*");
  EXPECT_EQ(term.input.size(), 1u);  // the second release, which nobody waits for
  EXPECT_EQ(HeapInUse(), 0u);
}

TEST_F(PickEventsTest, DoubleClickOnADirectoryEntersIt) {
  Build("PKDBLD");
  term.PushKey(kKeyEnter);
  DoubleClick(8);
  std::string listed;
  term.on_wait = [&](HeadlessTerminal&) {
    if (term.input.size() == 1)
      listed = NameOn(6);
  };
  term.PushKey(kKeyEsc);
  EXPECT_EQ(Pick(), kKeyEsc);
  EXPECT_EQ(listed, "INNER   ");
  EXPECT_EQ(Cwd(), root_ + "/SUB");
}

TEST_F(PickEventsTest, WheelAndClickMoveTheBarTheKeysWould) {
  Build("PKWHEEL");
  term.PushKey(kKeyEnter);
  term.PushWheel(MouseAction::WheelDown, 10, 20);  // to BETA.DAT
  term.PushWheel(MouseAction::WheelUp, 10, 20);    // back to "."
  Press(6, 30);                                    // ALPHA.TXT
  term.PushKey(kKeyEnter);
  EXPECT_EQ(Pick(), kKeyEnter);
  EXPECT_EQ(file, "ALPHA.TXT");
}

// A full list: ".", "..", F01.TXT to F30.TXT, more than its 19 rows (4 to
// 22). A click and a double click on the last row, whichever page shows,
// take the entry that row shows; the rule below it is no entry.
TEST_F(PickEventsTest, TheLastRowOfAFullListTakesClicksLikeAnyOther) {
  constexpr int kLastRow = 22;
  struct Case {
    const char* what;
    std::vector<KeyCode> keys;  // before the clicks
    std::vector<int> presses;   // rows, in order
    bool enter;                 // Enter after the presses
  } cases[] = {
      {"click, then Enter", {}, {kLastRow}, true},
      {"double click", {}, {kLastRow, kLastRow}, false},
      {"double click on the last page", {kKeyEnd}, {kLastRow, kLastRow}, false},
      {"double click after the list scrolled a line",
       std::vector<KeyCode>(19, kKeyDown),
       {kLastRow, kLastRow},
       false},
      {"a click on the rule below is nothing", {}, {kLastRow, kLastRow + 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeRoot("PKLASTRW");
    for (int i = 1; i <= 30; ++i)
      File((i < 10 ? "F0" : "F") + std::to_string(i) + ".TXT");
    EnterRoot();
    term.input.clear();
    term.PushKey(kKeyEnter);
    for (KeyCode k : c.keys)
      term.PushKey(k);
    for (int row : c.presses)
      Press(row, 10);
    if (c.enter)
      term.PushKey(kKeyEnter);
    // What the last row shows when the first press comes.
    const std::size_t from_presses = 2 * c.presses.size() + (c.enter ? 1 : 0);
    std::string shown;
    term.on_wait = [&](HeadlessTerminal&) {
      if (term.input.size() != from_presses)
        return;
      std::string name = NameOn(kLastRow), ext = Chars(kLastRow, 14, 3);
      shown = name.substr(0, name.find(' ')) + "." + ext;
    };
    file = "";
    EXPECT_EQ(Pick(), kKeyEnter) << c.what;
    EXPECT_EQ(shown.substr(0, 1), "F") << c.what << ": the last row shows " << shown;
    EXPECT_EQ(file.Str(), shown) << c.what;
    EXPECT_EQ(Cwd(), root_) << c.what;
  }
}

TEST_F(PickEventsTest, PasteAsFirstInputReplacesTheMaskAndANewlineDoesNotScan) {
  Build("PKPASTE");
  term.PushPaste("*.txt\r\n");
  std::string field_after_paste;
  bool listed_before_enter = false;
  term.on_wait = [&](HeadlessTerminal&) {
    if (term.input.size() == 2) {  // the paste was taken; Enter and Esc wait
      field_after_paste = MaskShown();
      listed_before_enter = NameOn(6) != "        ";
    }
  };
  term.PushKey(kKeyEnter);
  term.PushKey(kKeyEsc);
  EXPECT_EQ(Pick(), kKeyEsc);
  EXPECT_EQ(field_after_paste, "*.TXT");  // typed in the field's mode: upper case
  EXPECT_FALSE(listed_before_enter);
  EXPECT_EQ(MaskShown(), "*.TXT");
  EXPECT_EQ(NameOn(4), "ALPHA   ");
  EXPECT_EQ(NameOn(5), "        ");  // only the one match is listed
}

TEST_F(PickEventsTest, ClickInTheFieldPlacesTheCursorForTyping) {
  Build("PKCLICK");
  const int star = 14 + static_cast<int>(dos_root.size()) + 1;  // the first "*"
  Press(2, star);
  term.PushText("a");  // inserted there, not replacing the whole text
  term.PushKey(kKeyEnter);
  std::string scanned;
  term.on_wait = [&](HeadlessTerminal&) {
    if (term.input.size() == 1)
      scanned = MaskShown();
  };
  term.PushKey(kKeyEsc);
  EXPECT_EQ(Pick(), kKeyEsc);
  EXPECT_EQ(scanned, dos_root + "\\A*.*");
  EXPECT_EQ(NameOn(4), "ALPHA   ");
}

}  // namespace

}  // namespace pickfile
