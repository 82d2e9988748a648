#include <pickfile/screen/keyboard.h>

#include <algorithm>
#include <deque>
#include <utility>

#include <pickfile/platform/clock.h>
#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/idle.h>
#include <pickfile/platform/input_end.h>
#include <pickfile/platform/terminal.h>
#include <pickfile/screen/video.h>

namespace pickfile {

BreakFlag BreakArmed{true};
BreakFlag BreakPending{false};
std::uint8_t PendingScan = 0;

namespace {

// A pause goes by in sleeps of at most this long, the terminal looked at
// between them.
constexpr unsigned kPauseSliceMs = 10;

// Input the terminal delivered that nobody took yet, in the order it came:
// keys (the break key as 0000h), mouse reports and pastes. The keyboard
// buffer is its keys, so "is a key waiting" can look without losing one;
// WaitKey takes the first key wherever it stands, and what stood before it
// stays for WaitEvent in its order.
std::deque<InputEvent> g_input;
ExitProc g_prior_exit = nullptr;
BreakHandler g_prior_break = nullptr;
BreakAction g_break_action = nullptr;
WaitWork g_wait_work = nullptr;
int g_wait_ms = 0;  // what the wait work last asked for

// Takes at most one event from the terminal, waiting up to timeout_ms
// (negative: until one comes); false when none came. Breaks and the
// program's end are acted on here, where the PC's interrupts would have
// acted on them: an end unwinds to the program as InputEnded.
bool Poll(int timeout_ms) {
  Terminal* term = ActiveTerminal();
  if (!term) {
    // With no terminal no key will ever come; waiting would never end.
    if (timeout_ms < 0)
      throw InputEnded{EndCause::TerminalLost};
    return false;
  }
  InputEvent e = term->Read(timeout_ms);
  switch (e.kind) {
    case InputKind::None:
      return false;
    case InputKind::Key:
    case InputKind::Mouse:
    case InputKind::Paste:
      g_input.push_back(std::move(e));
      return true;
    case InputKind::Break:
      // A press the backend judged when it happened is not judged again.
      if (!e.judged)
        OnBreakKey();
      g_input.emplace_back(InputKind::Key, kKeyBreak);
      if (g_break_action)
        g_break_action();
      return true;
    case InputKind::Terminate:
      throw InputEnded{EndCause::Signal, e.signal};
    case InputKind::Lost:
      throw InputEnded{EndCause::TerminalLost};
  }
  return false;
}

// Everything the terminal has, taken without waiting: the idle call, and the
// gaps of a pause.
void TakeWaitingInput() {
  while (Poll(0)) {
  }
}

std::deque<InputEvent>::iterator FirstKey() {
  return std::find_if(g_input.begin(), g_input.end(),
                      [](const InputEvent& e) { return e.kind == InputKind::Key; });
}

bool KeyWaiting() {
  // A mouse report or a paste is no key: look past it for one.
  while (FirstKey() == g_input.end()) {
    const std::size_t waiting = g_input.size();
    Poll(0);
    if (g_input.size() == waiting)
      return false;
  }
  return true;
}

KeyCode TakeKey() {
  auto key = FirstKey();
  for (; key == g_input.end(); key = FirstKey())
    Poll(-1);
  const KeyCode k = key->key;
  g_input.erase(key);
  return k;
}

// The user sees what was drawn before the program sits waiting.
KeyCode AwaitKey() {
  PresentScreen();
  return TakeKey();
}

}  // namespace

void InitKeyboard() {
  BreakArmed = true;
  PendingScan = 0;
  BreakPending = false;
  g_input.clear();
  SetWaitWork(nullptr);
  // A second start-up must not chain the hooks to themselves.
  if (GetExitProc() != OnProgramExit) {
    g_prior_exit = GetExitProc();
    SetExitProc(OnProgramExit);
  }
  if (GetBreakHandler() != OnBreakKey) {
    g_prior_break = GetBreakHandler();
    SetBreakHandler(OnBreakKey);
  }
  SetIdleHandler(TakeWaitingInput);
}

void SetBreakAction(BreakAction action) {
  g_break_action = action;
}

void SetWaitWork(WaitWork work) {
  g_wait_work = work;
  g_wait_ms = 0;
}

KeyCode WaitKey() {
  return AwaitKey();
}

InputEvent WaitEvent() {
  PresentScreen();
  for (;;) {
    if (!g_input.empty()) {
      InputEvent e = std::move(g_input.front());
      g_input.pop_front();
      return e;
    }
    if (!g_wait_work) {
      Poll(-1);
      continue;
    }
    if (Poll(g_wait_ms))
      continue;
    g_wait_ms = g_wait_work();
    if (g_wait_ms < 0)
      g_wait_work = nullptr;
  }
}

std::uint8_t ReadChar() {
  std::uint8_t c = PendingScan;
  PendingScan = 0;
  if (c == 0) {
    KeyCode k = AwaitKey();
    if (CharOf(k) != 0) {
      c = CharOf(k);
    } else {
      PendingScan = ScanOf(k);
      // The break key's 0000h reads as Ctrl+C.
      c = PendingScan != 0 ? 0 : 3;
    }
  }
  HonourBreak();
  return c;
}

void HonourBreak() {
  if (!BreakPending)
    return;
  while (KeyWaiting())
    TakeKey();
  for (std::uint8_t ch : {'^', 'C', '\r', '\n'})
    EchoChar(ch);
  PresentScreen();
  throw InputEnded{EndCause::Break};
}

// Runs at the moment of the press, from a signal handler too: two lock-free
// byte accesses and nothing else.
void OnBreakKey() {
  BreakPending = BreakArmed.load();
}

void OnProgramExit() {
  BreakPending = false;
  PresentScreen();
  SetBreakHandler(g_prior_break);
  // Work left in the chain must not end the program a second time.
  SetIdleHandler(nullptr);
  SetExitProc(g_prior_exit);
}

// The terminal is read between short sleeps, so keys typed during the pause
// join the keyboard buffer and a break is judged when it is pressed, as the
// PC's keyboard interrupt went on during its busy wait.
void PauseMs(std::uint16_t ms) {
  if (ms == 0)
    return;
  PresentScreen();
  Clock& clock = ActiveClock();
  const std::uint64_t end = clock.NowMs() + ms;
  for (std::uint64_t now = clock.NowMs(); now < end; now = clock.NowMs()) {
    clock.SleepMs(static_cast<unsigned>(std::min<std::uint64_t>(end - now, kPauseSliceMs)));
    TakeWaitingInput();
  }
}

}  // namespace pickfile
