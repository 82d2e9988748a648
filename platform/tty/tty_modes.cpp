#include <pickfile/platform/tty/tty_modes.h>

#include <algorithm>

#include <pickfile/platform/tty/terminal_family.h>

namespace pickfile {

// Sequences follow xterm's "Control Sequences" (ctlseqs: DECSET modes 1000,
// 1006 and 2004; XTMODKEYS) and the kitty keyboard protocol's "Progressive
// enhancement" section.

std::string ModeStack::Withdraw(std::string_view name) {
  auto it =
      std::find_if(modes_.begin(), modes_.end(), [&](const TermMode& m) { return m.name == name; });
  if (it == modes_.end())
    return {};
  std::string off = std::move(it->off);
  modes_.erase(it);
  return off;
}

bool ModeStack::Has(std::string_view name) const {
  return std::any_of(modes_.begin(), modes_.end(),
                     [&](const TermMode& m) { return m.name == name; });
}

void ModeStack::Replace(TermMode mode) {
  auto it = std::find_if(modes_.begin(), modes_.end(),
                         [&](const TermMode& m) { return m.name == mode.name; });
  if (it != modes_.end())
    *it = std::move(mode);
}

std::string ModeStack::Enter() const {
  std::string s;
  for (const TermMode& m : modes_)
    s += m.on;
  return s;
}

std::string ModeStack::Leave() const {
  std::string s;
  for (auto it = modes_.rbegin(); it != modes_.rend(); ++it)
    s += it->off;
  return s;
}

std::vector<TermMode> ScreenModes(const TermCaps& caps) {
  std::vector<TermMode> modes;
  // The Linux console sounds its bell at a pitch and length of our choosing;
  // the defaults come back last.
  if (caps.name == "linux")
    modes.push_back({"bell", "", "\033[10]\033[11]"});
  modes.push_back({"alternate-screen", caps.smcup, caps.rmcup});
  modes.push_back({"keypad", caps.smkx, caps.rmkx});
  // No autowrap, so the bottom right cell can be written without scrolling.
  modes.push_back({"no-autowrap", caps.rmam, caps.smam});
  modes.push_back(DrawingMode(caps, caps.se));
  return modes;
}

TermMode DrawingMode(const TermCaps& caps, std::string_view style_back) {
  // Without an alternate screen the picture would stay behind the prompt.
  // The style comes after cnorm, which may reset the cursor's blink.
  std::string drawn = caps.sgr0 + (caps.rmcup.empty() ? caps.clear : "") + caps.cnorm;
  drawn += style_back;
  return {std::string(kModeDrawing), caps.civis, std::move(drawn)};
}

std::vector<TermMode> InputModes(const TermCaps& caps, bool mouse) {
  std::vector<TermMode> modes;
  const bool xterm_like = XtermLike(caps);
  // Button presses and releases (1000) reported in the SGR form (1006): no
  // limit on the column, and a release says which button. Motion is not
  // asked for, and Shift+click stays the terminal's own selection.
  if (MouseSequences m = SgrMouse(caps); mouse && !m.on.empty())
    modes.push_back({std::string(kModeMouse), std::move(m.on), std::move(m.off)});
  if (!caps.be.empty() && !caps.bd.empty())
    modes.push_back({std::string(kModePaste), caps.be, caps.bd});
  else if (xterm_like)
    modes.push_back({std::string(kModePaste), "\033[?2004h", "\033[?2004l"});
  // modifyOtherKeys level 2: Ctrl and Alt with any key arrive as
  // "CSI 27;mod;code~" (tmux: "CSI code;mod u"), so Ctrl+M is not Enter.
  // Asked for by the terminal's type, as it cannot be asked about in tmux;
  // terminals that do not know it ignore a private-marked CSI.
  if (TakesModifyOtherKeys(caps))
    modes.push_back({std::string(kModeModifyOtherKeys), "\033[>4;2m", "\033[>4m"});
  return modes;
}

TermMode KittyKeysMode() {
  // Push flag 1 (disambiguate escape codes) on the terminal's stack of the
  // screen in use; pop it before leaving that screen.
  return {std::string(kModeKittyKeys), "\033[>1u", "\033[<u"};
}

void TakeQueryReplies(std::string& bytes, QueryReplies& seen) {
  std::size_t at = 0;
  while ((at = bytes.find("\033[?", at)) != std::string::npos) {
    std::size_t end = bytes.find_first_not_of("0123456789;:", at + 3);
    if (end == std::string::npos)
      return;  // cut off: left for the decoder, which drops it
    char final = bytes[end];
    if (final != 'u' && final != 'c') {
      at = end;
      continue;
    }
    if (final == 'u')
      seen.kitty = true;
    else
      ++seen.device_attributes;
    bytes.erase(at, end + 1 - at);
  }
}

}  // namespace pickfile
