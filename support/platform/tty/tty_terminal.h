// The real terminal backend: terminfo through ncursesw, raw mode on the
// terminal, the alternate screen, signals through a self-pipe.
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
  bool mouse = true;
};

// The terminal, or why there is none (one line, fit to show).
struct TtyStart {
  Terminal* terminal = nullptr;
  std::string error;
};

// Starts the terminal. When there is no terminal, it is smaller than 80 x 25,
// or TERM is unknown or dumb, the answer holds the reason and no terminal,
// and the terminal is left untouched. Once started, a second call answers the
// same terminal, taken again if it was given back (Restore) meanwhile.
TtyStart OpenTtyTerminal(const TtyOptions& options = {});

// The same on standard input and output, printing the reason on standard
// error and answering nullptr when there is no terminal (the caller exits
// with code 1).
Terminal* StartTtyTerminal();

}  // namespace pickfile
