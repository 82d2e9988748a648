// Saving and restoring rectangles on the counted heap, frames, and the shifts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pickfile/platform/bios_data.h>
#include <pickfile/platform/heap.h>
#include <pickfile/screen/rects.h>
#include <pickfile/screen/video.h>
#include "headless_env.h"

namespace pickfile {

namespace {

// Checks saving, recalling, framing and shifting of screen rectangles by comparing the cell buffer
// before and after each operation. Tests that need a known background lay down letters with
// FillPattern, copy the buffer with Snapshot, act on it and compare. Rectangles are given as left,
// top, right, bottom, counted from 1 and inclusive, while buffer indices count from 0, so row r,
// column c is cell (r - 1) * 80 + c - 1. A block that StoreRect allocates goes back to the heap
// through RecallRect with its flag set.
class RectsTest : public HeadlessTest {
 protected:
  // Each row starts seven letters after the one above, and 7 shares no factor with 26, so no two
  // of the 25 rows hold the same text. No cell is a space, which lets a blanked cell show.
  void FillPattern() {
    for (int r = 1; r <= 25; ++r) {
      std::string row;
      for (int c = 1; c <= 80; ++c)
        row += static_cast<char>('a' + (r * 7 + c) % 26);
      // The row number doubles as the attribute, so a row moved without its attributes is caught
      // too.
      PutText(row, static_cast<std::uint8_t>(r), 1, static_cast<TextAttr>(r));
    }
  }
  // Returns a copy, so later writes to the screen leave it as it was.
  std::vector<Cell> Snapshot() const {
    return std::vector<Cell>(CellBuffer(), CellBuffer() + CellCount());
  }
  static std::string Repeat(std::uint8_t ch, int n) {
    return std::string(n, static_cast<char>(ch));
  }
  // A frame line: its left end, n copies of the body, its right end.
  static std::string Line(char left, std::uint8_t body, int n, char right) {
    std::string s(1, left);
    return s.append(Repeat(body, n)).append(1, right);
  }
};

TEST_F(RectsTest, StoreAndRecallSmallRectOnTheHeap) {
  FillPattern();
  auto screen = Snapshot();
  std::uint64_t in_use = HeapInUse();
  CellBlock* block = nullptr;
  ASSERT_TRUE(StoreRect(10, 4, 11, 6, true, block));
  ASSERT_NE(block, nullptr);
  // Two columns by three rows are 6 cells, at 2 bytes a cell 12 bytes.
  EXPECT_EQ(HeapInUse(), in_use + 12);
  // Six cells, row by row.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ(block[r * 2 + c], screen[(4 - 1 + r) * 80 + (10 - 1 + c)]) << r << "," << c;

  // Overwrites exactly the six saved cells. PutText takes the row first, the rectangle calls the
  // column first.
  PutText("XX", 4, 10, 0x70);
  PutText("XX", 5, 10, 0x70);
  PutText("XX", 6, 10, 0x70);
  // With the flag set the recall also releases the block: the pointer becomes null and the heap
  // count falls back to where it began.
  RecallRect(10, 4, 11, 6, true, block);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(HeapInUse(), in_use);
  EXPECT_EQ(Snapshot(), screen);
}

TEST_F(RectsTest, RecallWithoutReleaseKeepsTheBlock) {
  FillPattern();
  auto screen = Snapshot();
  std::uint64_t in_use = HeapInUse();
  CellBlock* block = nullptr;
  ASSERT_TRUE(StoreRect(1, 1, 80, 25, true, block));
  // The whole screen is 80 * 25 cells of 2 bytes, 4000 bytes.
  EXPECT_EQ(HeapInUse(), in_use + 4000);
  for (int pass = 0; pass < 2; ++pass) {
    // Without the clearing, the screen would already match and the recall would prove nothing. The
    // second pass shows that the block survives the first.
    ClearActiveWindow();
    CellBlock* kept = block;
    RecallRect(1, 1, 80, 25, false, block);
    EXPECT_EQ(block, kept);
    EXPECT_EQ(Snapshot(), screen);
  }
  RecallRect(1, 1, 80, 25, true, block);
  EXPECT_EQ(HeapInUse(), in_use);
}

TEST_F(RectsTest, StoreFailsWhenHeapIsOneByteShort) {
  FillPattern();
  auto screen = Snapshot();
  std::uint64_t in_use = HeapInUse();
  // The rectangle needs 12 bytes and only 11 are left.
  HeapSetCapacity(in_use + 11);
  CellBlock sentinel;
  // A pointer to a local cell rather than null, so that a failed store which changes the pointer
  // is noticed.
  CellBlock* block = &sentinel;
  EXPECT_FALSE(StoreRect(10, 4, 11, 6, true, block));
  EXPECT_EQ(block, &sentinel);
  EXPECT_EQ(HeapInUse(), in_use);
  EXPECT_EQ(Snapshot(), screen);

  HeapSetCapacity(in_use + 12);
  ASSERT_TRUE(StoreRect(10, 4, 11, 6, true, block));
  EXPECT_NE(block, &sentinel);
  // The 12 bytes fill the raised capacity exactly, so nothing is left over.
  EXPECT_EQ(HeapLargestFree(), 0u);
  RecallRect(10, 4, 11, 6, true, block);
  EXPECT_EQ(HeapInUse(), in_use);
}

TEST_F(RectsTest, StoreIntoExistingBlockAlwaysSucceeds) {
  FillPattern();
  HeapSetCapacity(HeapInUse() + 1);  // no room for a new block, none needed
  CellBlock cells[4];
  CellBlock* block = cells;
  // With the flag clear the cells go into the caller's own block and no heap is asked for. The two
  // cells are the last of the screen.
  EXPECT_TRUE(StoreRect(79, 25, 80, 25, false, block));
  EXPECT_EQ(block, cells);
  EXPECT_EQ(cells[0], (Cell{CharAt(25, 79), AttrAt(25, 79)}));
  EXPECT_EQ(cells[1], (Cell{CharAt(25, 80), AttrAt(25, 80)}));
}

TEST_F(RectsTest, RectangleBelowTheScreenIsClipped) {
  FillPattern();
  auto screen = Snapshot();
  CellBlock* block = nullptr;
  // Rows 24 and 25 lie on the screen; rows 26 and 27 do not.
  ASSERT_TRUE(StoreRect(1, 24, 80, 27, true, block));
  // Row 25 is the second row of the block, hence block offset 80 against screen offset 24 * 80 =
  // 1920.
  for (int c = 0; c < 80; ++c)
    EXPECT_EQ(block[80 + c], screen[24 * 80 + c]);
  // Rows 26 and 27 still have their place in the block, cells 160 to 319, and hold default cells.
  for (int i = 160; i < 320; ++i)
    EXPECT_EQ(block[i], Cell{}) << i;
  // Fills the off-screen half as well, so the recall has cells it must leave out.
  for (int i = 0; i < 320; ++i)
    block[i] = Cell{'z', 0x4F};
  RecallRect(1, 24, 80, 27, true, block);
  EXPECT_EQ(Row(24), Repeat('z', 80));
  EXPECT_EQ(Row(25), Repeat('z', 80));
  // Rows 1 to 23 lie above the rectangle and must not change.
  for (int i = 0; i < 23 * 80; ++i)
    ASSERT_EQ(CellBuffer()[i], screen[i]) << i;
}

TEST_F(RectsTest, RectanglePastRightEdgeRunsOntoNextRow) {
  // As text does: the cells of a row follow each other in memory.
  FillPattern();
  auto screen = Snapshot();
  CellBlock* block = nullptr;
  // Column 79 of row 25 is cell 24 * 80 + 78 = 1998, so columns 81 and 82 would be cells 2000 and
  // 2001, past the end of the buffer.
  ASSERT_TRUE(StoreRect(79, 25, 82, 25, true, block));
  EXPECT_EQ(block[0], screen[1998]);
  EXPECT_EQ(block[1], screen[1999]);
  EXPECT_EQ(block[2], Cell{});
  RecallRect(79, 25, 82, 25, true, block);
  EXPECT_EQ(Snapshot(), screen);
}

TEST_F(RectsTest, MoveCellsHandlesOverlapBothWays) {
  PutText("ABCDEFGH", 1, 1, 0x07);
  // The arguments are source, destination, count. Here the destination lies above the source, and
  // a plain first-to-last copy would read cells it had already overwritten and give ABABABAB.
  MoveCells(CellBuffer(), CellBuffer() + 2, 6);
  EXPECT_EQ(Chars(1, 1, 8), "ABABCDEF");
  // The opposite overlap: ABCDEF moves down two cells and the old E and F stay behind at the end.
  MoveCells(CellBuffer() + 2, CellBuffer(), 6);
  EXPECT_EQ(Chars(1, 1, 8), "ABCDEFEF");
  MoveCells(CellBuffer(), CellBuffer() + 4, 0);
  EXPECT_EQ(Chars(1, 1, 8), "ABCDEFEF");
}

TEST_F(RectsTest, MoveCellsStopsAtEndOfBuffer) {
  std::vector<Cell> source(100, Cell{'q', 0x2F});
  // From cell 1990 only 10 of the 100 cells fit, which are columns 71 to 80 of row 25.
  MoveCells(source.data(), CellBuffer() + 1990, 100);
  EXPECT_EQ(Chars(25, 71, 10), Repeat('q', 10));
  EXPECT_EQ(CharAt(25, 70), ' ');

  std::vector<Cell> dest(100, Cell{'-', 0x07});
  // The limit holds for the source too: cells 1995 to 1999 give five cells, so dest[4] is the last
  // one written.
  MoveCells(CellBuffer() + 1995, dest.data(), 100);
  EXPECT_EQ(dest[4], (Cell{'q', 0x2F}));
  EXPECT_EQ(dest[5], (Cell{'-', 0x07}));
}

TEST_F(RectsTest, BoxRectFullScreenWithoutTitle) {
  PutText("inside", 12, 30, 0x1E);
  BoxRect(1, 1, 80, 25, 0x1B, 0x1F, "");
  EXPECT_EQ(Row(1), Line('\xD5', 0xCD, 78, '\xB8'));
  for (int r = 2; r <= 24; ++r) {
    EXPECT_EQ(CharAt(r, 1), 0xB3) << r;
    EXPECT_EQ(CharAt(r, 80), 0xB3) << r;
    EXPECT_EQ(AttrAt(r, 1), 0x1B) << r;
    // Column 2 is inside the frame and keeps the attribute it had.
    EXPECT_EQ(AttrAt(r, 2), 0x07) << r;
  }
  EXPECT_EQ(Row(25), Line('\xD4', 0xCD, 78, '\xBE'));
  for (int c = 1; c <= 80; ++c)
    EXPECT_EQ(AttrAt(1, c), 0x1B) << c;
  EXPECT_EQ(Chars(12, 30, 6), "inside");  // the interior is left alone
  // Drawing the frame leaves the BIOS cursor at its home position.
  EXPECT_EQ(Bios().cursor_pos, 0x0000);
}

TEST_F(RectsTest, BoxRectCentresTitle) {
  BoxRect(1, 1, 80, 25, 0x1B, 0x1F, "Pick a file!");
  // The inner width is 78 and the title takes 12, leaving 33 cells on each side. Columns 2 to 34
  // are frame, so the title occupies columns 35 to 46.
  EXPECT_EQ(Chars(1, 33, 16),
            "\xCD\xCD"
            "Pick a file!"
            "\xCD\xCD");
  EXPECT_EQ(AttrAt(1, 34), 0x1B);
  EXPECT_EQ(AttrAt(1, 35), 0x1F);
  EXPECT_EQ(AttrAt(1, 46), 0x1F);
  EXPECT_EQ(AttrAt(1, 47), 0x1B);
}

TEST_F(RectsTest, BoxRectCutsLongTitleToInnerWidth) {
  // Columns 21 to 30 leave 8 cells between the corners, so only the first 8 characters of the
  // title are kept and both corners survive.
  BoxRect(21, 3, 30, 8, 0x1B, 0x1F, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(Chars(3, 21, 10),
            "\xD5"
            "ABCDEFGH"
            "\xB8");
  EXPECT_EQ(AttrAt(3, 22), 0x1F);
  EXPECT_EQ(AttrAt(3, 30), 0x1B);
}

TEST_F(RectsTest, BoxRectTwoRowsHasNoSides) {
  FillPattern();
  auto screen = Snapshot();
  BoxRect(5, 10, 14, 11, 0x0F, 0x0F, "");
  EXPECT_EQ(Chars(10, 5, 10), Line('\xD5', 0xCD, 8, '\xB8'));
  EXPECT_EQ(Chars(11, 5, 10), Line('\xD4', 0xCD, 8, '\xBE'));
  auto after = Snapshot();
  int changed = 0;
  // Frame characters never equal the pattern's letters, so each cell drawn counts as changed: two
  // rows of 10 make 20.
  for (std::size_t i = 0; i < after.size(); ++i)
    changed += !(after[i] == screen[i]);
  EXPECT_EQ(changed, 20);
}

TEST_F(RectsTest, ShiftDownMovesRowsAndBlanksTop) {
  FillPattern();
  auto screen = Snapshot();
  // A fill attribute found nowhere in the pattern shows that the blanked row takes it from the
  // video state.
  Video().FillAttr = 0x5E;
  ShiftRectDown(1, 5, 80, 20, 1);
  // Row r now holds what row r - 1 held. The old row 20 is pushed out of the rectangle and lost.
  for (int r = 6; r <= 20; ++r)
    for (int c = 0; c < 80; ++c)
      ASSERT_EQ(CellBuffer()[(r - 1) * 80 + c], screen[(r - 2) * 80 + c]);
  EXPECT_EQ(Row(5), std::string(80, ' '));
  EXPECT_EQ(AttrAt(5, 40), 0x5E);
  for (int i = 0; i < 4 * 80; ++i)
    ASSERT_EQ(CellBuffer()[i], screen[i]);
  // Rows 21 to 25 lie below the rectangle, as rows 1 to 4 lie above it, and stay.
  for (int i = 20 * 80; i < 2000; ++i)
    ASSERT_EQ(CellBuffer()[i], screen[i]);
}

TEST_F(RectsTest, ShiftUpMovesRowsAndBlanksBottom) {
  FillPattern();
  auto screen = Snapshot();
  ShiftRectUp(1, 5, 80, 20, 1);
  // The index r * 80 is the start of row r + 1, so each row takes the text of the one below it.
  for (int r = 5; r <= 19; ++r)
    for (int c = 0; c < 80; ++c)
      ASSERT_EQ(CellBuffer()[(r - 1) * 80 + c], screen[r * 80 + c]);
  EXPECT_EQ(Row(20), std::string(80, ' '));
  EXPECT_EQ(AttrAt(20, 1), Video().FillAttr);
  for (int i = 20 * 80; i < 2000; ++i)
    ASSERT_EQ(CellBuffer()[i], screen[i]);
}

TEST_F(RectsTest, ShiftByZeroBlanksTheRectangle) {
  FillPattern();
  // A count of 0 stands for the whole height, not for no movement.
  ShiftRectUp(3, 2, 12, 4, 0);
  for (int r = 2; r <= 4; ++r)
    EXPECT_EQ(Chars(r, 3, 10), std::string(10, ' '));
  // The cells just left, right and below still hold letters, so the blanking kept to its
  // rectangle.
  EXPECT_NE(CharAt(2, 2), ' ');
  EXPECT_NE(CharAt(2, 13), ' ');
  EXPECT_NE(CharAt(5, 3), ' ');
}

}  // namespace

}  // namespace pickfile
