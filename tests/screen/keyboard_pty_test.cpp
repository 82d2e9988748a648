// The keyboard services on a real terminal, each case in a child on a pty of
// its own: a break is judged at the moment of the press, even while the
// program is busy or pausing, and long work's idle call unwinds it on a
// signal or a lost terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>

#include <pickfile/platform/clock.h>
#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/idle.h>
#include <pickfile/platform/input_end.h>
#include <pickfile/platform/tty/tty_terminal.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/video.h>
#include "pty_child.h"

namespace pickfile {

namespace {

// Opens the terminal and the screen services, and shows `marker`.
bool Start(bool break_signal, const char* marker) {
  TtyOptions options;
  options.break_signal = break_signal;
  TtyStart start = OpenTtyTerminal(options);
  if (!start.terminal)
    return false;
  SetActiveTerminal(start.terminal);
  InitScreenServices();
  PutText(marker, 1, 1, 0x07);
  PresentScreen();
  return true;
}

// Exit codes a child reports its break state with.
constexpr int kPending = 10, kNotPending = 20;

int BreakState() {
  return Keyboard().BreakPending ? kPending : kNotPending;
}

// Armed while busy (no key read, no idle call), disarmed when the press is
// read: the line discipline's signal judges it at the press; without it the
// press is judged when read.
TEST(KeyboardOnATerminal, ABreakPressedWhileBusyIsJudgedAtThePress) {
  struct Case {
    bool break_signal;
    int state;
  } cases[] = {{true, kPending}, {false, kNotPending}};
  for (const Case& c : cases) {
    PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [&c] {
      if (!Start(c.break_signal, "BUSY"))
        return 3;
      Keyboard().BreakArmed = true;
      for (std::int64_t end = NowMs() + 400; NowMs() < end;) {
      }
      Keyboard().BreakArmed = false;
      if (WaitKey() != kKeyBreak)
        return 4;
      int state = BreakState();
      ActiveTerminal()->Restore();
      return state;
    });
    ASSERT_TRUE(child.ReadUntil("BUSY"));
    child.Type("\x1c");
    EXPECT_EQ(child.Wait(), c.state) << "break signal " << c.break_signal;
  }
}

// The monotonic clock, whose first sleep brings a SIGINT, as if the user
// sent one during the pause.
class InterruptedClock : public Clock {
 public:
  std::uint64_t NowMs() override { return static_cast<std::uint64_t>(pickfile::NowMs()); }
  void SleepMs(unsigned ms) override {
    if (!raised_) {
      raised_ = true;
      raise(SIGINT);
    }
    usleep(ms * 1000);
  }

 private:
  bool raised_ = false;
};

// The error tone of a scan that found nothing: the pick is armed during it,
// the mask field asked again after it is not.
TEST(KeyboardOnATerminal, SigintDuringAPauseIsJudgedWithTheBreakArmedThen) {
  struct Case {
    bool armed_in_pause;
    int state;
  } cases[] = {{true, kPending}, {false, kNotPending}};
  for (const Case& c : cases) {
    PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [&c] {
      if (!Start(true, "PAUSE"))
        return 3;
      InterruptedClock clock;
      SetActiveClock(&clock);
      Keyboard().BreakArmed = c.armed_in_pause;
      PauseMs(100);
      Keyboard().BreakArmed = false;
      if (WaitKey() != kKeyBreak)  // the press's 0000h, taken during the pause
        return 4;
      int state = BreakState();
      SetActiveClock(nullptr);
      ActiveTerminal()->Restore();
      return state;
    });
    EXPECT_EQ(child.Wait(), c.state) << "armed " << c.armed_in_pause;
  }
}

// Long work that makes the idle call every couple of milliseconds; an end of
// input that unwinds it gives the code a program would end with.
int LongWork() {
  if (!Start(false, "WORKING"))
    return 3;
  try {
    for (std::int64_t end = NowMs() + 5000; NowMs() < end; usleep(2000))
      IdleCall();
  } catch (const InputEnded& e) {
    ActiveTerminal()->Restore();
    return e.cause == EndCause::Signal ? 128 + e.signal : 129;
  }
  return 0;
}

TEST(KeyboardOnATerminal, LongWorkEndsWithinASecondOnASignalOrALostTerminal) {
  struct Case {
    const char* what;
    int sig;  // 0: the terminal goes away
    int code;
  } cases[] = {{"SIGTERM", SIGTERM, 143}, {"SIGHUP", SIGHUP, 129}, {"terminal gone", 0, 129}};
  for (const Case& c : cases) {
    PtyChild child = SpawnOnPty("xterm-256color", 80, 25, LongWork);
    ASSERT_TRUE(child.ReadUntil("WORKING"));
    const std::int64_t sent = NowMs();
    if (c.sig) {
      kill(child.pid, c.sig);
    } else {
      close(child.master);
      child.master = -1;
    }
    EXPECT_EQ(child.Wait(3000), c.code) << c.what;
    EXPECT_LT(NowMs() - sent, 1000) << c.what;
  }
}

}  // namespace

}  // namespace pickfile
