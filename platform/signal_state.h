// What a signal handler, or the terminate handler, must reach: the one piece
// of the program's state that stays process-wide. A handler runs at any
// moment, on whichever thread the kernel picks, also while a context is
// being entered, left or destroyed, so it cannot look for the context in
// force; and it may touch only what is always there and safe to read from a
// handler: plain descriptors and buffers written before the handler can see
// them, sig_atomic_t flags, atomics that are always lock-free. Everything
// else the services keep lives in the context (pick_context.h).
//
// Also process-wide, and set only by tests, before a pick begins: the DOS
// view's listing hook (FsSetListingHook) and directory status filter
// (FsSetDirStatusFilter), its drive space override (FsSetDriveSpaceOverride),
// the number of threads a search stats with (FsSetSearchThreads), and the
// counters they read (FsStatusCalls, FsWorkerThreadsStarted). The worker
// pool, whose threads every context's searches share, is the process's too.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <exception>

#include <pickfile/platform/terminal.h>

namespace pickfile {

// The longest undo of the terminal's modes a handler can write.
inline constexpr std::size_t kLeaveMax = 1024;

struct SignalState {
  // --- The break key (terminal.h) ---------------------------------------

  // The keyboard services' action at a press of the break key: the SIGINT
  // and SIGQUIT handlers run it at the press, as the PC's keyboard interrupt
  // did, whatever the main code is doing then.
  std::atomic<BreakHandler> break_handler{nullptr};

  // --- The tty terminal's handlers (tty_terminal.cpp) --------------------
  // One terminal at a time owns the handlers, and each of these is set
  // before they are installed.

  // The self-pipe's write end: every piped handler (SIGINT, SIGTERM, SIGHUP,
  // SIGWINCH, SIGCONT, SIGQUIT, a fatal one that does not come again) writes
  // its number there, and the read in the main code wakes.
  int wake_fd = -1;
  // The terminal's input and output, and the line discipline found on it:
  // a fatal signal's handler and the terminate handler give the terminal
  // back on them (EmergencyGiveBack) when the main code will not run again.
  int in_fd = -1;
  int out_fd = -1;
  termios saved{};
  // The output's status flags to put back when it is the caller's own open
  // file description, made non-blocking while the terminal is ours; -1 when
  // the output is a description of our own. Put back by the same give-back.
  int shared_out_flags = -1;
  // The undo of every mode that is on, after a CAN, in two buffers: the main
  // code fills the one not in use and then switches leave_at, so the
  // give-back in a handler always finds a whole one.
  char leave[2][kLeaveMax] = {};
  std::size_t leave_len[2] = {0, 0};  // without the CAN
  volatile sig_atomic_t leave_at = 0;
  // Raw mode and the modes are on: the give-back in a handler acts only
  // then, and SIGQUIT is the break key only before it.
  volatile sig_atomic_t taken = 0;
  // A signal that asks the program to end came (SIGTERM, SIGHUP, a fatal
  // one sent from outside): set by the handler, and seen by a read that is
  // under way (TtyKeyReader's end flag) even before the pipe is read.
  volatile sig_atomic_t end_signal = 0;
  // A SIGQUIT sent while the terminal was raw: the quit handler marks it as
  // an end, not a break, and the main code reads it so.
  volatile sig_atomic_t quit_ends = 0;
  // The terminal stopped taking output, or a write stopped inside what it
  // sent: the give-back in a handler waits less, and starts with a CAN.
  volatile sig_atomic_t output_stuck = 0;
  volatile sig_atomic_t output_cut = 0;
  // The dispositions found before ours: the fatal handlers put back the one
  // of their signal and pass the signal on to it.
  struct sigaction previous[NSIG] = {};
  // Whether SIGQUIT's handler is ours: the terminate handler's way out
  // (through the exit chain to the terminal's restore) puts the one found
  // back only then.
  bool quit_ours = false;
  // The end signals blocked for good on the way out, and the mask before:
  // the way out runs from the terminate handler too (the exit chain's last
  // step), and a terminal opened after it unblocks them.
  sigset_t mask_before_end{};
  volatile sig_atomic_t end_blocked = 0;
  // The terminal that owns the handlers, and the terminate handler found
  // before ours: std::terminate may run on any thread, while a context is
  // being left, and restores this terminal before it goes on to that one.
  Terminal* tty = nullptr;
  std::terminate_handler previous_terminate = nullptr;

  // --- The hold on the end signals (signal_hold.h) -----------------------

  // The mask before the hold, and whether one is on. No handler reads them,
  // but the hold spans contexts: a program takes it as a pick ends (inside
  // the pick's context) and lets it go after the pick has returned.
  sigset_t hold_before{};
  bool holding = false;
};

extern constinit SignalState g_signals;

static_assert(std::atomic<BreakHandler>::is_always_lock_free);

}  // namespace pickfile
