// Keys, the break key and timing. The speaker (speaker.h) is reached through
// this header as well.
#pragma once

#include <atomic>
#include <cstdint>

#include <pickfile/platform/shared_types.h>
#include <pickfile/platform/terminal.h>
#include <pickfile/screen/speaker.h>

namespace pickfile {

// A byte boolean the break key's handler may set at any moment, from a signal
// handler too: lock-free, and assigned and read as a bool.
using BreakFlag = std::atomic<bool>;
static_assert(BreakFlag::is_always_lock_free && sizeof(BreakFlag) == 1);

// While true, a break key press marks a break as pending.
extern BreakFlag BreakArmed;
extern BreakFlag BreakPending;
extern std::uint8_t PendingScan;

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
using BreakAction = void (*)();
void SetBreakAction(BreakAction action);

// Work WaitEvent does while no input is waiting, a few milliseconds a call:
// it answers how long to wait for input before the next call (0: none), or
// a negative number once nothing is left. Input always goes first. nullptr
// removes it; so does its negative answer.
using WaitWork = int (*)();
void SetWaitWork(WaitWork work);

}  // namespace pickfile
