// The seam between the screen services and a real terminal. The screen
// services own the cell buffer; a backend presents it and delivers input.
// The ncursesw backend (tty_*.cpp) drives a real terminal; the headless
// backend (headless_terminal.h) serves the tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <pickfile/platform/shared_types.h>

namespace pickfile {

// Where the cursor stands (1-based) and its BIOS shape word (start line high,
// end line low; start bit 5 hides it).
struct CursorState {
  int row = 1;
  int col = 1;
  std::uint16_t shape = 0x0607;
  friend constexpr bool operator==(const CursorState&, const CursorState&) = default;
};

// A rectangle scroll the screen services just made in the cell buffer; a
// backend may use it to scroll the terminal instead of repainting.
struct ScrollHint {
  int left, top, right, bottom;  // 1-based, inclusive
  int lines;                     // > 0
  bool up;
};

enum class InputKind : std::uint8_t {
  None,       // nothing arrived within the timeout
  Key,        // a whole key, as its KeyCode
  Break,      // the break key (Ctrl+\ or SIGINT)
  Terminate,  // SIGTERM, SIGHUP or another signal that asks the program to end
  Lost,       // the terminal went away (end of input, read error)
  Mouse,      // a mouse report
  Paste,      // a bracketed paste, whole
};

enum class MouseAction : std::uint8_t {
  Press,
  Release,
  Motion,
  WheelUp,
  WheelDown,
  WheelLeft,
  WheelRight
};
enum class MouseButton : std::uint8_t { None, Left, Middle, Right, Other };

// One mouse report. Row and column are 1-based terminal cells; the picture
// stands at the top left, so they are screen rows and columns as they are.
struct MouseEvent {
  MouseAction action = MouseAction::Press;
  MouseButton button = MouseButton::None;
  int row = 0;
  int col = 0;
  bool shift = false, alt = false, ctrl = false;
  friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

struct InputEvent {
  InputEvent() = default;
  InputEvent(InputKind k, KeyCode key_code = 0, int sig = 0)
      : kind(k), key(key_code), signal(sig) {}
  explicit InputEvent(const MouseEvent& m) : kind(InputKind::Mouse), mouse(m) {}
  static InputEvent JudgedBreak() {
    InputEvent e(InputKind::Break, kKeyBreak);
    e.judged = true;
    return e;
  }
  static InputEvent Pasted(std::string pasted) {
    InputEvent e(InputKind::Paste);
    e.text = std::move(pasted);
    return e;
  }

  InputKind kind = InputKind::None;
  // For Break: the press was judged through BreakPressed when it happened,
  // so whoever takes the event must not judge it again. Beside the kind, so
  // an event is no larger than it must be: the decoder makes one a byte.
  bool judged = false;
  KeyCode key = 0;
  int signal = 0;    // for Terminate
  MouseEvent mouse;  // for Mouse
  std::string text;  // for Paste: the pasted text as CP437 bytes, control bytes included
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Brings the terminal up to date with `cells` (cols x rows, row after row).
  virtual void Present(const Cell* cells, int cols, int rows, const CursorState& cursor) = 0;
  // Called right after the cell buffer scrolled; the next Present follows.
  virtual void NoteScroll(const ScrollHint& hint) { (void)hint; }
  // Waits up to timeout_ms (negative: for ever, 0: just looks) for input.
  virtual InputEvent Read(int timeout_ms) = 0;
  // The speaker: a tone starts (or changes pitch) and stops.
  virtual void ToneOn(unsigned hz) = 0;
  virtual void ToneOff() = 0;
  // Gives the terminal back as it was found. Idempotent.
  virtual void Restore() = 0;
};

// The break key's action at the moment of the press, as the PC's keyboard
// interrupt runs it. The keyboard services register it; a backend that learns
// of a press before the press is read (a signal, bytes read while waiting to
// write) calls BreakPressed then and delivers the event marked judged.
// BreakPressed may be called from a signal handler: the handler must be
// async-signal-safe. nullptr removes it.
using BreakHandler = void (*)();
void SetBreakHandler(BreakHandler handler);
BreakHandler GetBreakHandler();
void BreakPressed();

// The backend in use. Set once at start-up (the driver installs the real one,
// tests a headless one).
Terminal* ActiveTerminal();
void SetActiveTerminal(Terminal* terminal);

}  // namespace pickfile
