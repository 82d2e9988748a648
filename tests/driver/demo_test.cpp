// The demo driver: results shown with their colours, the screen and cursor
// given back, the break path.
#include <gtest/gtest.h>

#include <optional>

#include <pickfile/driver/demo.h>
#include <pickfile/platform/bios_data.h>
#include <pickfile/platform/heap.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/video.h>
#include "../picker/pick_fixture.h"

namespace pickfile {

namespace {

class DemoTest : public PickTest {
 protected:
  void Build(const std::string& name) {
    MakeRoot(name);
    File("COMMAND.COM", 1234);
    Dir("SUB");
    EnterRoot();
  }
  // The result rows as they stand while the demo waits for its last key.
  void CaptureResults() {
    term.on_wait = [this](HeadlessTerminal& t) {
      if (t.input.size() == 1) {
        for (int r = 5; r <= 8; ++r)
          rows.push_back(Row(r));
        rows.push_back(Row(15));
        attrs = {AttrAt(5, 1), AttrAt(6, 20), AttrAt(7, 1), AttrAt(8, 1), AttrAt(15, 1)};
      }
    };
  }
  static std::string Trim(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

  std::vector<std::string> rows;
  std::vector<TextAttr> attrs;
};

TEST_F(DemoTest, AcceptedFileIsShownThenTheScreenComesBack) {
  Build("DMACCEPT");
  // Something on the screen and the cursor somewhere before the demo.
  PutText("shell prompt $", 25, 1, 0x07);
  SetCursorColRow(15, 25);
  CursorTall();
  std::vector<Cell> before(CellBuffer(), CellBuffer() + CellCount());
  CaptureResults();
  term.PushKeys({kKeyEnter, kKeyDown, kKeyDown, kKeyEnter, kKeyRight});
  DemoState d;
  DemoPick(d);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(Trim(rows[0]), "Current   Mask: C:\\TMP\\DMACCEPT\\*.*");
  EXPECT_EQ(Trim(rows[1]), "Current   File: COMMAND.COM");
  EXPECT_EQ(Trim(rows[2]), "Current HiChar: Chr(28)");
  EXPECT_EQ(Trim(rows[3]), "Current LoChar: Chr(13)");
  EXPECT_EQ(Trim(rows[4]), "Press any key to quit");
  EXPECT_EQ(attrs, (std::vector<TextAttr>{0x04, 0x0F, 0x01, 0x01, 0x0E}));
  // An extended key ends it like any other; then all is as it was.
  EXPECT_TRUE(term.input.empty());
  EXPECT_EQ(std::vector<Cell>(CellBuffer(), CellBuffer() + CellCount()), before);
  CursorPlace place;
  CursorShape shape;
  ReadCursor(place, shape);
  EXPECT_EQ(place, 0x190F);
  EXPECT_EQ(shape, 0x0507);
  EXPECT_EQ(HeapInUse(), 0u);
  EXPECT_EQ(Cwd(), root_);
}

TEST_F(DemoTest, EscAndCancelShowTheirKeyBytes) {
  struct {
    std::vector<KeyCode> keys;
    const char* mask;
    const char* hi;
    const char* lo;
  } cases[] = {
      {{kKeyEsc, kKeyEnter}, "*.*", "Chr(1)", "Chr(27)"},  // first mask cancelled
      {{kKeyEnter, kKeyDown, kKeyDown, kKeyEsc, 0x1E61},
       "*.*",
       "Chr(1)",
       "Chr(27)"},  // Esc in the list
      {{kKeyEnter, kKeyDown, kKeyDown, 0x320D, 0x1E61},
       "C:\\TMP\\DMKEYS\\*.*",
       "Chr(50)",
       "Chr(13)"},  // Ctrl+M in the list
  };
  Build("DMKEYS");
  for (auto& c : cases) {
    rows.clear();
    CaptureResults();
    for (KeyCode k : c.keys)
      term.PushKey(k);
    DemoState d;
    DemoPick(d);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(Trim(rows[0]), std::string("Current   Mask: ") + c.mask);
    EXPECT_EQ(Trim(rows[2]).substr(16), c.hi);
    EXPECT_EQ(Trim(rows[3]).substr(16), c.lo);
  }
}

TEST_F(DemoTest, NotEnoughHeapForTheScreenSkipsThePick) {
  Build("DMNOHEAP");
  HeapSetCapacity(3999);
  SetCursorColRow(7, 3);
  DemoState d;
  DemoPick(d);  // reads no key at all
  EXPECT_EQ(term.input.size(), 0u);
  CursorPlace place;
  CursorShape shape;
  ReadCursor(place, shape);
  EXPECT_EQ(place, 0x0307);
}

// The pending break ends the demo at its last key: the ^C is echoed, the
// pick unwinds with the screen it saved and the list let go, and the demo
// ends with 255.
TEST_F(DemoTest, BreakInTheListEndsAtTheLastKeyWith255) {
  Build("DMBREAK");
  term.PushKey(kKeyEnter);
  term.PushBreak();  // while browsing: armed, so the break is pending
  term.PushKeys({kKeyDown, kKeyDown, kKeyEnter, kKeyEnter});
  const std::uint64_t heap_before = HeapInUse();
  DemoState d;
  std::optional<InputEnded> end = InputEndOf([&] { DemoPick(d); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->cause, EndCause::Break);
  EXPECT_EQ(ExitCodeOf(*end), 255);
  EXPECT_NE(Dump().find("^C"), std::string::npos);
  EXPECT_EQ(HeapInUse(), heap_before);
}

TEST_F(DemoTest, AnEndOfInputHasTheExitCodeOfItsKind) {
  EXPECT_EQ(ExitCodeOf({EndCause::Signal, 15}), 143);
  EXPECT_EQ(ExitCodeOf({EndCause::Signal, 1}), 129);
  EXPECT_EQ(ExitCodeOf({EndCause::TerminalLost}), 129);
}

TEST_F(DemoTest, BreakInTheMaskFieldCancelsIt) {
  Build("DMBRKMSK");
  CaptureResults();
  term.PushBreak();
  term.PushKey(kKeyEnter);
  DemoState d;
  DemoPick(d);  // returns: the break only cancelled the entry
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(Trim(rows[2]), "Current HiChar: Chr(1)");
}

}  // namespace

}  // namespace pickfile
