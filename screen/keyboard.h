// Keys, the break key and timing. The speaker (speaker.h) is reached through
// this header as well.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/pick_context.h>
#include <pickfile/platform/shared_types.h>
#include <pickfile/platform/terminal.h>
#include <pickfile/screen/speaker.h>

namespace pickfile {

// A byte boolean the break key's handler may set at any moment, from a signal
// handler too: lock-free, and assigned and read as a bool.
using BreakFlag = std::atomic<bool>;
static_assert(BreakFlag::is_always_lock_free && sizeof(BreakFlag) == 1);

using BreakAction = void (*)();
using WaitWork = int (*)();

// The keyboard of the context in force: the break state, the keyboard
// buffer and the hooks the keyboard's start-up took.
struct KeyboardState : ContextPart {
  static constexpr ContextSlot kSlot = ContextSlot::Keyboard;
  KeyboardState() = default;
  // A keyboard that goes before its exit procedure ran gives the break
  // handler back all the same: the handler must never judge a press against
  // a keyboard that is gone.
  ~KeyboardState() override;
  KeyboardState(const KeyboardState&) = delete;
  KeyboardState& operator=(const KeyboardState&) = delete;

  // While true, a break key press marks a break as pending.
  BreakFlag BreakArmed{true};
  BreakFlag BreakPending{false};
  std::uint8_t PendingScan = 0;

  // The keyboard services' own. Input the terminal delivered that nobody
  // took yet, in the order it came: keys (the break key as 0000h), mouse
  // reports and pastes. The keyboard buffer is its keys, so "is a key
  // waiting" can look without losing one; WaitKey takes the first key
  // wherever it stands, and what stood before it stays for WaitEvent in its
  // order.
  std::deque<InputEvent> input;
  // What the start-up found hooked before it, put back at the exit.
  ExitProc prior_exit = nullptr;
  BreakHandler prior_break = nullptr;
  KeyboardState* prior_judged = nullptr;
  BreakAction break_action = nullptr;
  WaitWork wait_work = nullptr;
  int wait_ms = 0;  // what the wait work last asked for
};
KeyboardState& Keyboard();

KeyCode WaitKey();
// The picker's own wait: the next key, mouse report or paste, in the order
// they came. A key comes as WaitKey gives it (the break key as 0000h, with
// its break noted); WaitKey and ReadChar never see mouse reports or pastes.
InputEvent WaitEvent();
std::uint8_t ReadChar();
void PauseMs(std::uint16_t ms);

// Internal steps, exposed for tests. HonourBreak echoes the ^C of a pending
// break and throws InputEnded, which the program turns into its end.
void HonourBreak();
void OnBreakKey();
void OnProgramExit();
// Keyboard start-up, run by InitScreenServices: hooks the exit chain, the
// break key (the seam's break handler) and the idle call, which takes what
// the terminal has without waiting.
void InitKeyboard();

// What a program built on the picker does at a break key press beyond what
// the BIOS does: nothing by default, so the press waits for the next
// ReadChar. A command whose users expect the break key to end it at once
// installs an action (it runs on the main thread, when the press is taken
// from the terminal, and may throw InputEnded); nullptr removes it.
void SetBreakAction(BreakAction action);

// Work WaitEvent does while no input is waiting, a few milliseconds a call:
// it answers how long to wait for input before the next call (0: none), or
// a negative number once nothing is left. Input always goes first. nullptr
// removes it; so does its negative answer.
void SetWaitWork(WaitWork work);

}  // namespace pickfile
