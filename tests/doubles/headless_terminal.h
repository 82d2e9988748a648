// A terminal without a terminal: it keeps the last presented picture for
// tests to read, serves scripted input (keys, mouse reports, pastes), and
// counts tones.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pickfile/platform/terminal.h>
#include <pickfile/platform/tty/key_decoder.h>  // AsciiKey

namespace pickfile {

// Thrown when code under test waits for a key after the script ran out, so a
// test fails loudly instead of hanging or ending the process.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("scripted input exhausted") {}
};

// A mouse report at a 1-based cell.
MouseEvent MouseAt(MouseAction action, int row, int col, MouseButton button = MouseButton::Left);

class HeadlessTerminal : public Terminal {
 public:
  void Present(const Cell* cells, int cols, int rows, const CursorState& cursor) override;
  void NoteScroll(const ScrollHint& hint) override { scrolls.push_back(hint); }
  InputEvent Read(int timeout_ms) override;
  void ToneOn(unsigned hz) override {
    tones.push_back(hz);
    tone_on = true;
  }
  void ToneOff() override { tone_on = false; }
  void Restore() override { ++restores; }

  void PushKey(KeyCode k) { input.push_back({InputKind::Key, k, 0}); }
  void PushKeys(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys)
      PushKey(k);
  }
  // Types printable ASCII as the keys that produce it (scan codes included).
  void PushText(std::string_view s);
  void PushBreak() { input.push_back({InputKind::Break, 0, 0}); }
  void PushEvent(InputEvent e) { input.push_back(std::move(e)); }
  // A mouse report at a 1-based cell.
  void PushMouse(MouseAction action, int row, int col, MouseButton button = MouseButton::Left) {
    input.push_back(InputEvent(MouseAt(action, row, col, button)));
  }
  // A left click: the press and its release.
  void PushClick(int row, int col);
  // One notch of the wheel, over a cell.
  void PushWheel(MouseAction wheel, int row, int col) {
    PushMouse(wheel, row, col, MouseButton::None);
  }
  // A bracketed paste of CP437 text.
  void PushPaste(std::string_view text) { input.push_back(InputEvent::Pasted(std::string(text))); }

  // Called each time the code under test blocks for input, before the next
  // scripted event is taken: tests look at the screen as the user sees it.
  // While it is set, each scripted event is typed at a wait, as a person
  // answers what they see, so a look for waiting input (the idle call during
  // a long listing) finds none and cannot carry a key past the wait.
  std::function<void(HeadlessTerminal&)> on_wait;
  // Looks for waiting input (a read that does not block) that find none
  // before the script goes on: the user taking their time while the program
  // works between keys.
  int quiet_polls = 0;

  std::deque<InputEvent> input;
  std::vector<Cell> shown;  // the last presented cells
  int shown_cols = 0, shown_rows = 0;
  CursorState shown_cursor;
  int presents = 0;
  int restores = 0;
  std::vector<ScrollHint> scrolls;
  std::vector<unsigned> tones;
  bool tone_on = false;
};

}  // namespace pickfile
