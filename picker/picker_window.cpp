/*
 * Draws the fixed parts of the picker's screen and keeps no state of its own. DrawPickerWindow
 * clears the window, then lays down the frame, the rules, the coloured list and help areas and the
 * help text. ShowDriveStatus fills one row below the list with disk and memory figures, and can be
 * called again to refresh them. Both take positions from the pick state, so its ListTop, ListCol
 * and LastRow must be set first.
 */
#include <pickfile/picker/picker_window.h>

#include <pickfile/platform/heap.h>
#include <pickfile/screen/rects.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/dos_services.h>
#include <pickfile/support/text_utils.h>

namespace pickfile {

using namespace PickerLayout;

// DrawPickerWindow colours these by position (1 to 3, 4, 5 to 13, 14 to 19), so a line inserted
// here shifts the colours of those after it.
const std::array<CountedString<33>, 19> HelpLines = {
    " Enter a directory mask to scan  ", " for or press ENTER to accept.   ",
    "                                 ", "  --<<< EDITING COMMANDS >>>--   ",
    "                                 ", " HOME,^W: First name in DIR      ",
    " END ,^Z: Last  name in DIR      ", " PgUp,^R: Jump up one page       ",
    " PgDn,^C: Jump down one page     ", " Up  ,^E: Cursor up one line     ",
    " Down,^X: Cursor down one line   ", " ENTER  : Accept filename        ",
    " ESC    : Abort and return       ", "                                 ",
    "                                 ", "                                 ",
    "                                 ", "                                 ",
    "                                 ",
};

// len counts both end characters: 80 gives 78 across between them.
void HorizontalRule(std::uint8_t col, std::uint8_t row, std::uint8_t len, TextAttr attr) {
  Text line(std::string_view(&RuleLeftEnd, 1));
  for (int i = 0; i < len - 2; ++i)
    line.Append(RuleAcross);
  line.Append(RuleRightEnd);
  PutText(line, row, col, attr);
}

void VerticalRule(std::uint8_t col, std::uint8_t row, std::uint8_t len, TextAttr attr) {
  PutText(std::string_view(&RuleTopEnd, 1), row, col, attr);
  for (int r = row + 1; r <= row + len - 2; ++r)
    PutText(std::string_view(&RuleDown, 1), static_cast<std::uint8_t>(r), col, attr);
  PutText(std::string_view(&RuleBottomEnd, 1), static_cast<std::uint8_t>(row + len - 1), col, attr);
}

void DrawPickerWindow(const PickerState& s) {
  ClearActiveWindow();
  BoxRect(WinLeft, WinTop, WinRight, WinBottom, FrameAttr, HeadingAttr, "");
  HorizontalRule(WinLeft, WinTop + 2, WinRight, FrameAttr);
  HorizontalRule(WinLeft, WinTop + 22, WinRight, FrameAttr);
  // Drawn after the horizontal rules because its ends replace their characters in column 46: 21
  // long from row 3, it ends on row 23.
  VerticalRule(WinLeft + 45, WinTop + 2, WinBottom - 4, FrameAttr);
  for (int row = s.ListTop; row <= s.ListTop + 18; ++row)
    PaintAttr(44, static_cast<std::uint8_t>(row), s.ListCol - 1, ListAttr);
  for (int row = s.ListTop; row <= s.ListTop + 18; ++row)
    PaintAttr(33, static_cast<std::uint8_t>(row), s.ListCol + 44, HelpAttr);
  for (int i = 1; i <= 19; ++i) {
    TextAttr attr = i <= 3    ? HintAttr
                    : i == 4  ? HeadingAttr
                    : i <= 13 ? HelpBodyAttr
                              : HelpTailAttr;
    PutText(HelpLines[i - 1], static_cast<std::uint8_t>(i + 3), s.ListCol + 44, attr);
  }
}

namespace {
// A disk figure of more than 10 digits does not fit before the next label, so
// it is shown in binary units (left-aligned like every figure here).
Text DiskFigure(std::int64_t n) {
  // The free-space figure has just the ten columns c+35 to c+44 before the memory label, so
  // 9999999999 is shown whole and 10000000000 is not.
  Text t = Int64ToText(n);
  return t.Length() > 10 ? CompactFigure(static_cast<std::uint64_t>(n)) : t;
}
}  // namespace

void ShowDriveStatus(const PickerState& s) {
  const auto r = static_cast<std::uint8_t>(s.LastRow + 2);
  const std::uint8_t c = s.ListCol;
  // Blanks the row first, so a shorter figure leaves no digits of a longer one behind.
  PutText(PadSpaces("", 78), r, c - 1, StatusLabelAttr);
  PutText(" Disk Size: ", r, c, StatusLabelAttr);
  PutText(DiskFigure(DriveSize(0)), r, c + 12, StatusValueAttr);
  PutText(" Disk Free: ", r, c + 23, StatusLabelAttr);
  PutText(DiskFigure(DriveFree(0)), r, c + 35, StatusValueAttr);
  PutText(" Free Memory : ", r, c + 45, StatusLabelAttr);
  PutText(DiskFigure(static_cast<std::int64_t>(HeapTotalFree())), r, c + 60, StatusValueAttr);
}

}  // namespace pickfile
