// Keys, the break rules, the program's end, the speaker and the pause.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <pickfile/platform/bios_data.h>
#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/idle.h>
#include <pickfile/platform/pick_context.h>
#include <pickfile/platform/terminal.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/video.h>
#include <pickfile/testing/manual_clock.h>
#include "headless_env.h"

namespace pickfile {

namespace {

HeadlessTerminal* g_term = nullptr;
int g_prior_calls = 0;

void CountingPrior() {
  ++g_prior_calls;
}

class KeyboardTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    g_term = &term;
    g_prior_calls = 0;
  }
  // Starts the services again with `proc` already on the exit chain, so it
  // runs after OnProgramExit gives the chain back.
  void StartWithPriorExitProc(ExitProc proc) {
    EnterFreshContext();
    SetExitProc(proc);
    InitScreenServices();
  }
};

TEST_F(KeyboardTest, WaitKeyReturnsWholeKeyCodes) {
  term.PushKeys({kKeyUp, 0x1E61, kKeyEnter});
  EXPECT_EQ(WaitKey(), kKeyUp);
  EXPECT_EQ(WaitKey(), 0x1E61);
  EXPECT_EQ(WaitKey(), kKeyEnter);
}

TEST_F(KeyboardTest, WaitKeyPresentsBeforeWaiting) {
  PutText("drawn", 2, 1, 0x1F);
  SetCursorColRow(6, 2);
  term.PushKey(kKeyEsc);
  EXPECT_EQ(WaitKey(), kKeyEsc);
  EXPECT_EQ(term.presents, 1);
  ASSERT_EQ(term.shown.size(), 2000u);
  EXPECT_EQ(term.shown[80], (Cell{'d', 0x1F}));
  EXPECT_EQ(term.shown_cursor.row, 2);
  EXPECT_EQ(term.shown_cursor.col, 6);
}

TEST_F(KeyboardTest, ExtendedKeyReadsAsZeroThenScanCode) {
  term.PushKeys({kKeyUp, AsciiKey('z')});
  EXPECT_EQ(ReadChar(), 0);
  EXPECT_EQ(Keyboard().PendingScan, 0x48);
  int presents = term.presents;
  EXPECT_EQ(ReadChar(), 0x48);
  // The second half came at once: no wait, and the next key is still there.
  EXPECT_EQ(term.presents, presents);
  EXPECT_EQ(term.input.size(), 1u);
  EXPECT_EQ(ReadChar(), 'z');
}

TEST_F(KeyboardTest, ReadCharPresentsBeforeWaiting) {
  PutText("Press any key", 1, 1, 0x07);
  term.PushKey(AsciiKey('q'));
  EXPECT_EQ(ReadChar(), 'q');
  EXPECT_EQ(term.presents, 1);
  EXPECT_EQ(term.shown[6].ch, 'a');
}

TEST_F(KeyboardTest, BreakKeyCodeReadsAsCtrlC) {
  Keyboard().BreakArmed = false;
  term.PushKey(kKeyBreak);
  EXPECT_EQ(ReadChar(), 3);
  EXPECT_EQ(Keyboard().PendingScan, 0);
}

TEST_F(KeyboardTest, WaitKeyLeavesPendingScanAlone) {
  term.PushKeys({kKeyDown, kKeyUp});
  EXPECT_EQ(ReadChar(), 0);
  EXPECT_EQ(WaitKey(), kKeyUp);
  EXPECT_EQ(Keyboard().PendingScan, 0x50);
  EXPECT_EQ(ReadChar(), 0x50);
}

TEST_F(KeyboardTest, BreakPressJoinsQueueAsZeroKey) {
  term.PushBreak();
  EXPECT_EQ(WaitKey(), kKeyBreak);
  EXPECT_TRUE(Keyboard().BreakPending);
}

TEST_F(KeyboardTest, WaitKeyReturnsNormallyWhileBreakPending) {
  term.PushBreak();
  term.PushKey(AsciiKey('a'));
  EXPECT_EQ(WaitKey(), kKeyBreak);
  EXPECT_EQ(WaitKey(), AsciiKey('a'));
  EXPECT_TRUE(Keyboard().BreakPending);
}

TEST_F(KeyboardTest, DisarmedPressClearsPendingBreak) {
  term.PushBreak();
  EXPECT_EQ(WaitKey(), kKeyBreak);
  ASSERT_TRUE(Keyboard().BreakPending);
  Keyboard().BreakArmed = false;
  term.PushBreak();
  term.PushKey(AsciiKey('x'));
  EXPECT_EQ(ReadChar(), 3);  // the second press's 0000h; no break follows
  EXPECT_FALSE(Keyboard().BreakPending);
  EXPECT_EQ(ReadChar(), 'x');
}

TEST_F(KeyboardTest, DisarmedPressNeverEndsTheProgram) {
  Keyboard().BreakArmed = false;
  term.PushBreak();
  EXPECT_EQ(ReadChar(), 3);
  EXPECT_FALSE(Keyboard().BreakPending);
}

// What the cursor's row holds, where the cursor stands, whether keys are
// left in the keyboard buffer, and the cell the terminal shows at (3, 4).
std::string StateAfterBreak(const HeadlessTerminal& t) {
  std::uint8_t row0, col0;
  CursorPosition(row0, col0);
  std::string row3;
  for (int c = 0; c < 8; ++c)
    row3 += static_cast<char>(CellBuffer()[2 * 80 + c].ch);
  return "row3=[" + row3 + "] cursor=" + std::to_string(row0 + 1) + "," + std::to_string(col0 + 1) +
         " left=" + std::to_string(t.input.size()) +
         " shown=" + (t.shown.empty() ? '?' : static_cast<char>(t.shown[2 * 80 + 3].ch));
}

TEST_F(KeyboardTest, ArmedBreakEchoesCaretCAndEndsReadChar) {
  SetCursorColRow(4, 3);
  PutText("ab", 3, 1, 0x07);
  term.PushBreak();
  term.PushKeys({AsciiKey('k'), kKeyUp});  // typed after the break: thrown away
  std::optional<InputEnded> end = InputEndOf([] { ReadChar(); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->cause, EndCause::Break);
  // ^C at the cursor, then CR LF to the next row, presented before the end.
  EXPECT_EQ(StateAfterBreak(term), "row3=[ab ^C   ] cursor=4,1 left=0 shown=^");
}

TEST_F(KeyboardTest, PendingBreakActsAtReadCharAfterItsKey) {
  term.PushBreak();
  EXPECT_EQ(WaitKey(), kKeyBreak);
  term.PushKey(AsciiKey('y'));
  SetCursorColRow(1, 3);
  std::optional<InputEnded> end = InputEndOf([] { ReadChar(); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->cause, EndCause::Break);
  EXPECT_EQ(StateAfterBreak(term).substr(0, 27), "row3=[^C      ] cursor=4,1 ");
}

TEST_F(KeyboardTest, HonourBreakWithoutPendingBreakReturns) {
  term.PushKey(AsciiKey('w'));
  HonourBreak();
  EXPECT_EQ(term.input.size(), 1u);
  EXPECT_EQ(Row(1), std::string(80, ' '));
}

// A signal that ends the program, or a terminal gone, unwinds every wait
// and the idle call of long work, with what it was; the program chooses the
// exit code.
TEST_F(KeyboardTest, AnEndOfInputUnwindsTheWaitsAndTheIdleCall) {
  struct Case {
    InputEvent event;
    EndCause cause;
    int signal;
  } cases[] = {{{InputKind::Terminate, 0, SIGTERM}, EndCause::Signal, SIGTERM},
               {{InputKind::Terminate, 0, SIGHUP}, EndCause::Signal, SIGHUP},
               {{InputKind::Lost, 0, 0}, EndCause::TerminalLost, 0}};
  const std::pair<const char*, std::function<void()>> entries[] = {
      {"WaitKey", [] { WaitKey(); }},
      {"ReadChar", [] { ReadChar(); }},
      {"WaitEvent", [] { WaitEvent(); }},
      {"IdleCall", [] { IdleCall(); }}};
  for (const Case& c : cases) {
    for (const auto& [name, run] : entries) {
      term.input.clear();
      InitScreenServices();  // an empty keyboard buffer
      if (std::string(name) == "IdleCall")
        term.PushKey(AsciiKey('a'));  // taken on the way
      term.PushEvent(c.event);
      std::optional<InputEnded> end = InputEndOf(run);
      ASSERT_TRUE(end) << name << " " << c.signal;
      EXPECT_EQ(end->cause, c.cause) << name;
      EXPECT_EQ(end->signal, c.signal) << name;
    }
  }
}

// With no terminal at all no key can ever come: a wait ends as for a
// terminal gone, a look finds nothing.
TEST_F(KeyboardTest, AWaitWithNoTerminalIsATerminalLost) {
  SetActiveTerminal(nullptr);
  IdleCall();
  std::optional<InputEnded> end = InputEndOf([] { WaitKey(); });
  SetActiveTerminal(&term);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->cause, EndCause::TerminalLost);
}

TEST_F(KeyboardTest, ProgramExitClearsBreakAndHandsChainBack) {
  StartWithPriorExitProc(CountingPrior);
  EXPECT_EQ(GetExitProc(), OnProgramExit);
  Keyboard().BreakPending = true;
  int presents = term.presents;
  RunExitChain();
  EXPECT_FALSE(Keyboard().BreakPending);
  EXPECT_EQ(term.presents, presents + 1);
  EXPECT_EQ(g_prior_calls, 1);
}

TEST_F(KeyboardTest, SecondStartUpDoesNotChainToItself) {
  StartWithPriorExitProc(CountingPrior);
  InitScreenServices();
  EXPECT_EQ(GetExitProc(), OnProgramExit);
  RunExitChain();  // would never end if the hook had saved itself
  EXPECT_EQ(g_prior_calls, 1);
}

// The keyboard of a context entered within another judges the presses while
// it is there; once it is gone, its exit chain run or not, they are the
// outer keyboard's again, and none reaches the keyboard that went.
TEST_F(KeyboardTest, AKeyboardThatGoesGivesTheBreakBackToTheOneBefore) {
  for (bool exit_chain_ran : {true, false}) {
    Keyboard().BreakArmed = true;
    Keyboard().BreakPending = false;
    {
      PickContext inner;
      ContextScope in_inner(inner);
      SetActiveTerminal(&term);
      InitScreenServices();
      BreakPressed();
      EXPECT_TRUE(Keyboard().BreakPending) << exit_chain_ran;
      if (exit_chain_ran)
        RunExitChain();
    }
    EXPECT_FALSE(Keyboard().BreakPending) << exit_chain_ran;
    EXPECT_EQ(GetBreakHandler(), OnBreakKey) << exit_chain_ran;
    BreakPressed();
    EXPECT_TRUE(Keyboard().BreakPending) << exit_chain_ran;
  }
}

TEST_F(KeyboardTest, SpeakerIgnoresTonesBelow19Hz) {
  SpeakerOn(18);
  EXPECT_FALSE(SpeakerSounding());
  EXPECT_EQ(SpeakerDivisor(), 0);
  EXPECT_TRUE(term.tones.empty());
}

TEST_F(KeyboardTest, SpeakerLoadsTimerDivisor) {
  struct Case {
    std::uint16_t hz, divisor;
  };
  for (Case c : {Case{19, 62798}, Case{600, 1988}, Case{1000, 1193}, Case{65535, 18}}) {
    SpeakerOn(c.hz);
    EXPECT_TRUE(SpeakerSounding()) << c.hz;
    EXPECT_EQ(SpeakerDivisor(), c.divisor) << c.hz;
    EXPECT_EQ(term.tones.back(), c.hz);
    EXPECT_TRUE(term.tone_on);
    SpeakerOff();
    EXPECT_FALSE(SpeakerSounding());
    EXPECT_FALSE(term.tone_on);
  }
}

TEST_F(KeyboardTest, SpeakerAlreadyOnOnlyChangesPitch) {
  SpeakerOn(1000);
  SpeakerOn(18);  // ignored: keeps sounding at 1000 Hz
  EXPECT_TRUE(SpeakerSounding());
  EXPECT_EQ(SpeakerDivisor(), 1193);
  SpeakerOn(19);
  EXPECT_TRUE(SpeakerSounding());
  EXPECT_EQ(SpeakerDivisor(), 62798);
  EXPECT_EQ(term.tones, (std::vector<unsigned>{1000, 19}));
  EXPECT_TRUE(term.tone_on);
}

TEST_F(KeyboardTest, StartUpSilencesSpeakerState) {
  SpeakerOn(440);
  InitScreenServices();
  EXPECT_FALSE(SpeakerSounding());
  EXPECT_EQ(SpeakerDivisor(), 0);
}

// A clock that notes how many presents the terminal had seen at each sleep.
class WatchingClock : public ManualClock {
 public:
  void SleepMs(unsigned ms) override {
    presents_at_sleep = g_term->presents;
    ManualClock::SleepMs(ms);
  }
  int presents_at_sleep = -1;
};

TEST_F(KeyboardTest, PauseSleepsOnClockAfterPresenting) {
  WatchingClock watch;
  SetActiveClock(&watch);
  PutText("beep", 1, 1, 0x07);
  PauseMs(100);
  EXPECT_EQ(watch.SleptMs(), 100u);
  EXPECT_EQ(watch.presents_at_sleep, 1);
  EXPECT_EQ(term.shown[0].ch, 'b');
  SetActiveClock(&clock);
}

TEST_F(KeyboardTest, PauseOfZeroReturnsAtOnce) {
  PauseMs(0);
  EXPECT_EQ(clock.SleptMs(), 0u);
  EXPECT_EQ(term.presents, 0);
}

// A clock whose first sleep brings input, as if typed during the pause.
class TypingClock : public ManualClock {
 public:
  void SleepMs(unsigned ms) override {
    ++sleeps;
    if (!typed.empty()) {
      for (const InputEvent& e : typed)
        g_term->PushEvent(e);
      typed.clear();
    }
    ManualClock::SleepMs(ms);
  }
  std::vector<InputEvent> typed;
  int sleeps = 0;
};

class PauseTest : public KeyboardTest {
 protected:
  void SetUp() override {
    KeyboardTest::SetUp();
    SetActiveClock(&typing);
  }
  void TearDown() override {
    SetActiveClock(&clock);
    KeyboardTest::TearDown();
  }
  TypingClock typing;
};

TEST_F(PauseTest, KeysTypedDuringAPauseJoinTheBufferAtOnce) {
  typing.typed = {{InputKind::Key, AsciiKey('a'), 0}, {InputKind::Key, kKeyUp, 0}};
  PauseMs(100);
  EXPECT_EQ(typing.SleptMs(), 100u);
  EXPECT_GT(typing.sleeps, 1);  // short sleeps, the terminal read between them
  EXPECT_TRUE(term.input.empty());
  int waits = 0;
  term.on_wait = [&](HeadlessTerminal&) { ++waits; };
  EXPECT_EQ(WaitKey(), AsciiKey('a'));
  EXPECT_EQ(WaitKey(), kKeyUp);
  EXPECT_EQ(waits, 0);  // both were in the keyboard buffer
}

// The error tone of a scan that found nothing: the pick is armed, the mask
// field asked again is not. A press is judged when it happens.
TEST_F(PauseTest, ABreakIsJudgedWhenPressedNotWhenRead) {
  struct Case {
    const char* what;
    bool during_tone;  // pressed during the tone, else inside the field
    bool pending;
  } cases[] = {{"armed during the tone", true, true}, {"inside the field", false, false}};
  for (const Case& c : cases) {
    InitScreenServices();
    Keyboard().BreakArmed = true;
    if (c.during_tone)
      typing.typed = {{InputKind::Break, kKeyBreak, 0}};
    SpeakerOn(600);
    PauseMs(100);
    SpeakerOff();
    Keyboard().BreakArmed = false;  // the field
    if (!c.during_tone)
      term.PushBreak();
    EXPECT_EQ(WaitKey(), kKeyBreak) << c.what;
    EXPECT_EQ(Keyboard().BreakPending.load(), c.pending) << c.what;
  }
}

TEST_F(PauseTest, AnEndOfInputUnwindsAPause) {
  typing.typed = {{InputKind::Terminate, 0, SIGTERM}};
  std::optional<InputEnded> end = InputEndOf([] { PauseMs(1000); });
  ASSERT_TRUE(end);
  EXPECT_EQ(end->signal, SIGTERM);
  EXPECT_LT(typing.SleptMs(), 1000u);
}

TEST_F(KeyboardTest, ABreakJudgedByTheBackendIsNotJudgedAgain) {
  Keyboard().BreakArmed = false;
  Keyboard().BreakPending = true;  // an armed press the backend already judged
  term.PushEvent(InputEvent::JudgedBreak());
  EXPECT_EQ(WaitKey(), kKeyBreak);
  EXPECT_TRUE(Keyboard().BreakPending);
}

TEST_F(KeyboardTest, StartUpHooksTheBreakKeyAndTheEndGivesItBack) {
  EXPECT_EQ(GetBreakHandler(), OnBreakKey);
  Keyboard().BreakArmed = true;
  BreakPressed();  // as a signal handler would, at the press
  EXPECT_TRUE(Keyboard().BreakPending);
  Keyboard().BreakArmed = false;
  BreakPressed();
  EXPECT_FALSE(Keyboard().BreakPending);
  RunExitChain();
  EXPECT_EQ(GetBreakHandler(), nullptr);
  term.PushKey(AsciiKey('k'));
  IdleCall();  // no longer the keyboard's
  EXPECT_EQ(term.input.size(), 1u);
}

// The idle call of long work takes what the terminal has without waiting.
TEST_F(KeyboardTest, IdleCallTakesKeysAndJudgesABreakAtOnce) {
  term.PushKey(AsciiKey('q'));
  term.PushBreak();
  Keyboard().BreakArmed = true;
  IdleCall();
  EXPECT_TRUE(term.input.empty());
  EXPECT_TRUE(Keyboard().BreakPending);
  Keyboard().BreakArmed = false;  // a field opened after the long work
  EXPECT_EQ(WaitKey(), AsciiKey('q'));
  EXPECT_EQ(WaitKey(), kKeyBreak);
  EXPECT_TRUE(Keyboard().BreakPending);
  IdleCall();  // nothing waiting: returns at once
}

}  // namespace

}  // namespace pickfile
