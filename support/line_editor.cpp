#include <pickfile/support/line_editor.h>

#include <algorithm>
#include <string>

#include <pickfile/platform/terminal.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/video.h>

namespace pickfile {

EditorState& Editor() {
  return CurrentContext().Part<EditorState>();
}

void InitLineEditor() {
  Editor().EditKeyHook = DefaultEditKeys;
}

namespace {

constexpr std::uint8_t kBlank = 0x20;

constexpr std::uint8_t UpperByte(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 0x20) : c;
}

constexpr KeyCode UpperKey(KeyCode k) {
  return MakeKey(ScanOf(k), UpperByte(CharOf(k)));
}

// Extended keys (character byte 0), by scan byte.
EditCommand ExtendedKeyCommand(std::uint8_t scan) {
  switch (scan) {
    case ScanOf(kKeyBreak):
      return EcAbort;  // Ctrl-Break
    case ScanOf(kKeyHome):
      return EcHome;
    case ScanOf(kKeyEnd):
      return EcEnd;
    case ScanOf(kKeyLeft):
      return EcLeft;
    case ScanOf(kKeyRight):
      return EcRight;
    case ScanOf(kKeyIns):
      return EcToggleInsert;
    case ScanOf(kKeyDel):
      return EcDeleteChar;
    case ScanOf(kKeyCtrlLeft):
      return EcWordLeft;
    case ScanOf(kKeyCtrlRight):
      return EcWordRight;
    case ScanOf(kKeyCtrlEnd):
      return EcDeleteToEnd;
    case ScanOf(kKeyCtrlHome):
      return EcDeleteToStart;
    default:
      return EcNone;
  }
}

// The second key of a Ctrl+Q pair, its character already upper-cased.
EditCommand QuickKeyCommand(std::uint8_t ch) {
  switch (ch) {
    case 0x13:
    case 'S':
      return EcHome;
    case 0x04:
    case 'D':
      return EcEnd;
    case 0x19:
    case 'Y':
      return EcDeleteToEnd;
    case 0x0C:
    case 'L':
      return EcRestore;
    default:
      return EcNone;
  }
}

// One edit in progress. Pos is 1-based: Pos = length + 1 stands after the text.
struct EditState {
  Text work;
  int pos = 1;
  int width = 1;
  int row = 1;
  int field_col = 1;
  bool insert = true;
  TextAttr field_attr = 0;
  TextAttr control_attr = 0;

  int Len() const { return static_cast<int>(work.Length()); }
  std::uint8_t At(int p) const { return work[static_cast<std::size_t>(p - 1)]; }
  bool BlankAt(int p) const { return At(p) == kBlank; }
};

void SetModeShape(bool insert) {
  if (insert) {
    CursorTall();
  } else {
    CursorUnderline();
  }
}

void ToggleInsert(EditState& e) {
  e.insert = !e.insert;
  SetModeShape(e.insert);
}

// Draws every cell of the field, control characters as letters in their own
// attribute. Cells that would fall past the last cell of the screen are left
// out, so a field placed too far right or down never writes out of bounds.
void ShowField(const EditState& e) {
  const VideoState& v = Video();
  const int cols = v.ScreenCols;
  const int cells = static_cast<int>(v.ScreenCols) * static_cast<int>(v.ScreenRows);
  for (int i = 1; i <= e.width; ++i) {
    const int at = (e.row - 1) * cols + (e.field_col + i - 1) - 1;
    if (at < 0 || at >= cells)
      break;
    std::uint8_t ch = i <= e.Len() ? e.At(i) : kBlank;
    TextAttr attr = e.field_attr;
    if (ch < 0x20) {
      ch = static_cast<std::uint8_t>(ch + 0x40);
      attr = e.control_attr;
    }
    const char c = static_cast<char>(ch);
    PutText(std::string_view(&c, 1), static_cast<std::uint8_t>(at / cols + 1),
            static_cast<std::uint8_t>(at % cols + 1), attr);
  }
}

void PlaceEditCursor(const EditState& e) {
  const int col = e.field_col + e.pos - 1;
  SetCursorColRow(static_cast<std::uint8_t>(col > 255 ? 255 : col),
                  static_cast<std::uint8_t>(e.row));
}

void InsertChar(EditState& e, std::uint8_t c) {
  const char ch = static_cast<char>(c);
  if (e.insert) {
    if (e.Len() < e.width) {
      e.work.Insert(static_cast<std::size_t>(e.pos - 1), ch);
      ++e.pos;
    }
    return;
  }
  if (e.pos > e.width)
    return;  // full, and the cursor after the text
  if (e.pos <= e.Len()) {
    e.work.At(static_cast<std::size_t>(e.pos - 1)) = ch;
  } else {
    e.work.Append(ch);
  }
  ++e.pos;
}

void WordLeft(EditState& e) {
  if (e.pos <= 1)
    return;
  --e.pos;
  while (e.pos >= 1 && (e.pos > e.Len() || e.BlankAt(e.pos)))
    --e.pos;
  while (e.pos >= 1 && !e.BlankAt(e.pos))
    --e.pos;
  ++e.pos;
}

void WordRight(EditState& e) {
  if (e.pos > e.Len())
    return;
  ++e.pos;
  while (e.pos <= e.Len() && !e.BlankAt(e.pos))
    ++e.pos;
  while (e.pos <= e.Len() && e.BlankAt(e.pos))
    ++e.pos;
}

void DeleteWord(EditState& e) {
  if (e.pos > e.Len())
    return;
  int end = e.pos;
  if (!e.BlankAt(end)) {
    while (end <= e.Len() && !e.BlankAt(end))
      ++end;
  }
  while (end <= e.Len() && e.BlankAt(end))
    ++end;
  e.work.Erase(static_cast<std::size_t>(e.pos - 1), static_cast<std::size_t>(end - e.pos));
}

// Carries out one command; true when the edit is finished.
bool RunCommand(EditState& e, EditCommand cmd, KeyCode key, const Text& original, bool& cancelled) {
  switch (cmd) {
    case EcInsertChar:
      InsertChar(e, CharOf(key));
      break;
    case EcAccept:
      return true;
    case EcAbort:
      e.work = original.View().substr(0, static_cast<std::size_t>(e.width));
      cancelled = true;
      return true;
    case EcRestore:
      e.work = original.View().substr(0, static_cast<std::size_t>(e.width));
      e.pos = e.Len() + 1;
      break;
    case EcHome:
      e.pos = 1;
      break;
    case EcEnd:
      e.pos = e.Len() + 1;
      break;
    case EcLeft:
      if (e.pos > 1)
        --e.pos;
      break;
    case EcRight:
      if (e.pos <= e.Len())
        ++e.pos;
      break;
    case EcWordLeft:
      WordLeft(e);
      break;
    case EcWordRight:
      WordRight(e);
      break;
    case EcBackspace:
      if (e.pos > 1) {
        --e.pos;
        e.work.Erase(static_cast<std::size_t>(e.pos - 1), 1);
      }
      break;
    case EcDeleteChar:
      if (e.pos <= e.Len())
        e.work.Erase(static_cast<std::size_t>(e.pos - 1), 1);
      break;
    case EcDeleteToEnd:
      e.work.Truncate(static_cast<std::size_t>(e.pos - 1));
      break;
    case EcDeleteToStart:
      e.work.Erase(0, static_cast<std::size_t>(e.pos - 1));
      e.pos = 1;
      break;
    case EcClear:
      e.work.Clear();
      e.pos = 1;
      break;
    case EcDeleteWord:
      DeleteWord(e);
      break;
    case EcToggleInsert:
      ToggleInsert(e);
      break;
    default:
      break;  // EcNone and values no map should return
  }
  return false;
}

KeyCode EditKey(KeyCode key) {
  return Editor().EditUpperCase ? UpperKey(key) : key;
}

KeyCode ReadEditKey() {
  return EditKey(WaitKey());
}

// A left click on one of the field's cells puts the cursor there, or after
// the text when it falls beyond it; true when it did. The field may run on
// into the next row, so cells are counted as the screen lays them out.
bool ClickInField(EditState& e, const MouseEvent& m) {
  if (m.action != MouseAction::Press || m.button != MouseButton::Left)
    return false;
  const int cols = Video().ScreenCols;
  const int cell = ((m.row - 1) * cols + (m.col - 1)) - ((e.row - 1) * cols + (e.field_col - 1));
  if (m.col < 1 || m.col > cols || cell < 0 || cell >= e.width)
    return false;
  e.pos = std::min(cell + 1, e.Len() + 1);
  return true;
}

// A paste is one edit: its printable characters typed in the field's mode,
// its control characters (CR, LF, Tab, Esc...) left out, never acted on.
// With nothing printable in it, it is no input at all.
void PasteIntoField(EditState& e, std::string_view text, bool& first_key) {
  std::string typed;
  const bool upper = Editor().EditUpperCase;
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b >= 0x20 && b != 0x7F)
      typed += static_cast<char>(upper ? UpperByte(b) : b);
  }
  if (typed.empty())
    return;
  if (first_key) {
    // The first-key rule takes the paste as one typed text: it replaces.
    first_key = false;
    e.work.Clear();
    e.pos = 1;
  }
  for (char c : typed)
    InsertChar(e, static_cast<std::uint8_t>(c));
}

}  // namespace

EditCommand DefaultEditKeys(KeyCode key) {
  const std::uint8_t ch = CharOf(key);
  if (ch == 0)
    return ExtendedKeyCommand(ScanOf(key));
  switch (ch) {
    case 0x0D:
      return EcAccept;
    case 0x1B:
      return EcAbort;
    case 0x08:
    case 0x7F:
      return EcBackspace;
    case 0x12:
      return EcRestore;
    case 0x13:
      return EcLeft;
    case 0x04:
      return EcRight;
    case 0x01:
      return EcWordLeft;
    case 0x06:
      return EcWordRight;
    case 0x07:
      return EcDeleteChar;
    case 0x14:
      return EcDeleteWord;
    case 0x19:
    case 0x18:
      return EcClear;
    case 0x10:
      return EcLiteralNext;
    case 0x11:
      return QuickKeyCommand(UpperByte(CharOf(WaitKey())));
    default:
      return ch >= 0x20 ? EcInsertChar : EcNone;
  }
}

Text TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ')
    s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ')
    s.remove_suffix(1);
  return Text(s);
}

void EditField(std::string_view prompt,
               std::uint8_t row,
               std::uint8_t col,
               std::uint8_t width,
               TextAttr prompt_attr,
               TextAttr field_attr,
               TextAttr control_attr,
               bool& cancelled,
               Text& text) {
  CursorPlace saved_place = 0;
  CursorShape saved_shape = 0;
  ReadCursor(saved_place, saved_shape);
  BreakFlag& armed = Keyboard().BreakArmed;
  const bool saved_armed = armed;
  armed = false;  // Ctrl-Break now arrives as the key 0000h
  cancelled = false;

  PutText(prompt, row, col, prompt_attr);
  const Text original = text;

  EditState e;
  e.row = row;
  e.field_col = col + static_cast<int>(prompt.size() > 255 ? 255 : prompt.size());
  e.width = width;
  e.field_attr = field_attr;
  e.control_attr = control_attr;
  e.work = original.View().substr(0, static_cast<std::size_t>(width));
  const EditorState& options = Editor();
  e.pos = options.EditCursorAtEnd ? e.Len() + 1 : 1;
  e.insert = !options.EditInsertMode;
  ToggleInsert(e);

  bool first_key = true;
  bool done = false;
  while (!done) {
    ShowField(e);
    PlaceEditCursor(e);
    InputEvent event = WaitEvent();
    if (event.kind == InputKind::Mouse) {
      if (ClickInField(e, event.mouse))
        first_key = false;  // placing the cursor keeps the text, as a cursor key would
      continue;
    }
    if (event.kind == InputKind::Paste) {
      PasteIntoField(e, event.text, first_key);
      continue;
    }
    KeyCode key = EditKey(event.key);
    EditCommand cmd = options.EditKeyHook(key);
    if (cmd == EcLiteralNext) {
      if (control_attr == field_attr) {
        cmd = EcNone;  // a control character could not be told from a letter
      } else {
        CursorFullBlock();
        key = ReadEditKey();
        cmd = EcInsertChar;
        SetModeShape(e.insert);
      }
    }
    if (first_key) {
      first_key = false;
      if (cmd == EcInsertChar) {
        e.work.Clear();
        e.pos = 1;
      }
    }
    done = RunCommand(e, cmd, key, original, cancelled);
  }
  ShowField(e);

  text = options.EditTrimResult ? TrimBlanks(e.work) : e.work;
  armed = saved_armed;
  RestoreCursor(saved_place, saved_shape);
}

}  // namespace pickfile
