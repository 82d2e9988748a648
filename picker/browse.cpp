#include <pickfile/picker/browse.h>

#include <array>

#include <pickfile/picker/picker_window.h>
#include <pickfile/platform/clock.h>
#include <pickfile/platform/pick_context.h>
#include <pickfile/platform/terminal.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/rects.h>
#include <pickfile/screen/video.h>

namespace pickfile {

using namespace PickerLayout;

void DrawEntry(const DirEntry* e, std::uint8_t col, std::uint8_t row, bool highlighted) {
  if (highlighted) {
    Text line =
        " " + e->Name + " " + e->Ext + " " + e->Info() + "  " + e->Date() + "  " + e->Time() + " ";
    PutText(line, row, col, BarAttr);
    return;
  }
  PutText(BlankListLine, row, col - 1, ListAttr);
  PutText(e->Name, row, col + 1, NameAttr);
  PutText(e->Ext, row, col + 10, ExtAttr);
  const CountedString<7> info = e->Info();
  PutText(info, row, col + 15, info == kDirTag ? DirTagAttr : SizeAttr);
  PutText(e->Date(), row, col + 24, DateAttr);
  PutText(e->Time(), row, col + 34, TimeAttr);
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
    {0x17, ScanOf(kKeyHome)},  // Ctrl+W: Home
    {0x1A, ScanOf(kKeyEnd)},   // Ctrl+Z: End
    {0x12, ScanOf(kKeyPgUp)},  // Ctrl+R: PgUp
    {0x03, ScanOf(kKeyPgDn)},  // Ctrl+C: PgDn
    {0x05, ScanOf(kKeyUp)},    // Ctrl+E: Up
    {0x18, ScanOf(kKeyDown)},  // Ctrl+X: Down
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
    case ScanOf(kKeyHome):
      s.PageTop = s.ListHead;
      s.CurrentEntry = s.ListHead;
      s.BarRow = s.ListTop;
      break;
    case ScanOf(kKeyEnd):
      GoEnd(s);
      break;
    case ScanOf(kKeyPgUp):
      for (int i = 0; i < n && s.PageTop->Prev; ++i) {
        s.PageTop = s.PageTop->Prev;
        s.CurrentEntry = s.PageTop;
        s.BarRow = s.ListTop;
      }
      break;
    case ScanOf(kKeyPgDn):
      for (int i = 0; i < n && s.PageTop->Next; ++i) {
        s.PageTop = s.PageTop->Next;
        s.CurrentEntry = s.PageTop;
        s.BarRow = s.ListTop;
      }
      if (!s.PageTop->Next)
        GoEnd(s);
      break;
    case ScanOf(kKeyUp):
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
    case ScanOf(kKeyDown):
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
  return scan == ScanOf(kKeyHome) || scan == ScanOf(kKeyEnd) || scan == ScanOf(kKeyPgUp) ||
         scan == ScanOf(kKeyPgDn);
}

bool EndsBrowsing(KeyCode k) {
  return CharOf(k) == AbortChar || CharOf(k) == AcceptChar;
}

// The entries the page shows are complete before any of them is drawn.
void CompletePage(PickerState& s) {
  CompleteEntries(s, s.PageTop, s.PageSize);
}

// One key, from the control letters to the bar drawn again.
void HandleKey(PickerState& s, KeyCode key) {
  s.LastKey = TranslateControl(key);
  const std::uint8_t scan = ScanOf(s.LastKey);
  Act(s, scan);
  CompletePage(s);
  if (RedrawsPage(scan))
    DrawPage(s, s.PageTop, s.ListCol, s.ListTop);
  DrawEntry(s.CurrentEntry, s.BarCol, s.BarRow, BarOn);
}

// The lines one notch of the wheel moves the bar, as that many Up or Down keys.
constexpr int kWheelLines = 3;
// The longest wait between the two presses of a double click.
constexpr std::uint64_t kDoubleClickMs = 400;

// Two presses of the left button on one cell, the second soon after the first.
class DoubleClick {
 public:
  // A press; true when it completes a double click.
  bool Press(int row, int col) {
    const std::uint64_t now = ActiveClock().NowMs();
    const bool twice = armed_ && row == row_ && col == col_ && now - at_ <= kDoubleClickMs;
    armed_ = !twice;
    row_ = row;
    col_ = col;
    at_ = now;
    return twice;
  }
  // Anything else between two presses keeps them from making a double click.
  void Forget() { armed_ = false; }

 private:
  bool armed_ = false;
  int row_ = 0, col_ = 0;
  std::uint64_t at_ = 0;
};

// The entry shown on a cell of a list line (columns X-1 to X+42), if any.
DirEntry* EntryAt(const PickerState& s, int row, int col) {
  if (row < s.ListTop || row > s.LastRow || col < s.ListCol - 1 || col > s.ListCol + 42)
    return nullptr;
  DirEntry* e = s.PageTop;
  for (int r = s.ListTop; e && r < row; ++r)
    e = e->Next;
  return e;
}

// A mouse report while browsing; true when it was handled as keys.
bool HandleMouse(PickerState& s, const MouseEvent& m, DoubleClick& clicks) {
  if (m.action == MouseAction::WheelUp || m.action == MouseAction::WheelDown) {
    clicks.Forget();
    for (int i = 0; i < kWheelLines; ++i)
      HandleKey(s, m.action == MouseAction::WheelUp ? kKeyUp : kKeyDown);
    return true;
  }
  if (m.action != MouseAction::Press)
    return false;  // releases and motion come between the presses of a double click
  DirEntry* e = m.button == MouseButton::Left ? EntryAt(s, m.row, m.col) : nullptr;
  if (!e) {
    clicks.Forget();
    return false;  // another button, a blank line, outside the list
  }
  const bool twice = clicks.Press(m.row, m.col);
  if (e != s.CurrentEntry) {
    DrawEntry(s.CurrentEntry, s.BarCol, s.BarRow, BarOff);
    s.CurrentEntry = e;
    s.BarRow = static_cast<std::uint8_t>(m.row);
    DrawEntry(s.CurrentEntry, s.BarCol, s.BarRow, BarOn);
  }
  if (!twice)
    return false;
  HandleKey(s, kKeyEnter);  // a double click is Enter on that entry
  return true;
}

// What the picker keeps in the context: the list being browsed, whose
// entries the wait between keys completes.
struct BrowseState : ContextPart {
  static constexpr ContextSlot kSlot = ContextSlot::Picker;
  PickerState* browsed = nullptr;
};

BrowseState& Browse() {
  return CurrentContext().Part<BrowseState>();
}

int CompleteBrowsed() {
  PickerState* s = Browse().browsed;
  return s ? CompleteAhead(*s) : -1;
}

// Completes the list between keys while it is browsed, and no longer.
class CompletedWhileBrowsed {
 public:
  explicit CompletedWhileBrowsed(PickerState& s) {
    Browse().browsed = &s;
    SetWaitWork(CompleteBrowsed);
  }
  ~CompletedWhileBrowsed() {
    SetWaitWork(nullptr);
    Browse().browsed = nullptr;
  }
  CompletedWhileBrowsed(const CompletedWhileBrowsed&) = delete;
  CompletedWhileBrowsed& operator=(const CompletedWhileBrowsed&) = delete;
};
}  // namespace

KeyCode BrowseList(PickerState& s) {
  s.BarRow = s.ListTop;
  s.BarCol = s.ListCol;
  CompletePage(s);
  DrawPage(s, s.PageTop, s.ListCol, s.ListTop);
  DrawEntry(s.CurrentEntry, s.BarCol, s.BarRow, BarOn);
  CompletedWhileBrowsed completing(s);
  DoubleClick clicks;
  for (;;) {
    InputEvent e = WaitEvent();
    if (e.kind == InputKind::Key) {
      clicks.Forget();
      HandleKey(s, e.key);
    } else if (e.kind != InputKind::Mouse || !HandleMouse(s, e.mouse, clicks)) {
      continue;  // a click that only moved the bar, a paste (ignored here)
    }
    if (EndsBrowsing(s.LastKey))
      return s.LastKey;
  }
}

}  // namespace pickfile
