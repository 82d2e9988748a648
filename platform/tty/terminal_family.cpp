#include <pickfile/platform/tty/terminal_family.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace pickfile {

namespace {

// A family is a type's name and its variants: "st", "st-256color",
// "screen.xterm-256color", but not "st52", an Atari terminal.
bool InFamily(std::string_view name, std::string_view family) {
  if (!name.starts_with(family))
    return false;
  return name.size() == family.size() || name[family.size()] == '-' || name[family.size()] == '.';
}

template <std::size_t N>
bool TypeIn(const TermCaps& caps, const std::array<std::string_view, N>& families) {
  return std::any_of(families.begin(), families.end(),
                     [&](std::string_view f) { return InFamily(caps.name, f); });
}

// tmux-256color has no XM; tmux may also run under a screen type; st is
// installed by Debian as stterm too. All of them send SGR mouse reports once
// modes 1000 and 1006 are on.
constexpr std::array<std::string_view, 6> kXtermFamily = {"xterm", "tmux", "screen",
                                                          "rxvt",  "st",   "stterm"};
// xterm itself, and tmux, which honours modifyOtherKeys with its
// extended-keys option.
constexpr std::array<std::string_view, 3> kModifyOtherKeysFamily = {"xterm", "tmux", "screen"};
// kitty's type is named as an xterm, but kitty has its own protocol in place
// of modifyOtherKeys and logs a parse error for each request of it.
constexpr std::string_view kKittyType = "xterm-kitty";
// kitty (its entry is xterm-kitty) and urxvt take DECSCUSR, though their
// entries have no Ss.
constexpr std::array<std::string_view, 2> kCursorStyleFamily = {"xterm-kitty", "rxvt-unicode"};

constexpr std::string_view kSgrReportStart = "\033[<";

}  // namespace

bool XtermLike(const TermCaps& caps) {
  return TypeIn(caps, kXtermFamily);
}

bool TakesModifyOtherKeys(const TermCaps& caps) {
  return TypeIn(caps, kModifyOtherKeysFamily) && !InFamily(caps.name, kKittyType);
}

MouseSequences SgrMouse(const TermCaps& caps) {
  // XM, where it asks for the SGR form (iterm2's asks for X10 reports only).
  std::string xm_on = TermParam(caps.xm, 1);
  if (xm_on.find("1006") != std::string::npos)
    return {xm_on, TermParam(caps.xm, 0)};
  // Otherwise a terminal that says it has a mouse (kmous) and either says its
  // reports are SGR ones or is of a family known to send them.
  if (caps.kmous.empty() || !(caps.kmous.starts_with(kSgrReportStart) || XtermLike(caps)))
    return {};
  return {"\033[?1000h\033[?1006h", "\033[?1006l\033[?1000l"};
}

void AddKnownCursorStyles(TermCaps& caps) {
  if (!caps.ss.empty() || !TypeIn(caps, kCursorStyleFamily))
    return;
  caps.ss = "\033[%p1%d q";
  caps.se = "\033[0 q";
}

}  // namespace pickfile
