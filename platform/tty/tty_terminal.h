// The real terminal backend: terminfo through ncursesw, raw mode on the
// terminal, the alternate screen and the input modes (mouse, paste,
// extended keys), signals through a self-pipe. Output never blocks for
// ever: a terminal that stops reading cannot keep a signal from ending the
// program.
#pragma once

#include <string>

#include <pickfile/platform/terminal.h>

namespace pickfile {

struct TtyOptions {
  // The terminal to draw on and read keys from. Empty: standard input and
  // output, which must both be the terminal. A device path (/dev/tty) is
  // opened for both, so standard input and output stay free for a caller's
  // pipes.
  std::string device;
  // Whether mouse reports may be asked for (where the terminal has them).
  // PICKFILE_NO_MOUSE set to anything but "" or "0" turns them off too.
  bool mouse = true;
  // Whether the break key (Ctrl+\) is raised as SIGINT by the line
  // discipline itself, so a press is judged the moment it happens even while
  // the program is busy. The kernel sends that signal to the terminal's whole
  // foreground process group: a program that may share it (run in a
  // pipeline, or in $(...) of an interactive shell, which would abandon the
  // command line) leaves this off, and a press is then judged when it is
  // read (at a key wait, a pause, the idle call of long work).
  bool break_signal = false;
};

// The terminal, or why there is none (one line, fit to show).
struct TtyStart {
  Terminal* terminal = nullptr;
  std::string error;
};

// Starts the terminal. When there is no terminal, it is smaller than 80 x 25,
// or TERM is unknown or dumb, the answer holds the reason and no terminal,
// and the terminal is left untouched. One terminal at a time: while one is
// open (until CloseTtyTerminal), another call is refused. From the moment the
// terminal is found until raw mode is in (and again on the way back from a
// stop), its quit key (SIGQUIT) is the break key. Made smaller than 80 x 25
// later, the terminal shows the size it needs in place of the picture until
// it has grown back.
TtyStart OpenTtyTerminal(const TtyOptions& options = {});

// Gives the terminal back (Restore), puts back the signal handlers and the
// terminate handler it replaced, closes what it opened and lets it go; the
// next OpenTtyTerminal starts afresh, its picture drawn whole.
void CloseTtyTerminal(Terminal* terminal);

// The same on standard input and output, for a program that has the
// terminal to itself (the break key raised as a signal), printing the reason
// on standard error and answering nullptr when there is no terminal (the
// caller exits with code 1).
Terminal* StartTtyTerminal();

}  // namespace pickfile
