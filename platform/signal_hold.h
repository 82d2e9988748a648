// The signals that would end the program, held while it finishes what must
// not be cut short (its answer, once the pick is over): they wait, and the
// program learns afterwards which came, to end as that signal asks. Keys
// that make them in the user's line discipline (Ctrl+C, Ctrl+\) wait too.
// One hold at a time, from the main thread.
#pragma once

namespace pickfile {

// Blocks SIGHUP, SIGINT, SIGQUIT and SIGTERM. A second call while held does
// nothing.
void HoldEndSignals();

// Whether a held signal has come meanwhile (it stays held): a wait that
// may have no end (a pipe nobody reads) gives up on it, where the work that
// must not be cut short has not begun.
bool EndSignalWaiting();

// Ends the hold: takes every held signal that came meanwhile and answers one
// of them (the lowest-numbered), 0 when none came or nothing was held. The
// signal mask is then as it was before the hold.
int ReleaseEndSignals();

}  // namespace pickfile
