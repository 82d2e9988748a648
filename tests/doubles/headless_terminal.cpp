/*
 * Scripted events queue at the back of input and Read takes them from the front; Present copies
 * each picture out.
 */
#include <pickfile/testing/headless_terminal.h>

namespace pickfile {

void HeadlessTerminal::Present(const Cell* cells, int cols, int rows, const CursorState& cursor) {
  shown.assign(cells, cells + cols * rows);
  shown_cols = cols;
  shown_rows = rows;
  shown_cursor = cursor;
  ++presents;
}

InputEvent HeadlessTerminal::Read(int timeout_ms) {
  // Runs before the queue is checked, so the hook itself may push the event this wait returns.
  if (timeout_ms < 0 && on_wait)
    on_wait(*this);
  // Blocking reads leave the count alone; at 2, two polls come back empty before one looks
  // further.
  if (timeout_ms >= 0 && quiet_polls > 0) {
    --quiet_polls;
    return {};
  }
  if (input.empty() || (timeout_ms >= 0 && on_wait)) {
    if (timeout_ms < 0)
      throw ScriptExhausted();
    return {};
  }
  InputEvent e = input.front();
  input.pop_front();
  return e;
}

void HeadlessTerminal::PushText(std::string_view s) {
  for (char c : s)
    PushKey(AsciiKey(c));
}

MouseEvent MouseAt(MouseAction action, int row, int col, MouseButton button) {
  MouseEvent m;
  m.action = action;
  m.button = button;
  m.row = row;
  m.col = col;
  return m;
}

void HeadlessTerminal::PushClick(int row, int col) {
  PushMouse(MouseAction::Press, row, col);
  PushMouse(MouseAction::Release, row, col);
}

}  // namespace pickfile
