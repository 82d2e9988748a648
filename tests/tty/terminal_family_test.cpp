// What each terminal type is asked for beyond its terminfo entry: mouse
// reports where it is known to send them in the form the program reads, and
// cursor styles where it is known to take DECSCUSR.
#include <pickfile/platform/tty/terminal_family.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include <pickfile/platform/tty/tty_render.h>

namespace pickfile {

namespace {

// Loads the entries a table names, noting those this machine's terminfo
// lacks (ncurses-term has the less common ones).
struct Entries {
  bool Load(const char* term, TermCaps& caps) {
    int fd = open("/dev/null", O_WRONLY);
    std::string error;
    bool ok = LoadTermCaps(term, fd, caps, error);
    close(fd);
    if (!ok)
      missing += std::string(missing.empty() ? "" : " ") + term;
    return ok;
  }
  std::string missing;
};

constexpr const char* kXmOn = "\x1b[?1006;1000h";
constexpr const char* kSgrOn = "\x1b[?1000h\x1b[?1006h";

TEST(TerminalFamily, MouseReportsWhereTheTerminalSendsThemInTheSgrForm) {
  struct Case {
    const char* term;
    const char* on;  // "" when no mouse is asked for
  } cases[] = {
      {"xterm-256color", kXmOn},    // XM
      {"konsole-256color", kXmOn},  // XM, though not of the xterm family
      {"st-256color", kSgrOn},      // kmous, no XM: st's family
      {"st", kSgrOn},               //
      {"stterm-256color", kSgrOn},  // Debian's name for st
      {"xterm-kitty", kSgrOn},      // kmous, no XM
      {"rxvt-unicode-256color", kSgrOn},
      {"tmux-256color", kSgrOn},
      {"screen.xterm-256color", kSgrOn},
      {"iterm2", ""},  // its XM asks for X10 reports only, which are not read
      {"linux", ""},   // kmous for gpm's reports, not these
      {"st52", ""},    // an Atari terminal, not st
      {"vt100", ""},   // no mouse at all
  };
  Entries entries;
  for (const Case& c : cases) {
    TermCaps caps;
    if (!entries.Load(c.term, caps))
      continue;
    MouseSequences m = SgrMouse(caps);
    EXPECT_EQ(m.on, c.on) << c.term;
    EXPECT_EQ(m.off.empty(), m.on.empty()) << c.term << ": undone exactly when asked for";
  }
  if (!entries.missing.empty())
    GTEST_SKIP() << "not installed (ncurses-term): " << entries.missing;
}

TEST(TerminalFamily, MouseDecisionFromTheCapabilitiesThemselves) {
  struct Case {
    const char* name;
    const char* kmous;
    const char* xm;
    const char* on;
  } cases[] = {
      // A type nobody knows whose entry says its reports are SGR ones.
      {"newterm", "\x1b[<", "", kSgrOn},
      {"newterm", "\x1b[M", "", ""},
      // An XM that asks for X10 reports in a family that sends SGR ones.
      {"xterm-x11mouse", "\x1b[M", "\x1b[?1000%?%p1%{1}%=%th%el%;", kSgrOn},
      {"st-mono", "", "", ""},  // the family, but no mouse in its entry
  };
  for (const Case& c : cases) {
    TermCaps caps;
    caps.name = c.name, caps.kmous = c.kmous, caps.xm = c.xm;
    EXPECT_EQ(SgrMouse(caps).on, c.on) << c.name << " " << c.kmous;
  }
}

// Insert and overwrite (a blinking underline, a blinking block) look
// different, and the end asks for the terminal's own style.
TEST(TerminalFamily, CursorStylesWhereTheTerminalTakesThem) {
  struct Case {
    const char* term;
    const char* underline;  // "" when the cursor's style is never sent
    const char* end;
  } cases[] = {
      {"xterm-kitty", "\x1b[3 q", "\x1b[0 q"},
      {"rxvt-unicode", "\x1b[3 q", "\x1b[0 q"},
      {"rxvt-unicode-256color", "\x1b[3 q", "\x1b[0 q"},
      {"xterm-256color", "\x1b[3 q", "\x1b[2 q"},  // its own Ss and Se kept
      {"st-256color", "\x1b[3 q", "\x1b[2 q"},
      {"rxvt", "", ""},   // the old rxvt has no cursor styles
      {"linux", "", ""},  // nor has the console
  };
  Entries entries;
  for (const Case& c : cases) {
    TermCaps caps;
    if (!entries.Load(c.term, caps))
      continue;
    TtyRenderer r(caps);
    r.Resize(80, 25);
    std::vector<Cell> cells(80 * 25);
    std::string insert, overwrite;
    r.Render(cells.data(), 80, 25, {2, 14, 0x0607}, insert);
    r.Render(cells.data(), 80, 25, {2, 14, 0x0507}, overwrite);
    EXPECT_TRUE(insert.ends_with(c.underline)) << c.term;
    if (*c.underline)
      EXPECT_TRUE(overwrite.ends_with("\x1b[1 q")) << c.term << ": " << overwrite;
    else
      EXPECT_EQ(overwrite, "") << c.term;
    EXPECT_EQ(r.Caps().se, c.end) << c.term;
  }
  if (!entries.missing.empty())
    GTEST_SKIP() << "not installed (ncurses-term): " << entries.missing;
}

}  // namespace

}  // namespace pickfile
