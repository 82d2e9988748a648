// The real terminal at awkward moments, each in a child on a pty of its own
// with the test as its terminal: a terminal that stops reading, the modes
// turned on and undone on every way out, and input arriving during the start
// and the exit.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <pickfile/driver/end_program.h>
#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/tty/tty_terminal.h>
#include "pty_child.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

constexpr KeyCode kKeyX = 0x2D78;

// An 80 x 25 picture of one letter everywhere, so each new letter redraws
// the whole screen.
std::vector<Cell> Picture(char letter) {
  return std::vector<Cell>(80 * 25, Cell{static_cast<std::uint8_t>(letter), 0x1F});
}

// Ends the way the keyboard services end the program on these events.
void EndOn(const InputEvent& e) {
  if (e.kind == InputKind::Terminate)
    EndProgram(128 + e.signal);
  if (e.kind == InputKind::Lost)
    EndProgram(129);
}

// Starts the terminal and draws "READY"; nullptr when there is none.
Terminal* StartShowingReady() {
  Terminal* t = StartTtyTerminal();
  if (!t)
    return nullptr;
  std::vector<Cell> cells = Picture(' ');
  for (int i = 0; i < 5; ++i)
    cells[static_cast<std::size_t>(i)].ch = static_cast<std::uint8_t>("READY"[i]);
  t->Present(cells.data(), 80, 25, {2, 1, 0x0607});
  return t;
}

// Draws "READY" and reads until 'x', then ends through the exit chain.
int ReadyThenReadToX() {
  Terminal* t = StartShowingReady();
  if (!t)
    return 3;
  for (;;) {
    InputEvent e = t->Read(-1);
    EndOn(e);
    if (e.kind == InputKind::Key && e.key == kKeyX)
      EndProgram(0);
  }
}

// ---- A terminal that stops reading while the program draws.

TEST(TtyTerminalFaults, ATerminalThatReadsNothingCannotKeepASignalFromEndingIt) {
  struct Case {
    int sig, code;
  } cases[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGQUIT, 131}};
  for (const Case& c : cases) {
    PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [] {
      Terminal* t = StartTtyTerminal();
      if (!t)
        return 3;
      for (char letter = 'A';; letter = letter == 'Z' ? 'A' : static_cast<char>(letter + 1)) {
        std::vector<Cell> cells = Picture(letter);
        t->Present(cells.data(), 80, 25, {1, 1, 0x2000});
        EndOn(t->Read(0));
      }
    });
    // Nothing is read: the pty fills within a few pictures, and the child
    // sits waiting for the terminal to take more.
    usleep(300000);
    const std::int64_t sent = NowMs();
    kill(child.pid, c.sig);
    int code = child.Wait(3000, false);
    EXPECT_EQ(code, c.code) << strsignal(c.sig);
    EXPECT_LT(NowMs() - sent, 1000) << strsignal(c.sig);
  }
}

// Fills the terminal's output through a description of its own until it has
// taken nothing for a while, then says so on `done`. A pty moves what it
// holds on in steps, and keeps room for small writes after it refuses a big
// one, so a single refusal does not yet mean full.
void FillTerminal(int done) {
  int fd = open(ttyname(1), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  const std::string block(4096, '.');
  for (int refused = 0; refused < 20;) {
    if (write(fd, block.data(), block.size()) > 0 || write(fd, block.data(), 1) > 0) {
      refused = 0;
    } else {
      ++refused;
      usleep(10000);
    }
  }
  close(fd);
  ssize_t w = write(done, "F", 1);
  (void)w;
}

TEST(TtyTerminalFaults, WhenNotEvenTheUndoFitsTheLastWriteHasATimeLimit) {
  struct Case {
    int sig, code;
  } cases[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGQUIT, 131}, {SIGABRT, 134}};
  for (const Case& c : cases) {
    int full[2];
    ASSERT_EQ(pipe(full), 0);
    PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [&full] {
      struct rlimit no_core {};
      setrlimit(RLIMIT_CORE, &no_core);
      Terminal* t = StartTtyTerminal();
      if (!t)
        return 3;
      std::vector<Cell> cells = Picture('R');
      t->Present(cells.data(), 80, 25, {1, 1, 0x2000});
      // Only now does the terminal stop: the program is not stuck in a
      // write, and finds out at its undo.
      FillTerminal(full[1]);
      for (;;)
        EndOn(t->Read(-1));
    });
    close(full[1]);
    ASSERT_TRUE(child.ReadUntil("RRRR")) << strsignal(c.sig);
    char said = 0;
    ASSERT_EQ(read(full[0], &said, 1), 1);  // nothing more is read from now on
    close(full[0]);
    const std::int64_t sent = NowMs();
    kill(child.pid, c.sig);
    EXPECT_EQ(child.Wait(3000, false), c.code) << strsignal(c.sig);
    EXPECT_LT(NowMs() - sent, 1000) << strsignal(c.sig);
  }
}

// Where the terminal cannot be opened again by name (here: its device is
// root's, mode 0620, and the program runs as nobody), the program writes
// through the description it shares with the shell, non-blocking for the
// run; on every way out the shell gets it back blocking, or its next
// programs would meet EAGAIN.
TEST(TtyTerminalFaults, TheSharedTerminalIsBlockingAgainOnEveryWayOut) {
  if (!CanRunAsNobody())
    GTEST_SKIP() << kNeedsRoot;
  struct Case {
    const char* way;
    int sig;  // 0: the key that ends it
    int code;
  } cases[] = {{"normal end", 0, 0}, {"SIGTERM", SIGTERM, 143}, {"fatal signal", SIGABRT, 134}};
  for (const Case& c : cases) {
    PtyChild child = SpawnOnPty(
        "xterm-256color", 80, 25,
        [] {
          struct rlimit no_core {};
          setrlimit(RLIMIT_CORE, &no_core);
          if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            return 4;
          prctl(PR_SET_DUMPABLE, 1);  // its name can still be found, only not opened
          if (open(ttyname(1), O_WRONLY | O_NOCTTY) >= 0)
            return 5;
          return ReadyThenReadToX();
        },
        true);
    ASSERT_TRUE(child.ReadUntil("READY")) << c.way << ": " << child.output;
    EXPECT_TRUE(fcntl(child.slave, F_GETFL) & O_NONBLOCK) << c.way << ": the shared one in use";
    if (c.sig)
      kill(child.pid, c.sig);
    else
      child.Type("x");
    EXPECT_EQ(child.Wait(), c.code) << c.way;
    EXPECT_FALSE(fcntl(child.slave, F_GETFL) & O_NONBLOCK) << c.way;
    EXPECT_NE(child.output.find("\x1b[?1049l"), std::string::npos) << c.way;
    close(child.slave);
  }
}

// ---- A terminal made smaller than the picture while it shows.

void Resize(int master, int cols, int rows) {
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(master, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
}

TEST(TtyTerminalResize, TooSmallSaysWhatSizeItNeedsAndGrownBackShowsTheLatestPicture) {
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [] {
    Terminal* t = StartTtyTerminal();
    if (!t)
      return 3;
    std::vector<Cell> cells = Picture(' ');
    auto show = [&](const char* word) {
      for (int i = 0; word[i]; ++i)
        cells[static_cast<std::size_t>(i)].ch = static_cast<std::uint8_t>(word[i]);
      t->Present(cells.data(), 80, 25, {2, 1, 0x0607});
    };
    show("READY");
    for (;;) {
      InputEvent e = t->Read(-1);
      EndOn(e);
      if (e.kind == InputKind::Key && e.key == 0x316E)  // n
        show("NEXT!");
      if (e.kind == InputKind::Mouse && e.mouse.action == MouseAction::Press)
        show("CLICK");
      if (e.kind == InputKind::Key && e.key == kKeyX)
        EndProgram(0);
    }
  });
  ASSERT_TRUE(child.ReadUntil("READY"));
  std::size_t small = child.output.size();
  Resize(child.master, 60, 15);
  ASSERT_TRUE(child.ReadUntil("terminal has 60 columns and 15 rows.", small)) << child.output;
  EXPECT_NE(child.output.find("The screen needs at least 80 columns and 25 rows", small),
            std::string::npos);
  EXPECT_NE(child.output.find("\x1b[?25l", small), std::string::npos) << "no cursor meanwhile";
  // Smaller still: the notice follows the size. A picture drawn meanwhile
  // waits for room; a click on the notice is aimed at nothing.
  small = child.output.size();
  Resize(child.master, 40, 10);
  ASSERT_TRUE(child.ReadUntil("and 10 rows.", small)) << child.output;
  EXPECT_NE(child.output.find("this terminal has 40 columns", small), std::string::npos);
  const std::string click = "\x1b[<0;5;2M\x1b[<0;5;2m";
  child.Type("n" + click);
  usleep(200000);
  child.ReadUntil("NEXT!", small, 0);
  EXPECT_EQ(child.output.find("NEXT!", small), std::string::npos) << "the notice stays";
  const std::size_t grown = child.output.size();
  Resize(child.master, 80, 25);
  ASSERT_TRUE(child.ReadUntil("NEXT!", grown)) << child.output.substr(grown);
  EXPECT_NE(child.output.find("\x1b[H\x1b[2J", grown), std::string::npos) << "drawn whole";
  EXPECT_EQ(child.output.find("columns", grown), std::string::npos);
  EXPECT_EQ(child.output.find("CLICK"), std::string::npos);
  child.Type(click);
  EXPECT_TRUE(child.ReadUntil("CLICK", grown)) << "clicks count again";
  child.Type("x");
  EXPECT_EQ(child.Wait(), 0);
}

// ---- The modes turned on, and undone in reverse.

// What xterm-256color gets, in order.
const std::string kXtermModesOn =
    "\x1b[?1049h\x1b[22;0;0t"  // alternate screen
    "\x1b[?1h\x1b="            // keypad transmit
    "\x1b[?7l"                 // no autowrap
    "\x1b[?25l"                // cursor hidden until placed
    "\x1b[?1006;1000h"         // SGR mouse reports (terminfo XM)
    "\x1b[?2004h"              // bracketed paste
    "\x1b[>4;2m";              // modifyOtherKeys
// The cursor's style, the kitty keyboard flags, the device attributes.
const std::string kQuestion = "\x1bP$q q\x1b\\\x1b[?u\x1b[c";
const std::string kKittyForModifyOtherKeys = "\x1b[>4m\x1b[>1u";
// The undo with the kitty protocol in place of modifyOtherKeys: the kitty
// flags popped while still on the alternate screen, whose stack they are on.
const std::string kXtermKittyModesOff =
    "\x1b[<u"
    "\x1b[?2004l"
    "\x1b[?1006;1000l"
    "\x1b(B\x1b[m\x1b[?12l\x1b[?25h\x1b[2 q"  // colours, cursor and its style
    "\x1b[?7h"
    "\x1b[?1l\x1b>"
    "\x1b[?1049l\x1b[23;0;0t";

TEST(TtyTerminalModes, KittyProtocolWhereTheTerminalHasItUndoneInReverseOnEveryWayOut) {
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, ReadyThenReadToX);
  child.answers_kitty = true;
  ASSERT_TRUE(child.ReadUntil("READY")) << child.output;
  EXPECT_EQ(child.output.rfind(kXtermModesOn + kQuestion, 0), 0u) << child.output;
  ASSERT_TRUE(child.ReadUntil(kKittyForModifyOtherKeys)) << child.output;

  // A stop gives every mode back, kitty flags first; the resume takes them
  // all again, the kitty protocol in place of modifyOtherKeys.
  std::size_t before_stop = child.output.size();
  kill(child.pid, SIGTSTP);
  const std::string modes_again =
      "\x1b[?1049h\x1b[22;0;0t\x1b[?1h\x1b=\x1b[?7l\x1b[?25l\x1b[?1006;1000h\x1b[?2004h\x1b[>1u";
  ASSERT_TRUE(child.ReadUntil(modes_again, before_stop)) << child.output.substr(before_stop);
  EXPECT_NE(child.output.find(kXtermKittyModesOff, before_stop), std::string::npos);

  std::size_t before_end = child.output.size();
  int questions = child.attribute_questions;
  child.Type("x");
  EXPECT_EQ(child.Wait(), 0);
  // The undo, then one question whose answer shows it was read.
  std::string end = child.output.substr(before_end);
  EXPECT_TRUE(end.ends_with(kXtermKittyModesOff + "\x1b[c")) << end;
  EXPECT_EQ(child.attribute_questions, questions + 1);
}

// Draws "READY" and reads keys: 's' makes a fault of the instruction itself,
// 'a' aborts.
int ReadyThenFaultOnKey() {
  struct rlimit no_core {};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(SIGSEGV, SIG_DFL);  // the process's own action, whatever runs the test
  Terminal* t = StartShowingReady();
  if (!t)
    return 3;
  for (;;) {
    InputEvent e = t->Read(-1);
    EndOn(e);
    if (e.kind != InputKind::Key)
      continue;
    if ((e.key & 0xFF) == 's') {
      // Not null, which a sanitizer would catch before the fault.
      volatile std::uintptr_t nowhere = 64;
      *reinterpret_cast<volatile int*>(nowhere) = 1;
    }
    if ((e.key & 0xFF) == 'a')
      std::abort();
  }
}

// A fatal signal's emergency undo, written from the handler, pops the kitty
// keyboard flags too (after a CAN, in case a sequence was cut off), or the
// user's shell is left reading keys in the protocol. The fault and the abort
// are not sent again: they come again by themselves into the default action.
TEST(TtyTerminalModes, TheEmergencyUndoOnAFatalSignalPopsTheKittyFlags) {
  struct Case {
    const char* key;
    int sig;
  } cases[] = {{"s", SIGSEGV}, {"a", SIGABRT}};
  for (const Case& c : cases) {
    PtyChild child = SpawnOnPty("xterm-256color", 80, 25, ReadyThenFaultOnKey);
    child.answers_kitty = true;
    ASSERT_TRUE(child.ReadUntil(kKittyForModifyOtherKeys)) << strsignal(c.sig);
    // A repaint after the switch: the undo the handler holds is the new one.
    const std::size_t switched = child.output.size();
    kill(child.pid, SIGWINCH);
    ASSERT_TRUE(child.ReadUntil("READY", switched)) << strsignal(c.sig);
    const std::size_t before = child.output.size();
    child.Type(c.key);
    EXPECT_EQ(child.Wait(), 128 + c.sig) << strsignal(c.sig);
    EXPECT_EQ(child.output.substr(before), "\x18" + kXtermKittyModesOff) << strsignal(c.sig);
  }
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// A resume sends again what the stop undid, once; a SIGCONT that follows no
// stop sends nothing, so the kitty flags are pushed exactly once per pop.
TEST(TtyTerminalModes, AResumeTakesTheModesOnceAndASigcontWithoutAStopSendsNothing) {
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, ReadyThenReadToX);
  child.answers_kitty = true;
  ASSERT_TRUE(child.ReadUntil(kKittyForModifyOtherKeys)) << child.output;
  // Each step ends with a repaint (SIGWINCH), so its effect has been sent.
  auto then_repaint = [&child](int sig) {
    const std::size_t from = child.output.size();
    kill(child.pid, sig);
    usleep(100000);
    kill(child.pid, SIGWINCH);
    ASSERT_TRUE(child.ReadUntil("READY", from)) << strsignal(sig);
  };
  then_repaint(SIGCONT);
  then_repaint(SIGCONT);
  EXPECT_EQ(Count(child.output, "\x1b[>1u"), 1u) << "no stop, nothing sent again";
  EXPECT_EQ(Count(child.output, "\x1b[?1049h"), 1u);
  // The child leads its own session, so the stop itself is dropped and no
  // SIGCONT follows; one is sent as a shell's "fg" would.
  then_repaint(SIGTSTP);
  then_repaint(SIGCONT);
  child.Type("x");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(Count(child.output, "\x1b[>1u"), 2u) << "pushed at the start and at the resume";
  EXPECT_EQ(Count(child.output, "\x1b[<u"), 2u) << "popped at the stop and at the end";
  EXPECT_EQ(Count(child.output, "\x1b[?1049h"), 2u);
  EXPECT_EQ(Count(child.output, "\x1b[?1049l"), 2u);
}

TEST(TtyTerminalModes, ATerminalThatNeverAnswersKeepsTheModesItHadAndIsNotWaitedFor) {
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, ReadyThenReadToX);
  child.answers_attributes = false;
  // The picture comes at once after the question, unanswered.
  ASSERT_TRUE(child.ReadUntil(kXtermModesOn + kQuestion)) << child.output;
  const std::int64_t asked = NowMs();
  ASSERT_TRUE(child.ReadUntil("READY")) << child.output;
  EXPECT_LT(NowMs() - asked, 50);
  child.Type("x");
  const std::int64_t quit = NowMs();
  EXPECT_EQ(child.Wait(), 0);
  // An answer that might still come is awaited a moment, not for ever.
  EXPECT_LT(NowMs() - quit, 1000);
  EXPECT_EQ(child.output.find("\x1b[>1u"), std::string::npos);
  EXPECT_TRUE(
      child.output.ends_with("\x1b[>4m\x1b[?2004l\x1b[?1006;1000l\x1b(B\x1b[m"
                             "\x1b[?12l\x1b[?25h\x1b[2 q\x1b[?7h\x1b[?1l\x1b>"
                             "\x1b[?1049l\x1b[23;0;0t"))
      << child.output;
}

TEST(TtyTerminalModes, MouseReportsAreNotAskedForWhenTurnedOff) {
  struct Case {
    const char* env;  // PICKFILE_NO_MOUSE, or nullptr for unset
    bool option;      // TtyOptions::mouse
    bool asked;
  } cases[] = {{nullptr, true, true},
               {"0", true, true},
               {"", true, true},
               {"1", true, false},
               {nullptr, false, false}};
  for (const Case& c : cases) {
    PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [&c] {
      if (c.env)
        setenv("PICKFILE_NO_MOUSE", c.env, 1);
      else
        unsetenv("PICKFILE_NO_MOUSE");
      TtyOptions options;
      options.mouse = c.option;
      TtyStart start = OpenTtyTerminal(options);
      if (!start.terminal)
        return 3;
      EndProgram(0);
    });
    EXPECT_EQ(child.Wait(), 0);
    const bool on = child.output.find("\x1b[?1006;1000h") != std::string::npos;
    const bool off = child.output.find("\x1b[?1006;1000l") != std::string::npos;
    EXPECT_EQ(on, c.asked) << (c.env ? c.env : "unset") << " " << c.option;
    EXPECT_EQ(off, c.asked) << "undone exactly when done";
  }
}

// ---- The cursor's own style, put back.

// Draws "READY" with a blinking underline cursor, answers 'k' by drawing
// "SEEN", ends on 'x' or a signal and aborts on 'a'.
int ReadyThenKeysToEnd() {
  Terminal* t = StartTtyTerminal();
  if (!t)
    return 3;
  std::vector<Cell> cells = Picture(' ');
  auto show = [&](const char* word) {
    for (std::size_t i = 0; word[i]; ++i)
      cells[i].ch = static_cast<std::uint8_t>(word[i]);
    t->Present(cells.data(), 80, 25, {2, 1, 0x0607});
  };
  show("READY");
  for (;;) {
    InputEvent e = t->Read(-1);
    EndOn(e);
    if (e.kind != InputKind::Key)
      continue;
    if (e.key == kKeyX)
      EndProgram(0);
    if ((e.key & 0xFF) == 'a')
      std::abort();
    if ((e.key & 0xFF) == 'k')
      show("SEEN!");
  }
}

// The undo of the drawing, whose last part puts the cursor's style back,
// after cnorm (which resets the blink), before autowrap comes back.
std::string DrawingUndo(const char* style) {
  return std::string("\x1b(B\x1b[m\x1b[?12l\x1b[?25h") + style + "\x1b[?7h";
}

TEST(TtyTerminalCursorStyle, TheStyleTheTerminalAnsweredIsPutBackOnEveryWayOut) {
  enum Way { Key, Term, Abort, Stop };
  struct Case {
    const char* reply;  // to the cursor's style question; "" none
    Way way;
    const char* style;  // what the undo puts back
  } cases[] = {
      {"\x1bP1$r5 q\x1b\\", Key, "\x1b[5 q"},
      {"\x1bP1$r5 q\x1b\\", Term, "\x1b[5 q"},
      {"\x1bP1$r5 q\x1b\\", Abort, "\x1b[5 q"},  // from the signal handler
      {"\x1bP1$r5 q\x1b\\", Stop, "\x1b[5 q"},
      {"\x1bP0$r6 q\x1b\\", Key, "\x1b[6 q"},  // older xterms' status digit
      {"\x1bP0$r\x1b\\", Key, "\x1b[2 q"},     // not known to it: terminfo's Se
      {"", Key, "\x1b[2 q"},                   // no answer: Se
      {"", Abort, "\x1b[2 q"},
  };
  for (const Case& c : cases) {
    PtyChild child = SpawnOnPty("xterm-256color", 80, 25, ReadyThenKeysToEnd);
    child.cursor_style_reply = c.reply;
    ASSERT_TRUE(child.ReadUntil("READY")) << child.output;
    // The answers were typed before this key, so they have been read once
    // it is seen.
    child.Type("k");
    ASSERT_TRUE(child.ReadUntil("SEEN!")) << child.output;
    const std::size_t from = child.output.size();
    int code = 0;
    switch (c.way) {
      case Key:
        child.Type("x");
        break;
      case Term:
        kill(child.pid, SIGTERM);
        code = 128 + SIGTERM;
        break;
      case Abort:
        child.Type("a");
        code = 128 + SIGABRT;
        break;
      case Stop:
        kill(child.pid, SIGTSTP);
        ASSERT_TRUE(child.ReadUntil(DrawingUndo(c.style), from)) << child.output.substr(from);
        // Taken again, then ended.
        ASSERT_TRUE(child.ReadUntil("\x1b[?2004h", child.output.find(DrawingUndo(c.style), from)));
        child.Type("x");
        break;
    }
    EXPECT_EQ(child.Wait(), code) << c.reply << " " << c.way;
    const std::string end = child.output.substr(from);
    EXPECT_NE(end.find(DrawingUndo(c.style)), std::string::npos)
        << testing::PrintToString(c.reply) << " way " << c.way << ": "
        << testing::PrintToString(end);
  }
}

TEST(TtyTerminalCursorStyle, AnAnswerCutByTheReadsOrComingAfterTheEndIsStillPutBack) {
  // Cut in two, the device attributes after it, as a slow line brings them.
  PtyChild cut = SpawnOnPty("xterm-256color", 80, 25, ReadyThenKeysToEnd);
  cut.answers_attributes = false;
  ASSERT_TRUE(cut.ReadUntil("READY")) << cut.output;
  cut.Type("\x1bP1$r");
  usleep(30000);
  cut.Type("4 q\x1b\\\x1b[?62;22ck");
  ASSERT_TRUE(cut.ReadUntil("SEEN!")) << cut.output;
  cut.Type("x");
  EXPECT_EQ(cut.Wait(), 0);
  EXPECT_NE(cut.output.find(DrawingUndo("\x1b[4 q")), std::string::npos) << cut.output;

  // The program ends at once; the answers come while it waits for them.
  PtyChild early = SpawnOnPty("xterm-256color", 80, 25, [] {
    Terminal* t = StartTtyTerminal();
    if (!t)
      return 3;
    std::vector<Cell> cells = Picture('E');
    t->Present(cells.data(), 80, 25, {2, 1, 0x0607});
    EndProgram(0);
  });
  early.answers_attributes = false;
  ASSERT_TRUE(early.ReadUntil(kQuestion)) << early.output;
  early.Type("\x1bP1$r3 q\x1b\\\x1b[?62;22c");
  EXPECT_EQ(early.Wait(), 0);
  EXPECT_NE(early.output.find(DrawingUndo("\x1b[3 q")), std::string::npos) << early.output;
}

TEST(TtyTerminalCursorStyle, NotAskedWhereTheProgramNeverChangesTheStyle) {
  for (const char* term : {"screen-256color", "linux"}) {
    PtyChild child = SpawnOnPty(term, 80, 25, ReadyThenReadToX);
    ASSERT_TRUE(child.ReadUntil("READY")) << term;
    child.Type("x");
    EXPECT_EQ(child.Wait(), 0) << term;
    EXPECT_EQ(child.output.find("\x1bP"), std::string::npos) << term;
    EXPECT_EQ(child.output.find(" q"), std::string::npos) << term;
  }
}

// ---- Input arriving during the start.

// A terminfo entry that the test hands over when it chooses: the child's
// start waits on reading it, in the cooked line discipline it found.
class HeldTermInfo {
 public:
  explicit HeldTermInfo(TempTree& tree) : dir_(tree.Root()) {
    tree.Dir("x");
    fifo_ = tree.Host("x/xterm-256color");
    EXPECT_EQ(mkfifo(fifo_.c_str(), 0644), 0);
  }
  const std::string& Dir() const { return dir_; }
  // Waits until the child has opened the entry and is reading it.
  bool AwaitReader() {
    for (const std::int64_t end = NowMs() + 5000; NowMs() < end; usleep(2000)) {
      fd_ = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd_ >= 0)
        return true;
    }
    return false;
  }
  void Release() {
    std::ifstream in("/lib/terminfo/x/xterm-256color", std::ios::binary);
    if (!in)
      in.open("/usr/share/terminfo/x/xterm-256color", std::ios::binary);
    std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(entry.empty());
    // A child that died meanwhile must fail the test, not end it.
    void (*before)(int) = signal(SIGPIPE, SIG_IGN);
    fcntl(fd_, F_SETFL, 0);
    ssize_t w = write(fd_, entry.data(), entry.size());
    (void)w;
    close(fd_);
    signal(SIGPIPE, before);
  }

 private:
  std::string dir_, fifo_;
  int fd_ = -1;
};

void NoteBreak() {
  const char said[] = "JUDGED AT THE PRESS\r\n";
  ssize_t w = write(1, said, sizeof said - 1);
  (void)w;
}

// Ctrl+\ before the terminal is raw makes the line discipline send SIGQUIT:
// that is the break key, never a core dump, whether or not the keyboard
// services are there yet to judge it.
TEST(TtyTerminalStart, TheQuitKeyBeforeRawModeIsTheBreakKey) {
  for (bool handler : {false, true}) {
    TempTree tree;
    HeldTermInfo info(tree);
    PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [&] {
      setenv("TERMINFO", info.Dir().c_str(), 1);
      if (handler)
        SetBreakHandler(NoteBreak);
      Terminal* t = StartTtyTerminal();
      if (!t)
        return 3;
      InputEvent e = t->Read(2000);
      t->Restore();
      std::printf("FIRST %s %s\r\n", e.kind == InputKind::Break ? "BREAK" : "OTHER",
                  e.judged ? "JUDGED" : "UNJUDGED");
      std::fflush(stdout);
      return 0;
    });
    ASSERT_TRUE(info.AwaitReader());
    usleep(50000);
    child.Type("\x1c");
    usleep(100000);
    info.Release();
    EXPECT_EQ(child.Wait(), 0) << "handler " << handler;
    EXPECT_NE(child.output.find(handler ? "FIRST BREAK JUDGED" : "FIRST BREAK UNJUDGED"),
              std::string::npos)
        << child.output;
    EXPECT_EQ(child.output.find("JUDGED AT THE PRESS") != std::string::npos, handler);
  }
}

// The way back from a stop is cooked too, until the terminal is taken
// again: Ctrl+\ typed while the program is stopped reaches it as SIGQUIT
// when it goes on, and is the break key then. The program runs as a job of
// the child, which stands for the shell, so that the stop really stops it.
TEST(TtyTerminalStart, TheQuitKeyOnTheWayBackFromAStopIsTheBreakKey) {
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [] {
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_IGN);  // taking the terminal from the background
      tcsetpgrp(0, getpgrp());
      signal(SIGTTOU, SIG_DFL);
      struct rlimit no_core {};
      setrlimit(RLIMIT_CORE, &no_core);
      Terminal* t = StartTtyTerminal();
      if (!t)
        _exit(3);
      std::vector<Cell> cells = Picture(' ');
      for (int i = 0; i < 5; ++i)
        cells[static_cast<std::size_t>(i)].ch = static_cast<std::uint8_t>("READY"[i]);
      t->Present(cells.data(), 80, 25, {2, 1, 0x0607});
      InputEvent e = t->Read(5000);
      t->Restore();
      std::printf("FIRST %s\r\n", e.kind == InputKind::Break ? "BREAK" : "OTHER");
      std::fflush(stdout);
      _exit(0);
    }
    std::printf("JOB %d\r\n", static_cast<int>(job));
    std::fflush(stdout);
    int status = 0;
    while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
      std::printf("STOPPED\r\n");
      std::fflush(stdout);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  });
  ASSERT_TRUE(child.ReadUntil("READY")) << child.output;
  const std::size_t at = child.output.find("JOB ");
  ASSERT_NE(at, std::string::npos);
  const pid_t job = std::atoi(child.output.c_str() + at + 4);
  kill(job, SIGTSTP);
  ASSERT_TRUE(child.ReadUntil("STOPPED")) << child.output;
  child.Type("\x1c");  // the user's line discipline is back: ^\ is SIGQUIT
  usleep(100000);
  kill(job, SIGCONT);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_NE(child.output.find("FIRST BREAK"), std::string::npos) << child.output;
}

// ---- Input arriving during the exit.

bool Raw(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  return !(t.c_lflag & ICANON);
}

TEST(TtyTerminalExit, TheUndoIsReadByTheTerminalBeforeTheLineDisciplineIsReset) {
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, ReadyThenReadToX);
  ASSERT_TRUE(child.ReadUntil("READY"));
  ASSERT_EQ(child.attribute_questions, 1);  // answered at once
  child.answers_attributes = false;
  std::size_t before_end = child.output.size();
  child.Type("x");
  ASSERT_TRUE(child.ReadUntil("\x1b[?1049l\x1b[23;0;0t\x1b[c", before_end)) << child.output;
  // The question after the undo is not answered yet: the child waits, raw,
  // so a ^C now cannot make the kernel flush the undo.
  usleep(100000);
  EXPECT_TRUE(Raw(child.master));
  child.Type("\x1b[?62;22c");
  EXPECT_EQ(child.Wait(), 0);
}

// Runs after the terminal was given back, with a moment for keys to come.
int SlowEnd(int code) {
  std::fprintf(stdout, "GIVEN BACK\r\n");
  std::fflush(stdout);
  usleep(300000);
  return code;
}

TEST(TtyTerminalExit, KeysTypedAfterTheGiveBackCannotKillTheProcess) {
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [] {
    SetExitCodeHook(SlowEnd);
    return ReadyThenReadToX();
  });
  ASSERT_TRUE(child.ReadUntil("READY"));
  child.Type("x");
  ASSERT_TRUE(child.ReadUntil("GIVEN BACK")) << child.output;
  ASSERT_FALSE(Raw(child.master));  // the user's line discipline: ^\ quits, ^C interrupts
  child.Type("\x1c\x03");
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace

}  // namespace pickfile
