// Which input modes a terminal gets, the undo stack, and the replies to the
// start-up question taken out of the input.
#include <pickfile/platform/tty/tty_modes.h>

#include <pickfile/platform/tty/terminal_family.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pickfile {

namespace {

TermCaps Caps(const char* term) {
  int fd = open("/dev/null", O_WRONLY);
  TermCaps caps;
  std::string error;
  EXPECT_TRUE(LoadTermCaps(term, fd, caps, error)) << error;
  close(fd);
  return caps;
}

std::string Names(const std::vector<TermMode>& modes) {
  std::string s;
  for (const TermMode& m : modes)
    s += (s.empty() ? "" : " ") + m.name;
  return s;
}

TEST(InputModes, WhatEachTerminalTypeGets) {
  struct Case {
    const char* term;
    bool mouse;
    const char* names;
    const char* mouse_on;  // nullptr: no mouse mode
  } cases[] = {
      // terminfo's XM and BE/BD where the entry has them
      {"xterm-256color", true, "mouse paste modify-other-keys", "\x1b[?1006;1000h"},
      // tmux-256color has BE/BD but no XM: the usual sequences, by its type
      {"tmux-256color", true, "mouse paste modify-other-keys", "\x1b[?1000h\x1b[?1006h"},
      {"screen-256color", true, "mouse paste modify-other-keys", "\x1b[?1000h\x1b[?1006h"},
      {"xterm-256color", false, "paste modify-other-keys", nullptr},
      // the Linux console reports no mouse this way; nothing else either
      {"linux", true, "", nullptr},
      {"vt100", true, "", nullptr},
  };
  for (const Case& c : cases) {
    std::vector<TermMode> modes = InputModes(Caps(c.term), c.mouse);
    EXPECT_EQ(Names(modes), c.names) << c.term;
    if (c.mouse_on) {
      ASSERT_FALSE(modes.empty());
      EXPECT_EQ(modes[0].on, c.mouse_on) << c.term;
    }
    // Each DEC private mode set is reset by its off sequence.
    for (const TermMode& m : modes) {
      if (m.on.ends_with('h')) {
        std::string set = m.on;
        std::replace(set.begin(), set.end(), 'h', 'l');
        EXPECT_TRUE(m.off == set || m.name == kModeMouse) << c.term << " " << m.name;
      }
    }
  }
}

// kitty's entry (from its own package, so not loaded here) is named as an
// xterm, but kitty has no modifyOtherKeys: asked for it, kitty logs a parse
// error, and its own protocol is asked for once it answers the query.
TEST(InputModes, ModifyOtherKeysOnlyWhereTheTerminalTakesIt) {
  const struct {
    const char* name;
    bool takes;
  } cases[] = {
      {"xterm", true},        {"xterm-256color", true}, {"tmux-256color", true},
      {"screen.xterm", true}, {"xterm-kitty", false},   {"st-256color", false},
      {"linux", false},
  };
  for (const auto& c : cases) {
    TermCaps caps = Caps("xterm-256color");
    caps.name = c.name;
    EXPECT_EQ(TakesModifyOtherKeys(caps), c.takes) << c.name;
    EXPECT_EQ(Names(InputModes(caps, false)).ends_with("modify-other-keys"), c.takes) << c.name;
  }
}

TEST(ModeStack, UndoesInReverseAndAWithdrawnModeIsNotUndoneAgain) {
  ModeStack s;
  s.Push({"a", "A+", "A-"});
  s.Push({"b", "B+", "B-"});
  s.Push({"c", "C+", "C-"});
  EXPECT_EQ(s.Enter(), "A+B+C+");
  EXPECT_EQ(s.Leave(), "C-B-A-");
  EXPECT_EQ(s.Withdraw("b"), "B-");
  EXPECT_EQ(s.Withdraw("b"), "");
  EXPECT_FALSE(s.Has("b"));
  s.Push(KittyKeysMode());
  EXPECT_EQ(s.Leave(), "\x1b[<uC-A-");
  EXPECT_EQ(s.Enter(), "A+C+\x1b[>1u");
}

TEST(QueryReplies, AreTakenOutOfTheInputAndNothingTypedIs) {
  struct Case {
    std::string in, left;
    bool kitty;
    int attributes;
  } cases[] = {
      {"\x1b[?0u\x1b[?62;22c", "", true, 1},
      {"a\x1b[?1;2cb", "ab", false, 1},  // keys on either side stay
      {"\x1b[A\x1b[1;5D\x1b[<0;3;4M", "\x1b[A\x1b[1;5D\x1b[<0;3;4M", false, 0},
      {"\x1b[?62;2", "\x1b[?62;2", false, 0},        // cut off: left for the decoder
      {"\x1b[?6n\x1b[?1;2c", "\x1b[?6n", false, 1},  // not a reply we asked for
      {"\x1b[?1u\x1b[?1u", "", true, 0},
  };
  for (const Case& c : cases) {
    std::string bytes = c.in;
    QueryReplies seen;
    TakeQueryReplies(bytes, seen);
    EXPECT_EQ(bytes, c.left) << c.in;
    EXPECT_EQ(seen.kitty, c.kitty) << c.in;
    EXPECT_EQ(seen.device_attributes, c.attributes) << c.in;
  }
}

}  // namespace

}  // namespace pickfile
