// The real terminal backend: terminfo through ncursesw, raw mode on the
// controlling terminal, the alternate screen, signals through a self-pipe.
#pragma once

#include <pickfile/platform/terminal.h>

namespace pickfile {

// Starts the terminal. When there is no terminal, it is smaller than 80 x 25,
// or TERM is unknown or dumb, prints the reason on standard error and returns
// nullptr with the terminal untouched (the caller exits with code 1).
Terminal* StartTtyTerminal();

}  // namespace pickfile
