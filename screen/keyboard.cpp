#include <pickfile/screen/keyboard.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <utility>

#include <pickfile/platform/clock.h>
#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/idle.h>
#include <pickfile/platform/input_end.h>
#include <pickfile/platform/terminal.h>
#include <pickfile/screen/video.h>

namespace pickfile {

namespace {

// A pause goes by in sleeps of at most this long, the terminal looked at
// between them.
constexpr unsigned kPauseSliceMs = 10;

// The keyboard a break press is judged against: the one whose start-up
// hooked the break handler last. The handler may run in a signal handler,
// which can neither find the context in force nor make a part, so this one
// pointer is process-wide; the main thread sets it while it hooks and
// unhooks the handler, and the keyboard it names outlives the hook.
std::atomic<KeyboardState*> g_judged{nullptr};
static_assert(std::atomic<KeyboardState*>::is_always_lock_free);

// A break press, judged against the break switch as it stands at the press.
void Judge(KeyboardState& k) {
  k.BreakPending = k.BreakArmed.load();
}

// The break handler and the keyboard it judges against go back to what the
// keyboard's start-up found.
void Unhook(KeyboardState& k) {
  KeyboardState* self = &k;
  if (g_judged.compare_exchange_strong(self, k.prior_judged))
    SetBreakHandler(k.prior_break);
  k.prior_judged = nullptr;
  k.prior_break = nullptr;
}

// Takes at most one event from the terminal, waiting up to timeout_ms
// (negative: until one comes); false when none came. Breaks and the
// program's end are acted on here, where the PC's interrupts would have
// acted on them: an end unwinds to the program as InputEnded.
bool Poll(KeyboardState& k, int timeout_ms) {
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
      k.input.push_back(std::move(e));
      return true;
    case InputKind::Break:
      // A press the backend judged when it happened is not judged again.
      if (!e.judged)
        Judge(k);
      k.input.emplace_back(InputKind::Key, kKeyBreak);
      if (k.break_action)
        k.break_action();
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
  KeyboardState& k = Keyboard();
  while (Poll(k, 0)) {
  }
}

std::deque<InputEvent>::iterator FirstKey(KeyboardState& k) {
  return std::find_if(k.input.begin(), k.input.end(),
                      [](const InputEvent& e) { return e.kind == InputKind::Key; });
}

bool KeyWaiting(KeyboardState& k) {
  // A mouse report or a paste is no key: look past it for one.
  while (FirstKey(k) == k.input.end()) {
    const std::size_t waiting = k.input.size();
    Poll(k, 0);
    if (k.input.size() == waiting)
      return false;
  }
  return true;
}

KeyCode TakeKey(KeyboardState& k) {
  auto key = FirstKey(k);
  for (; key == k.input.end(); key = FirstKey(k))
    Poll(k, -1);
  const KeyCode code = key->key;
  k.input.erase(key);
  return code;
}

// The user sees what was drawn before the program sits waiting.
KeyCode AwaitKey(KeyboardState& k) {
  PresentScreen();
  return TakeKey(k);
}

}  // namespace

KeyboardState::~KeyboardState() {
  Unhook(*this);
}

KeyboardState& Keyboard() {
  return CurrentContext().Part<KeyboardState>();
}

void InitKeyboard() {
  KeyboardState& k = Keyboard();
  k.BreakArmed = true;
  k.PendingScan = 0;
  k.BreakPending = false;
  k.input.clear();
  SetWaitWork(nullptr);
  // A second start-up must not chain the hooks to themselves.
  if (GetExitProc() != OnProgramExit) {
    k.prior_exit = GetExitProc();
    SetExitProc(OnProgramExit);
  }
  if (GetBreakHandler() != OnBreakKey || g_judged.load() != &k) {
    k.prior_break = GetBreakHandler();
    k.prior_judged = g_judged.load();
    g_judged.store(&k);
    SetBreakHandler(OnBreakKey);
  }
  SetIdleHandler(TakeWaitingInput);
}

void SetBreakAction(BreakAction action) {
  Keyboard().break_action = action;
}

void SetWaitWork(WaitWork work) {
  KeyboardState& k = Keyboard();
  k.wait_work = work;
  k.wait_ms = 0;
}

KeyCode WaitKey() {
  return AwaitKey(Keyboard());
}

InputEvent WaitEvent() {
  KeyboardState& k = Keyboard();
  PresentScreen();
  for (;;) {
    if (!k.input.empty()) {
      InputEvent e = std::move(k.input.front());
      k.input.pop_front();
      return e;
    }
    if (!k.wait_work) {
      Poll(k, -1);
      continue;
    }
    if (Poll(k, k.wait_ms))
      continue;
    k.wait_ms = k.wait_work();
    if (k.wait_ms < 0)
      k.wait_work = nullptr;
  }
}

std::uint8_t ReadChar() {
  KeyboardState& k = Keyboard();
  std::uint8_t c = k.PendingScan;
  k.PendingScan = 0;
  if (c == 0) {
    KeyCode key = AwaitKey(k);
    if (CharOf(key) != 0) {
      c = CharOf(key);
    } else {
      k.PendingScan = ScanOf(key);
      // The break key's 0000h reads as Ctrl+C.
      c = k.PendingScan != 0 ? 0 : 3;
    }
  }
  HonourBreak();
  return c;
}

void HonourBreak() {
  KeyboardState& k = Keyboard();
  if (!k.BreakPending)
    return;
  while (KeyWaiting(k))
    TakeKey(k);
  for (std::uint8_t ch : {'^', 'C', '\r', '\n'})
    EchoChar(ch);
  PresentScreen();
  throw InputEnded{EndCause::Break};
}

// Runs at the moment of the press, from a signal handler too: a lock-free
// pointer load, two lock-free byte accesses and nothing else.
void OnBreakKey() {
  if (KeyboardState* k = g_judged.load())
    Judge(*k);
}

void OnProgramExit() {
  KeyboardState& k = Keyboard();
  k.BreakPending = false;
  PresentScreen();
  Unhook(k);
  // Work left in the chain must not end the program a second time.
  SetIdleHandler(nullptr);
  SetExitProc(k.prior_exit);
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
