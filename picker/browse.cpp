#include <pickfile/picker/browse.h>

#include <array>

#include <pickfile/picker/picker_window.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/rects.h>
#include <pickfile/screen/video.h>

namespace pickfile {

using namespace PickerLayout;

void DrawEntry(const DirEntry* e, std::uint8_t col, std::uint8_t row, bool highlighted) {
  if (highlighted) {
    Text line =
        " " + e->Name + " " + e->Ext + " " + e->Info + "  " + e->Date + "  " + e->Time + " ";
    PutText(line, row, col, BarAttr);
    return;
  }
  PutText(BlankListLine, row, col - 1, ListAttr);
  PutText(e->Name, row, col + 1, NameAttr);
  PutText(e->Ext, row, col + 10, ExtAttr);
  PutText(e->Info, row, col + 15, e->Info == kDirTag ? DirTagAttr : SizeAttr);
  PutText(e->Date, row, col + 24, DateAttr);
  PutText(e->Time, row, col + 34, TimeAttr);
}

void DrawPage(const PickerState& s, const DirEntry* first, std::uint8_t col, std::uint8_t row) {
  static constexpr std::string_view kBlank43 = BlankListLine.substr(0, 43);
  for (int r = row; r <= s.LastRow; ++r) {
    if (first) {
      DrawEntry(first, col, static_cast<std::uint8_t>(r), BarOff);
      first = first->Next;
    } else {
      PutText(kBlank43, static_cast<std::uint8_t>(r), col, ListAttr);
    }
  }
}

namespace {
// Control letters that act as navigation keys: character byte → scan byte.
struct ControlMove {
  std::uint8_t ch, scan;
};
constexpr std::array<ControlMove, 6> kControlMoves = {{
    {0x17, 0x47},  // Ctrl+W: Home
    {0x1A, 0x4F},  // Ctrl+Z: End
    {0x12, 0x49},  // Ctrl+R: PgUp
    {0x03, 0x51},  // Ctrl+C: PgDn
    {0x05, 0x48},  // Ctrl+E: Up
    {0x18, 0x50},  // Ctrl+X: Down
}};

KeyCode TranslateControl(KeyCode k) {
  for (const auto& m : kControlMoves)
    if (CharOf(k) == m.ch)
      return MakeKey(m.scan, m.ch);
  return k;
}

void GoEnd(PickerState& s) {
  s.PageTop = s.ListTail;
  s.BarRow = s.ListTop;
  for (int i = 0; i < s.PageSize - 1; ++i) {
    if (!s.PageTop->Prev)
      break;
    s.PageTop = s.PageTop->Prev;
    ++s.BarRow;
  }
  s.CurrentEntry = s.ListTail;
}

void Act(PickerState& s, std::uint8_t scan) {
  const int n = s.PageSize - 1;
  switch (scan) {
    case 0x47:  // Home
      s.PageTop = s.ListHead;
      s.CurrentEntry = s.ListHead;
      s.BarRow = s.ListTop;
      break;
    case 0x4F:  // End
      GoEnd(s);
      break;
    case 0x49:  // PgUp
      for (int i = 0; i < n && s.PageTop->Prev; ++i) {
        s.PageTop = s.PageTop->Prev;
        s.CurrentEntry = s.PageTop;
        s.BarRow = s.ListTop;
      }
      break;
    case 0x51:  // PgDn
      for (int i = 0; i < n && s.PageTop->Next; ++i) {
        s.PageTop = s.PageTop->Next;
        s.CurrentEntry = s.PageTop;
        s.BarRow = s.ListTop;
      }
      if (!s.PageTop->Next)
        GoEnd(s);
      break;
    case 0x48:  // Up
      if (!s.CurrentEntry->Prev)
        break;
      DrawEntry(s.CurrentEntry, s.BarCol, s.BarRow, BarOff);
      if (s.BarRow > s.ListTop) {
        s.CurrentEntry = s.CurrentEntry->Prev;
        --s.BarRow;
      } else {
        ShiftRectDown(s.ListCol, s.ListTop, s.ListCol + 42, s.LastRow, 1);
        s.CurrentEntry = s.CurrentEntry->Prev;
        s.PageTop = s.CurrentEntry;
      }
      break;
    case 0x50:  // Down
      if (!s.CurrentEntry->Next)
        break;
      DrawEntry(s.CurrentEntry, s.BarCol, s.BarRow, BarOff);
      if (s.BarRow < s.LastRow) {
        s.CurrentEntry = s.CurrentEntry->Next;
        ++s.BarRow;
      } else {
        ShiftRectUp(s.ListCol, s.ListTop, s.ListCol + 42, s.LastRow, 1);
        s.CurrentEntry = s.CurrentEntry->Next;
        s.PageTop = s.PageTop->Next;
      }
      break;
    default:
      break;
  }
}

bool RedrawsPage(std::uint8_t scan) {
  return scan == 0x47 || scan == 0x4F || scan == 0x49 || scan == 0x51;
}
}  // namespace

KeyCode BrowseList(PickerState& s) {
  s.BarRow = s.ListTop;
  s.BarCol = s.ListCol;
  DrawPage(s, s.PageTop, s.ListCol, s.ListTop);
  DrawEntry(s.CurrentEntry, s.BarCol, s.BarRow, BarOn);
  do {
    s.LastKey = TranslateControl(WaitKey());
    const std::uint8_t scan = ScanOf(s.LastKey);
    Act(s, scan);
    if (RedrawsPage(scan))
      DrawPage(s, s.PageTop, s.ListCol, s.ListTop);
    DrawEntry(s.CurrentEntry, s.BarCol, s.BarRow, BarOn);
  } while (CharOf(s.LastKey) != 0x1B && CharOf(s.LastKey) != 0x0D);
  return s.LastKey;
}

}  // namespace pickfile
