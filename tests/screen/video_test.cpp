// The video state at start-up, direct writes, the cursor, scrolling and the
// console echo, all against the in-memory cell buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pickfile/platform/bios_data.h>
#include <pickfile/screen/video.h>
#include "headless_env.h"

namespace pickfile {

namespace {

// Checks start-up, direct writes, attributes, the cursor, scrolling, echo and presentation by
// reading back the cell buffer, the BIOS data and what the headless terminal recorded. Snapshot
// and Changed work as a pair: copy the cells, act, then list the indices that differ. Place and
// Shape split what ReadCursor returns, with the place packed as row in the high byte and column in
// the low byte, both from 1. The BIOS field holds the same pair counted from 0. PutText and
// PaintAttr take the row before the column, SetCursorColRow the column first.
class VideoTest : public HeadlessTest {
 protected:
  // Puts a distinct character into every cell so moves and blanks show.
  void FillPattern() {
    // The letters run along diagonals and repeat every 26 cells, so a shift by one row or one
    // column changes every cell. None of them is a space, so blanks stand out.
    for (int r = 1; r <= 25; ++r) {
      std::string row;
      for (int c = 1; c <= 80; ++c)
        row += static_cast<char>('A' + (r + c) % 26);
      PutText(row, static_cast<std::uint8_t>(r), 1, 0x1E);
    }
  }
  std::vector<Cell> Snapshot() const {
    return std::vector<Cell>(CellBuffer(), CellBuffer() + CellCount());
  }
  // Indices of the cells that differ between two snapshots.
  static std::vector<std::size_t> Changed(const std::vector<Cell>& a, const std::vector<Cell>& b) {
    // Indices come out in ascending order, which lets tests use front and back as the first and
    // last changed cell. The second snapshot must be at least as long as the first.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!(a[i] == b[i]))
        out.push_back(i);
    return out;
  }
  CursorPlace Place() {
    // ReadCursor fills both values, so the shape is read here and dropped.
    CursorPlace p;
    CursorShape s;
    ReadCursor(p, s);
    return p;
  }
  CursorShape Shape() {
    CursorPlace p;
    CursorShape s;
    ReadCursor(p, s);
    return s;
  }
};

TEST_F(VideoTest, StartsAsVgaColourTextMode3) {
  EXPECT_EQ(Video().VideoModeWord, 0x0003);
  EXPECT_EQ(Video().ScreenCols, 80);
  EXPECT_EQ(Video().ScreenRows, 25);
  EXPECT_EQ(Video().DisplayPage, 0);
  EXPECT_TRUE(Video().TextModeActive);
  EXPECT_EQ(Video().AdapterKind, AdapterVga);
  EXPECT_FALSE(Video().CompressedFont);
  EXPECT_FALSE(Video().NoSnowBios);
  EXPECT_FALSE(Video().RetraceSync);
  EXPECT_EQ(Video().FillAttr, 0x07);
  EXPECT_EQ(Video().ActiveWindow.Left, 1);
  EXPECT_EQ(Video().ActiveWindow.Top, 1);
  EXPECT_EQ(Video().ActiveWindow.Right, 80);
  EXPECT_EQ(Video().ActiveWindow.Bottom, 25);
  // Asserted before the loop, since the index arithmetic of the other tests relies on 80 * 25
  // cells.
  ASSERT_EQ(CellCount(), 2000u);
  for (std::size_t i = 0; i < CellCount(); ++i)
    ASSERT_EQ(CellBuffer()[i], (Cell{' ', 0x07})) << i;
  EXPECT_EQ(Place(), 0x0101);
  EXPECT_EQ(Shape(), 0x0607);
}

TEST_F(VideoTest, StartUpRepairsOnlyTheBrokenCursorShape) {
  struct Case {
    std::uint16_t recorded, reported;
  };
  // Of these shapes only 0x0067 is replaced, by 0x0607. The case 0x0167 shows that the same low
  // byte alone does not bring about the repair.
  for (Case c : {Case{0x0067, 0x0607}, Case{0x0607, 0x0607}, Case{0x0B0C, 0x0B0C},
                 Case{0x2000, 0x2000}, Case{0x0167, 0x0167}}) {
    Bios().cursor_shape = c.recorded;
    // Start-up takes the shape from the BIOS field, so the field has to be set before this call.
    InitScreenServices();
    EXPECT_EQ(Shape(), c.reported) << std::hex << c.recorded;
  }
}

TEST_F(VideoTest, StartUpStartsAfresh) {
  PutText("junk", 3, 3, 0x4F);
  // Row 10, column 5 counted from 0, which Place gives as row 11, column 6, or 0x0B06.
  Bios().cursor_pos = 0x0A05;
  InitScreenServices();
  EXPECT_EQ(Row(3), std::string(80, ' '));
  EXPECT_EQ(AttrAt(3, 3), 0x07);
  // The cursor is the BIOS's, not reset: it stays where it was.
  EXPECT_EQ(Place(), 0x0B06);
  EXPECT_EQ(Video().FillAttr, 0x07);
}

TEST_F(VideoTest, PutTextWritesCellsAndLeavesCursor) {
  SetCursorColRow(7, 4);
  PutText("Hello", 2, 3, 0x1F);
  EXPECT_EQ(Chars(2, 1, 9), "  Hello  ");
  EXPECT_EQ(AttrAt(2, 2), 0x07);
  // Five characters from column 3 end at column 7. Columns 2 and 8 on either side keep the old
  // attribute.
  for (int c = 3; c <= 7; ++c)
    EXPECT_EQ(AttrAt(2, c), 0x1F);
  EXPECT_EQ(AttrAt(2, 8), 0x07);
  EXPECT_EQ(Place(), 0x0407);
}

TEST_F(VideoTest, PutTextEmptyChangesNothing) {
  FillPattern();
  auto before = Snapshot();
  PutText("", 10, 10, 0x70);
  EXPECT_TRUE(Changed(before, Snapshot()).empty());
}

TEST_F(VideoTest, PutTextPastRightEdgeContinuesOnNextRow) {
  // Columns 75 to 80 take six characters, and the other four run on into columns 1 to 4 of row 2.
  PutText("0123456789", 1, 75, 0x2A);
  EXPECT_EQ(Chars(1, 75, 6), "012345");
  EXPECT_EQ(Chars(2, 1, 5), "6789 ");
  EXPECT_EQ(AttrAt(2, 4), 0x2A);
  EXPECT_EQ(AttrAt(2, 5), 0x07);
}

TEST_F(VideoTest, PutTextPastEndOfBufferIsDropped) {
  auto before = Snapshot();
  PutText("0123456789", 25, 75, 0x2A);
  EXPECT_EQ(Chars(25, 75, 6), "012345");
  // Only the six cells up to the last one changed; the rest went nowhere.
  auto changed = Changed(before, Snapshot());
  ASSERT_EQ(changed.size(), 6u);
  // Row 25, column 75 is cell 24 * 80 + 74 = 1994.
  EXPECT_EQ(changed.front(), 1994u);
  EXPECT_EQ(changed.back(), 1999u);
}

TEST_F(VideoTest, PutTextOffTheScreenIsDropped) {
  auto before = Snapshot();
  PutText("far", 26, 1, 0x70);  // one row past the bottom
  PutText("far", 0, 1, 0x70);   // row 0 lands far past the end too
  PutText("far", 200, 200, 0x70);
  PutText(std::string(255, 'x'), 25, 1, 0x70);
  auto changed = Changed(before, Snapshot());
  ASSERT_EQ(changed.size(), 80u);  // only the long text's first 80 cells, on row 25
  EXPECT_EQ(changed.front(), 1920u);
}

TEST_F(VideoTest, PaintAttrChangesAttributesOnly) {
  FillPattern();
  auto before = Snapshot();
  // A count of 0 paints nothing, not even the first cell.
  PaintAttr(0, 3, 70, 0x4E);
  EXPECT_TRUE(Changed(before, Snapshot()).empty());

  SetCursorColRow(1, 1);
  // Starts at cell 2 * 80 + 69 = 229. Eleven cells finish row 3 and the other 33 go on along row
  // 4.
  PaintAttr(44, 3, 70, 0x4E);
  auto after = Snapshot();
  auto changed = Changed(before, after);
  ASSERT_EQ(changed.size(), 44u);
  EXPECT_EQ(changed.front(), 2u * 80 + 69);  // row 3, column 70
  for (std::size_t i : changed) {
    EXPECT_EQ(after[i].ch, before[i].ch);
    EXPECT_EQ(after[i].attr, 0x4E);
  }
  EXPECT_EQ(Place(), 0x0101);
}

TEST_F(VideoTest, PaintAttrStopsAtEndOfBuffer) {
  // The largest 16-bit count reaches far beyond the screen, yet only the 40 cells from column 41
  // to the end are painted.
  PaintAttr(65535, 25, 41, 0x5A);
  EXPECT_EQ(AttrAt(25, 40), 0x07);
  EXPECT_EQ(AttrAt(25, 41), 0x5A);
  EXPECT_EQ(AttrAt(25, 80), 0x5A);
  // From the first cell the same count covers the whole screen and ends there.
  PaintAttr(65535, 1, 1, 0x3B);
  for (std::size_t i = 0; i < CellCount(); ++i)
    ASSERT_EQ(CellBuffer()[i].attr, 0x3B);
}

TEST_F(VideoTest, ClearActiveWindowBlanksAllAndHomesCursor) {
  FillPattern();
  // Moves the cursor away from home first, so that its return is visible.
  SetCursorColRow(40, 12);
  ClearActiveWindow();
  for (std::size_t i = 0; i < CellCount(); ++i)
    ASSERT_EQ(CellBuffer()[i], (Cell{' ', Video().FillAttr}));
  EXPECT_EQ(Place(), 0x0101);
}

TEST_F(VideoTest, SetCursorColRowTakesColumnFirst) {
  SetCursorColRow(10, 3);
  EXPECT_EQ(Bios().cursor_pos, 0x0209);  // 0-based row 2, column 9
  // The same place counted from 1: row 3 in the high byte and column 10, or 0x0A, in the low byte.
  EXPECT_EQ(Place(), 0x030A);
  std::uint8_t row0, col0;
  // CursorPosition gives the row first and counts from 0, unlike SetCursorColRow.
  CursorPosition(row0, col0);
  EXPECT_EQ(row0, 2);
  EXPECT_EQ(col0, 9);
}

TEST_F(VideoTest, ReadCursorThenRestoreCursorRoundTrips) {
  SetCursorColRow(17, 5);
  CursorTall();
  CursorPlace place;
  CursorShape shape;
  ReadCursor(place, shape);
  // Row 5 in the high byte, column 17 or 0x11 in the low byte.
  EXPECT_EQ(place, 0x0511);
  EXPECT_EQ(shape, 0x0507);

  // Both place and shape are changed, so RestoreCursor has to bring back each of them.
  SetCursorColRow(80, 25);
  CursorOff();
  RestoreCursor(place, shape);
  EXPECT_EQ(Place(), place);
  EXPECT_EQ(Shape(), shape);
  EXPECT_EQ(Bios().cursor_pos, 0x0410);
}

TEST_F(VideoTest, CursorShapesOnColourText) {
  struct Case {
    void (*set)();
    std::uint16_t shape;
    const char* name;
  };
  for (Case c : {Case{CursorUnderline, 0x0607, "underline"}, Case{CursorTall, 0x0507, "tall"},
                 Case{CursorFullBlock, 0x0007, "full block"}, Case{CursorOff, 0x2000, "off"}}) {
    // A shape none of the four calls sets, so a call that did nothing could not pass on the result
    // of the case before it.
    Bios().cursor_shape = 0x1234;
    c.set();
    EXPECT_EQ(Shape(), c.shape) << c.name;
  }
  EXPECT_FALSE(CompressedFontActive());
  EXPECT_EQ(Video().AdapterKind, AdapterVga);
  EXPECT_EQ(Video().ScreenRows, 25);
}

TEST_F(VideoTest, ScrollUpMovesRowsAndTellsTheTerminal) {
  FillPattern();
  auto before = Snapshot();
  ScrollCells(ScrollDirection::Up, 2, 11, 3, 20, 8, 0x30);
  // Turns a row and column counted from 1 into a buffer index.
  auto at = [](int r, int c) { return static_cast<std::size_t>((r - 1) * 80 + (c - 1)); };
  // The rectangle is rows 3 to 8. Moving up by 2, rows 3 to 6 take the old rows 5 to 8, and rows 7
  // and 8 are left to be blanked in the given attribute.
  for (int r = 3; r <= 6; ++r) {
    EXPECT_EQ(CellBuffer()[at(r, 11)], before[at(r + 2, 11)]) << r;
    EXPECT_EQ(CellBuffer()[at(r, 20)], before[at(r + 2, 20)]) << r;
    EXPECT_EQ(CellBuffer()[at(r, 10)], before[at(r, 10)]) << r;  // outside stays
    EXPECT_EQ(CellBuffer()[at(r, 21)], before[at(r, 21)]) << r;
  }
  for (int r = 7; r <= 8; ++r)
    EXPECT_EQ(Chars(r, 11, 10), std::string(10, ' '));
  EXPECT_EQ(AttrAt(8, 15), 0x30);
  // Besides moving the cells, the scroll passes the same rectangle and line count on to the
  // terminal.
  ASSERT_EQ(term.scrolls.size(), 1u);
  const ScrollHint& h = term.scrolls[0];
  EXPECT_EQ(h.left, 11);
  EXPECT_EQ(h.top, 3);
  EXPECT_EQ(h.right, 20);
  EXPECT_EQ(h.bottom, 8);
  EXPECT_EQ(h.lines, 2);
  EXPECT_TRUE(h.up);
}

TEST_F(VideoTest, ScrollOfWholeHeightBlanksWithoutScrollHint) {
  // Rows 3 to 8 are 6 high. A count of 0, exactly 6, or more than 6 leaves no row to move, so the
  // rectangle is only blanked and the terminal gets no hint.
  for (std::uint8_t lines : {std::uint8_t{0}, std::uint8_t{6}, std::uint8_t{200}}) {
    // Laid down again on each pass, because the pass before left the rectangle blank.
    FillPattern();
    ScrollCells(ScrollDirection::Down, lines, 1, 3, 80, 8, 0x17);
    for (int r = 3; r <= 8; ++r)
      EXPECT_EQ(Row(r), std::string(80, ' ')) << int(lines);
    EXPECT_NE(Row(2), std::string(80, ' '));
    EXPECT_NE(Row(9), std::string(80, ' '));
  }
  EXPECT_TRUE(term.scrolls.empty());
}

TEST_F(VideoTest, ScrollRectanglePastScreenIsKeptOnIt) {
  FillPattern();
  // Right and bottom of 255 are cut to 80 and 25, and the hint carries the cut values.
  ScrollCells(ScrollDirection::Up, 1, 70, 20, 255, 255, 0x07);
  EXPECT_EQ(Chars(25, 70, 11), std::string(11, ' '));
  ASSERT_EQ(term.scrolls.size(), 1u);
  EXPECT_EQ(term.scrolls[0].right, 80);
  EXPECT_EQ(term.scrolls[0].bottom, 25);
}

TEST_F(VideoTest, EchoBackspaceAtLeftEdgeDoesNothing) {
  FillPattern();
  auto before = Snapshot();
  // In column 1 the backspace stays put instead of going back to the end of row 6.
  SetCursorColRow(1, 7);
  EchoChar(0x08);
  EXPECT_EQ(Place(), 0x0701);
  SetCursorColRow(5, 7);
  EchoChar(0x08);
  EXPECT_EQ(Place(), 0x0704);
  EXPECT_TRUE(Changed(before, Snapshot()).empty());  // nothing is erased
}

TEST_F(VideoTest, EchoWritesInFillAttrAndAdvances) {
  SetCursorColRow(10, 4);
  EchoChar('^');
  EchoChar('C');
  EXPECT_EQ(Chars(4, 10, 2), "^C");
  EXPECT_EQ(AttrAt(4, 10), Video().FillAttr);
  EXPECT_EQ(Place(), 0x040C);
  // Carriage return goes to column 1 of the same row, and line feed then goes down one row.
  EchoChar('\r');
  EXPECT_EQ(Place(), 0x0401);
  EchoChar('\n');
  EXPECT_EQ(Place(), 0x0501);
  EXPECT_TRUE(term.scrolls.empty());
}

TEST_F(VideoTest, EchoAtBottomRightWrapsAndScrolls) {
  FillPattern();
  auto before = Snapshot();
  SetCursorColRow(80, 25);
  // The character is written at the last cell before the wrap scrolls the screen, so it ends up in
  // row 24 and the cursor at column 1 of the new blank row 25.
  EchoChar('#');
  // The window moved up a line: old row 25 (with the new character) is row 24.
  for (int c = 1; c <= 79; ++c)
    EXPECT_EQ(CharAt(24, c), before[1920 + c - 1].ch) << c;
  EXPECT_EQ(CharAt(24, 80), '#');
  EXPECT_EQ(AttrAt(24, 80), Video().FillAttr);
  // Cell 80 was the start of row 2, which is now row 1.
  EXPECT_EQ(CharAt(1, 1), before[80].ch);
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_EQ(Place(), 0x1901);
  ASSERT_EQ(term.scrolls.size(), 1u);
  EXPECT_EQ(term.scrolls[0].lines, 1);
}

TEST_F(VideoTest, EchoLineFeedOnBottomRowScrolls) {
  PutText("last", 25, 1, 0x07);
  SetCursorColRow(3, 25);
  EchoChar('\n');
  EXPECT_EQ(Chars(24, 1, 4), "last");
  // The scroll takes the place of the downward step, and the column stays at 3.
  EXPECT_EQ(Place(), 0x1903);
}

TEST_F(VideoTest, EchoBellMovesNothing) {
  SetCursorColRow(6, 6);
  auto before = Snapshot();
  EchoChar(0x07);
  EXPECT_EQ(Place(), 0x0606);
  EXPECT_TRUE(Changed(before, Snapshot()).empty());
  // One tone was sounded, and it is off again by the time EchoChar returns.
  EXPECT_EQ(term.tones.size(), 1u);
  EXPECT_FALSE(term.tone_on);
}

TEST_F(VideoTest, PresentShowsCellsAndCursor) {
  PutText("shown", 2, 2, 0x1F);
  SetCursorColRow(9, 4);
  CursorFullBlock();
  // Compared as a difference, so presents made earlier do not matter.
  int before = term.presents;
  PresentScreen();
  EXPECT_EQ(term.presents, before + 1);
  EXPECT_EQ(term.shown_cols, 80);
  EXPECT_EQ(term.shown_rows, 25);
  ASSERT_EQ(term.shown.size(), 2000u);
  // Row 2, column 2 is cell 1 * 80 + 1 = 81.
  EXPECT_EQ(term.shown[81], (Cell{'s', 0x1F}));
  EXPECT_EQ(term.shown_cursor, (CursorState{4, 9, 0x0007}));
}

TEST_F(VideoTest, PresentWithoutTerminalDoesNothing) {
  int before = term.presents;
  // With no terminal set, neither the present nor a one-line scroll, which would otherwise leave a
  // hint, may reach the old one.
  SetActiveTerminal(nullptr);
  PresentScreen();
  ScrollCells(ScrollDirection::Up, 1, 1, 1, 80, 25, 0x07);
  // The fixture's terminal is put back before the test ends.
  SetActiveTerminal(&term);
  EXPECT_EQ(term.presents, before);
  EXPECT_TRUE(term.scrolls.empty());
}

}  // namespace

}  // namespace pickfile
