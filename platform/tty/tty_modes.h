// The modes the program turns on in the terminal, kept as one undo stack so
// that every way out undoes exactly what was done, in reverse: the screen's
// (alternate screen, keypad, autowrap, cursor and colours) and the input's
// (mouse reports, bracketed paste, extended keys). Also the start-up question
// that tells whether the terminal has the kitty keyboard protocol.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <pickfile/platform/tty/tty_render.h>

namespace pickfile {

// One change made to the terminal, and what undoes it.
struct TermMode {
  std::string name;
  std::string on, off;
  friend bool operator==(const TermMode&, const TermMode&) = default;
};

class ModeStack {
 public:
  void Push(TermMode mode) { modes_.push_back(std::move(mode)); }
  // Takes a mode off the stack, to be undone now: its off sequence (empty
  // when it is not there).
  std::string Withdraw(std::string_view name);
  bool Has(std::string_view name) const;
  // Puts `mode` in the place of the one of its name, which it undoes
  // differently; nothing when there is none.
  void Replace(TermMode mode);
  // Every mode turned on, oldest first (taking the terminal again after a
  // stop), and every one undone, newest first.
  std::string Enter() const;
  std::string Leave() const;
  const std::vector<TermMode>& Modes() const { return modes_; }

 private:
  std::vector<TermMode> modes_;
};

// Mode names, for Has and Withdraw.
inline constexpr std::string_view kModeMouse = "mouse";
inline constexpr std::string_view kModePaste = "paste";
inline constexpr std::string_view kModeModifyOtherKeys = "modify-other-keys";
inline constexpr std::string_view kModeKittyKeys = "kitty-keys";

// The screen's modes, in the order they are turned on: the Linux console's
// bell (set at each tone, put back at the end), the alternate screen, keypad
// transmit, autowrap off, and drawing (the cursor hidden until placed; at
// the end colours, cursor and its style put back).
std::vector<TermMode> ScreenModes(const TermCaps& caps);

// The drawing mode of ScreenModes, whose undo ends with `style_back`, what
// puts the cursor's style back (terminfo's Se, or the terminal's own style
// where it said what that is).
inline constexpr std::string_view kModeDrawing = "drawing";
TermMode DrawingMode(const TermCaps& caps, std::string_view style_back);

// The input modes the terminal gets at start-up: SGR mouse reports (unless
// `mouse` is false), bracketed paste and xterm's modifyOtherKeys, each where
// terminfo or the terminal's type says it has them.
std::vector<TermMode> InputModes(const TermCaps& caps, bool mouse);

// The kitty keyboard protocol with its first flag (disambiguate), pushed on
// the terminal's stack once the terminal says it has the protocol.
TermMode KittyKeysMode();

// Asked once, right after the modes are on, without waiting: the kitty
// keyboard flags, then the primary device attributes, which every terminal
// answers. A device-attributes reply with no flags reply before it means no
// kitty protocol; the window is drawn meanwhile.
inline constexpr std::string_view kKeyboardQuery = "\033[?u\033[c";
// Asked again at the end: once it is answered, the terminal has read all
// that was sent before it.
inline constexpr std::string_view kDeviceAttributesQuery = "\033[c";

struct QueryReplies {
  bool kitty = false;         // "CSI ? flags u" came
  int device_attributes = 0;  // "CSI ? ... c" replies seen
};

// Takes every whole reply out of bytes read from the terminal, noting it in
// `seen`. Keys never start with "CSI ?", so nothing typed is taken.
void TakeQueryReplies(std::string& bytes, QueryReplies& seen);

}  // namespace pickfile
