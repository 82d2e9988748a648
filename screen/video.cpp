/*
 * Keeps the text screen as an array of cells in the context's VideoState and the cursor as a BIOS
 * word. Text, attributes, scrolls and echoed characters change that array, while cursor calls
 * change the word; PresentScreen then hands both to the active terminal. InitVideo has to run
 * first, since the adapter, the screen size, the window and the fill attribute that the other
 * routines rely on are settled there. Public coordinates are mostly 1-based, while PlaceCursor,
 * CursorPosition and the inner row arithmetic are 0-based.
 */
#include <pickfile/screen/video.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include <pickfile/platform/bios_data.h>
#include <pickfile/platform/video_bios.h>
#include <pickfile/screen/speaker.h>

namespace pickfile {

VideoState& Video() {
  return CurrentContext().Part<VideoState>();
}

namespace {

constexpr int kCols = bios::kTextCols;
constexpr int kRows = bios::kTextRows;
constexpr std::uint16_t kCompressedFontBit = 0x0100;

// Compares six bytes only: the seventh character of the literal is its terminator, which the ROM
// bytes don't carry.
bool RomSays(const std::array<std::uint8_t, 6>& rom, const char (&text)[7]) {
  return std::memcmp(rom.data(), text, 6) == 0;
}

std::uint8_t ModeOf(const VideoState& v) {
  return static_cast<std::uint8_t>(v.VideoModeWord & 0xFF);
}

// The index of cell (Row, Col), 1-based, the way the offset is formed in
// 16-bit arithmetic: coordinates off the screen land past its end.
std::size_t CellIndex(const VideoState& v, int row, int col) {
  // With 80 columns, row 2, column 1 gives offset 160 and index 80. Row 0, column 1 gives -160,
  // which wraps to 65376 and index 32688, so one upper-bound check in the caller also catches
  // coordinates that are too small.
  auto offset = static_cast<std::uint16_t>(((row - 1) * v.ScreenCols + (col - 1)) * 2);
  return offset / 2;
}

void RefreshVideoState(VideoState& v) {
  bios::VideoState s = bios::QueryVideoState();
  std::uint8_t mode = s.mode & 0x7F;
  // Only the mode byte is replaced; the high byte holds the compressed-font bit, which
  // DetectAdapter maintains.
  v.VideoModeWord = static_cast<std::uint16_t>((v.VideoModeWord & 0xFF00) | mode);
  v.ScreenCols = s.cols;
  v.DisplayPage = s.page;
  // Modes 0 to 3 and 7 are text; the page start only matters off mode 7, and
  // page 0 of this platform starts at the buffer's start anyway.
  v.TextModeActive = mode == 7 || mode <= 3;
  (void)bios::PageStartOffset();
}

// Needs a fresh mode from RefreshVideoState, because the mode decides whether the EGA information
// is believed and which older adapter is assumed. The probes run from VGA downwards, and each
// failed one lowers the guess.
void DetectAdapter(VideoState& v) {
  v.ScreenRows = 25;
  v.CompressedFont = false;
  v.AdapterKind = AdapterVga;
  if (bios::ProbeVgaStateService() != 0x1C) {
    v.AdapterKind = AdapterMcga;
    if (bios::ProbeAddressingControl() == 0x12)
      return;
    v.AdapterKind = AdapterEga;
  }
  bios::EgaInfo info = bios::QueryEgaInfo();
  bool mono_mode = ModeOf(v) == 7;
  // The information counts only when its monochrome flag agrees with the mode: bh 1 with mode 7,
  // bh 0 with the others.
  bool usable = info.cx != 0xFFFF && info.bh <= 1 && (info.bh == 1) == mono_mode;
  if (usable) {
    std::uint8_t r = bios::RowsMinusOne();
    v.ScreenRows = static_cast<std::uint16_t>(r + 1);
    // r is one less than the row count, so these are the 43-row and 50-row screens.
    v.CompressedFont = r == 42 || r == 49;
  } else if (v.AdapterKind == AdapterEga) {
    // Only the tentative EGA guess is lowered here; a VGA without usable information stays a VGA
    // with 25 rows.
    v.AdapterKind = mono_mode ? AdapterMda : AdapterCga;
  }
  v.VideoModeWord =
      static_cast<std::uint16_t>(v.CompressedFont ? v.VideoModeWord | kCompressedFontBit
                                                  : v.VideoModeWord & ~kCompressedFontBit);
}

void SetShape(std::uint16_t shape) {
  Bios().cursor_shape = shape;
}

// Picks the shape for the current font and mode from one row of the table.
void SetShapeFor(std::uint16_t compressed, std::uint16_t mono, std::uint16_t other) {
  // This call also re-reads the video mode, so the test for mode 7 below sees the current one.
  if (CompressedFontActive()) {
    SetShape(compressed);
  } else {
    SetShape(ModeOf(Video()) == 7 ? mono : other);
  }
}

void WriteCellAt(VideoState& v, std::size_t index, std::uint8_t ch, TextAttr attr) {
  if (index < v.cells.size())
    v.cells[index] = Cell{ch, attr};
}

void LineFeed(const VideoState& v, std::uint8_t& row0) {
  const ScreenRect& w = v.ActiveWindow;
  // With Bottom at 25, a cursor on row0 24 scrolls the window and stays there, while row0 23 just
  // moves to 24. A cursor below the window is pulled back to its last row.
  if (row0 + 1 > w.Bottom - 1) {
    row0 = static_cast<std::uint8_t>(w.Bottom - 1);
    ScrollCells(ScrollDirection::Up, 1, w.Left, w.Top, w.Right, w.Bottom, v.FillAttr);
  } else {
    ++row0;
  }
}

}  // namespace

Cell* CellBuffer() {
  return Video().cells.data();
}
std::size_t CellCount() {
  // Taken from the array's type, so it is the fixed capacity and doesn't follow ScreenCols or
  // ScreenRows.
  return std::tuple_size_v<decltype(VideoState::cells)>;
}

void InitVideo() {
  VideoState& v = Video();
  // Must come before the attribute under the cursor is read below, which would otherwise come from
  // unfilled cells.
  v.cells.fill(Cell{' ', 0x07});
  v.VideoModeWord = 0;

  v.NoSnowBios = RomSays(bios::kRomAtFFFEA, "COMPAQ");
  if (RomSays(bios::kRomAtFB000, "Zenith"))
    v.NoSnowBios = true;
  v.ScreenCols = bios::kTextCols;
  // The mode has to be known before DetectAdapter, and both results before RetraceSync and the
  // window are set.
  RefreshVideoState(v);
  DetectAdapter(v);
  v.RetraceSync = v.AdapterKind == AdapterCga && !v.NoSnowBios;
  v.ActiveWindow = {1, 1, static_cast<std::uint8_t>(v.ScreenCols),
                    static_cast<std::uint8_t>(v.ScreenRows)};

  std::uint8_t row0, col0;
  CursorPosition(row0, col0);
  std::size_t under = CellIndex(v, row0 + 1, col0 + 1);
  // A cursor outside the buffer falls back to 0x07. Bit 7, which means blinking or a bright
  // background, is dropped from the fill.
  v.FillAttr = static_cast<TextAttr>((under < v.cells.size() ? v.cells[under].attr : 0x07) & 0x7F);

  std::uint16_t& shape = Bios().cursor_shape;
  // Brings the start-up shape in line with what CursorUnderline would choose for mode 7 and for
  // the other modes.
  if (shape == 0x0607 && ModeOf(v) == 7) {
    shape = 0x0B0C;
  } else if (shape == 0x0067) {
    shape = 0x0607;
  }
}

// The retrace wait never applies here (RetraceSync is false on a VGA), so the
// cells are stored directly.
void PutText(std::string_view text, std::uint8_t row, std::uint8_t col, TextAttr attr) {
  VideoState& v = Video();
  // Text isn't clipped at the right edge: five characters from column 78 of 80 end in column 2 of
  // the next row. Only the end of the buffer stops it.
  std::size_t at = CellIndex(v, row, col);
  for (char c : text) {
    if (at >= v.cells.size())
      return;
    v.cells[at++] = Cell{static_cast<std::uint8_t>(c), attr};
  }
}

void PaintAttr(std::uint16_t count, std::uint8_t row, std::uint8_t col, TextAttr attr) {
  VideoState& v = Video();
  std::size_t at = CellIndex(v, row, col);
  // When the start is already past the buffer, end falls below at and the loop doesn't run.
  std::size_t end = std::min<std::size_t>(at + count, v.cells.size());
  for (; at < end; ++at)
    v.cells[at].attr = attr;
}

void ClearActiveWindow() {
  const VideoState& v = Video();
  const ScreenRect& w = v.ActiveWindow;
  // A line count of 0 makes ScrollCells blank the whole window.
  ScrollCells(ScrollDirection::Up, 0, w.Left, w.Top, w.Right, w.Bottom, v.FillAttr);
  PlaceCursor(static_cast<std::uint8_t>(w.Top - 1), static_cast<std::uint8_t>(w.Left - 1));
}

void SetCursorColRow(std::uint8_t col, std::uint8_t row) {
  PlaceCursor(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(col - 1));
}

// The terminal shows the cursor where the BIOS word says, so recording the
// position is the whole of placing it; there is no CRT controller to program.
void PlaceCursor(std::uint8_t row0, std::uint8_t col0) {
  Bios().cursor_pos = static_cast<std::uint16_t>(row0 << 8 | col0);
}

void CursorPosition(std::uint8_t& row0, std::uint8_t& col0) {
  std::uint16_t pos = Bios().cursor_pos;
  row0 = static_cast<std::uint8_t>(pos >> 8);
  col0 = static_cast<std::uint8_t>(pos & 0xFF);
}

void ReadCursor(CursorPlace& place, CursorShape& shape) {
  std::uint8_t row0, col0;
  CursorPosition(row0, col0);
  // Row0 4 and col0 9 become 0x050A, row 5 and column 10; RestoreCursor splits the word the same
  // way.
  place = static_cast<CursorPlace>((row0 + 1) * 256 + (col0 + 1));
  shape = Bios().cursor_shape;
}

void RestoreCursor(CursorPlace place, CursorShape shape) {
  SetCursorColRow(static_cast<std::uint8_t>(place & 0xFF), static_cast<std::uint8_t>(place >> 8));
  SetShape(shape);
}

void CursorUnderline() {
  SetShapeFor(0x0507, 0x0B0C, 0x0607);
}
void CursorTall() {
  SetShapeFor(0x0307, 0x090C, 0x0507);
}
void CursorFullBlock() {
  SetShapeFor(0x0007, 0x000C, 0x0007);
}
void CursorOff() {
  // Bit 5 of the start line hides the cursor, whatever the font or mode.
  SetShape(0x2000);
}

// More than a getter: it queries the adapter again and may change the mode, columns, rows and
// adapter kind in VideoState. ActiveWindow and RetraceSync keep their values.
bool CompressedFontActive() {
  VideoState& v = Video();
  RefreshVideoState(v);
  DetectAdapter(v);
  return v.CompressedFont;
}

void ScrollCells(ScrollDirection dir,
                 std::uint8_t lines,
                 std::uint8_t left,
                 std::uint8_t top,
                 std::uint8_t right,
                 std::uint8_t bottom,
                 TextAttr attr) {
  VideoState& v = Video();
  const int cols = v.ScreenCols;
  // The BIOS takes 0-based corners and keeps the rectangle on the screen.
  int l = left - 1, t = top - 1;
  int r = std::min<int>(right - 1, cols - 1);
  int b = std::min<int>(bottom - 1, v.ScreenRows - 1);
  if (l < 0 || t < 0 || l > r || t > b)
    return;
  int height = b - t + 1;
  int width = r - l + 1;
  // Zero lines, or at least as many as the rectangle has, clears it all.
  int n = (lines == 0 || lines >= height) ? height : lines;
  Cell* base = v.cells.data();
  auto row_at = [&](int row0) { return base + row0 * cols + l; };
  auto copy_row = [&](int from, int to) {
    std::memmove(row_at(to), row_at(from), static_cast<std::size_t>(width) * sizeof(Cell));
  };
  auto blank_row = [&](int row0) { std::fill_n(row_at(row0), width, Cell{' ', attr}); };

  if (dir == ScrollDirection::Up) {
    // Rows are copied in the direction that reads each one before it is overwritten. For rows 0 to
    // 4 and n = 2, rows 2, 3, 4 go to 0, 1, 2, then 3 and 4 are blanked.
    for (int row = t; row + n <= b; ++row)
      copy_row(row + n, row);
    for (int row = b - n + 1; row <= b; ++row)
      blank_row(row);
  } else {
    // Downwards the copy starts at the bottom for the same reason.
    for (int row = b; row - n >= t; --row)
      copy_row(row - n, row);
    for (int row = t; row < t + n; ++row)
      blank_row(row);
  }
  // After a full clear no row has moved, so there is no scroll to report.
  if (n < height) {
    if (Terminal* term = ActiveTerminal()) {
      term->NoteScroll(ScrollHint{l + 1, t + 1, r + 1, b + 1, n, dir == ScrollDirection::Up});
    }
  }
}

void EchoChar(std::uint8_t ch) {
  VideoState& v = Video();
  const ScreenRect& w = v.ActiveWindow;
  std::uint8_t row0, col0;
  CursorPosition(row0, col0);
  switch (ch) {
    case 0x0D:
      col0 = static_cast<std::uint8_t>(w.Left - 1);
      break;
    case 0x0A:
      LineFeed(v, row0);
      break;
    case 0x08:
      // Backspace stops at the window's left edge and never erases the cell it moves onto.
      if (col0 == w.Left - 1)
        return;
      --col0;
      break;
    case 0x07:
      TeletypeBell();
      return;
    default:
      // In a text mode the cell goes straight into the buffer; the BIOS
      // write of other modes lands in the same cells on this platform.
      WriteCellAt(v, static_cast<std::size_t>(row0) * v.ScreenCols + col0, ch, v.FillAttr);
      // The wrap comes right after the last column is written, so a character in the window's
      // bottom right cell scrolls it at once.
      if (col0 + 1 > w.Right - 1) {
        col0 = static_cast<std::uint8_t>(w.Left - 1);
        LineFeed(v, row0);
      } else {
        ++col0;
      }
      break;
  }
  PlaceCursor(row0, col0);
}

void PresentScreen() {
  Terminal* term = ActiveTerminal();
  if (!term)
    return;
  std::uint8_t row0, col0;
  CursorPosition(row0, col0);
  // The terminal takes a 1-based cursor.
  CursorState cursor{row0 + 1, col0 + 1, Bios().cursor_shape};
  term->Present(CellBuffer(), kCols, kRows, cursor);
}

}  // namespace pickfile
