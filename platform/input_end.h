// How input can end a run before the run's own end: the break, a signal that
// asks the program to end, the terminal gone. The keyboard services throw it
// where the PC would have ended the program; it unwinds to the top, where the
// program (the demo, the command) chooses how to end, or Pick returns it to
// its host. Nothing below the programs ends the process.
#pragma once

#include <cstdint>

namespace pickfile {

enum class EndCause : std::uint8_t {
  Break,         // the break key (Ctrl+\, SIGINT)
  Signal,        // SIGTERM or SIGHUP
  TerminalLost,  // end of input, a read error, no terminal at all
};

// Thrown by value. Deliberately no std::exception: a handler for the
// library's own failures must not take it for one.
struct InputEnded {
  EndCause cause = EndCause::Break;
  int signal = 0;  // for EndCause::Signal
};

}  // namespace pickfile
