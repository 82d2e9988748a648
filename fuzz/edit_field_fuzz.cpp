// The line editor driven headless by an arbitrary key sequence. Input: an
// option byte, the width (1 to 66), row, prompt and column bytes, the length
// and bytes of the starting text, the cursor's place and shape, then keys as
// little-endian words (FFFFh stands for the break key), and Enter is always
// added at the end. While the editor runs its cursor must stand on its row
// within the field's columns (one past the last included); afterwards the
// text must fit the width, nothing outside the prompt and the field may have
// changed, and the cursor and the break switch must be as they were.
#include <cstdint>
#include <string>
#include <vector>

#include <pickfile/platform/bios_data.h>
#include <pickfile/platform/heap.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/line_editor.h>
#include <pickfile/testing/headless_terminal.h>
#include <pickfile/testing/manual_clock.h>
#include "fuzz_check.h"

using namespace pickfile;

namespace {

HeadlessTerminal g_term;
ManualClock g_clock;

// The field of the running edit, for the key map to check the cursor against.
int g_row0 = 0, g_first_col0 = 0, g_last_col0 = 0;
bool g_odd_commands = false;
int g_keys_seen = 0;

void CheckCursor(const char* when) {
  const std::uint16_t pos = Bios().cursor_pos;
  const int row0 = pos >> 8, col0 = pos & 0xFF;
  FUZZ_CHECK(row0 == g_row0 && col0 >= g_first_col0 && col0 <= g_last_col0,
             "%s key %d: cursor at row %d col %d, field row %d cols %d..%d", when, g_keys_seen,
             row0 + 1, col0 + 1, g_row0 + 1, g_first_col0 + 1, g_last_col0 + 1);
}

// The default map, watched. With the odd-commands option, keys with
// character 0 and a scan code from F0h up give values no map should return.
EditCommand WatchedKeys(KeyCode key) {
  ++g_keys_seen;
  CheckCursor("before");
  if (g_odd_commands && CharOf(key) == 0 && ScanOf(key) >= 0xF0)
    return static_cast<EditCommand>(ScanOf(key));
  EditCommand cmd = DefaultEditKeys(key);  // Ctrl+Q reads a second key itself
  CheckCursor("after");
  return cmd;
}

void SetUpOnce() {
  SetActiveTerminal(&g_term);
  SetActiveClock(&g_clock);
  InitScreenServices();
  InitLineEditor();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = (SetUpOnce(), true);
  (void)ready;
  FuzzInput in(data, size);

  const std::uint8_t opts = in.Byte();
  Editor().EditUpperCase = opts & 0x01;
  Editor().EditCursorAtEnd = opts & 0x02;
  Editor().EditTrimResult = opts & 0x04;
  Editor().EditInsertMode = opts & 0x08;
  const bool armed = opts & 0x10;
  const bool same_attrs = opts & 0x20;
  g_odd_commands = opts & 0x40;

  const int width = 1 + in.Byte() % 66;
  const int row = 1 + in.Byte() % 25;
  const int prompt_len = in.Byte() % (80 - width);            // 0 .. 79 - width
  const int col = 1 + in.Byte() % (80 - width - prompt_len);  // field ends by column 80
  const std::string prompt = in.Bytes(static_cast<std::size_t>(prompt_len));
  const std::string start = in.Bytes(in.Byte());
  const CursorPlace place =
      static_cast<CursorPlace>((1 + in.Byte() % 25) << 8 | (1 + in.Byte() % 80));
  const CursorShape shape = in.Word();
  const TextAttr field_attr = 0x1F, control_attr = same_attrs ? 0x1F : 0x1E;

  g_term.input.clear();
  while (in.Left() >= 2) {
    KeyCode k = in.Word();
    if (k == 0xFFFF) {
      g_term.PushBreak();
    } else {
      g_term.PushKey(k);
    }
  }
  g_term.PushKey(kKeyEnter);

  // A screen full of different cells, to see what the editor wrote.
  Cell* cells = CellBuffer();
  for (std::size_t i = 0; i < CellCount(); ++i)
    cells[i] = Cell{static_cast<std::uint8_t>(i * 7), static_cast<TextAttr>(i * 13)};
  const std::vector<Cell> before(cells, cells + CellCount());
  RestoreCursor(place, shape);
  CursorPlace place_before;
  CursorShape shape_before;
  ReadCursor(place_before, shape_before);
  Keyboard().BreakArmed = armed;
  Keyboard().BreakPending = false;
  const std::uint64_t heap_before = HeapInUse();

  const int field_col = col + static_cast<int>(prompt.size());
  g_row0 = row - 1;
  g_first_col0 = field_col - 1;
  g_last_col0 = field_col - 1 + width;
  g_keys_seen = 0;
  Editor().EditKeyHook = WatchedKeys;

  Text text(start);
  bool cancelled = false;
  bool finished = true;
  try {
    EditField(prompt, static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(col),
              static_cast<std::uint8_t>(width), 0x70, field_attr, control_attr, cancelled, text);
  } catch (const ScriptExhausted&) {
    finished = false;  // the final Enter went to Ctrl+Q, Ctrl+P or the like
  }
  Editor().EditKeyHook = DefaultEditKeys;
  FUZZ_CHECK(HeapInUse() == heap_before, "the editor kept heap blocks");

  // Nothing outside the prompt and the field changed.
  for (std::size_t i = 0; i < CellCount(); ++i) {
    const int r = static_cast<int>(i) / 80 + 1, c = static_cast<int>(i) % 80 + 1;
    if (r == row && c >= col && c < field_col + width)
      continue;
    FUZZ_CHECK(cells[i] == before[i], "cell at row %d col %d changed (field row %d cols %d..%d)", r,
               c, row, col, field_col + width - 1);
  }
  if (!finished) {
    Keyboard().BreakArmed = true;
    return 0;
  }

  FUZZ_CHECK(text.Length() <= static_cast<std::size_t>(width), "text of %zu in a field of %d",
             text.Length(), width);
  CursorPlace place_after;
  CursorShape shape_after;
  ReadCursor(place_after, shape_after);
  FUZZ_CHECK(place_after == place_before && shape_after == shape_before,
             "cursor %04X/%04X after, %04X/%04X before", place_after, shape_after, place_before,
             shape_before);
  FUZZ_CHECK(Keyboard().BreakArmed == armed, "the break switch was not given back");

  const std::string_view original = std::string_view(start).substr(0, width);
  const Text original_result = Editor().EditTrimResult ? TrimBlanks(original) : Text(original);
  if (cancelled)
    FUZZ_CHECK(text == original_result, "cancelled, yet the text is \"%s\"",
               Printable(text.View()).c_str());
  if (Editor().EditTrimResult)
    FUZZ_CHECK(text.Empty() || (text[0] != ' ' && text.Last() != ' '), "untrimmed \"%s\"",
               Printable(text.View()).c_str());
  if (Editor().EditUpperCase && !cancelled) {
    // Typed letters were upper-cased; lower case can only come from the start text.
    for (std::size_t i = 0; i < text.Length(); ++i)
      if (text[i] >= 'a' && text[i] <= 'z')
        FUZZ_CHECK(original.find(static_cast<char>(text[i])) != std::string_view::npos,
                   "lower-case '%c' was typed in", text[i]);
  }
  if (!Editor().EditTrimResult) {
    // The field shows exactly the text, control characters as letters.
    for (int i = 0; i < width; ++i) {
      const Cell& cell = cells[static_cast<std::size_t>((row - 1) * 80 + field_col - 1 + i)];
      std::uint8_t want = static_cast<std::size_t>(i) < text.Length() ? text[i] : ' ';
      TextAttr attr = field_attr;
      if (want < 0x20) {
        want = static_cast<std::uint8_t>(want + 0x40);
        attr = control_attr;
      }
      FUZZ_CHECK(cell.ch == want && cell.attr == attr,
                 "field cell %d shows %02X/%02X, the text has %02X/%02X", i + 1, cell.ch, cell.attr,
                 want, attr);
    }
  }
  return 0;
}
