// The idle call. Long work (the load of a large directory) makes it now and
// then, so that what would have been acted on at once (a break press, a
// signal that ends the program, a terminal that went away) is acted on while
// the work runs, not when it is over.
#pragma once

namespace pickfile {

using IdleHandler = void (*)();

// Installed by the keyboard services; nullptr removes it.
void SetIdleHandler(IdleHandler handler);

// Calls the handler, if one is installed. It may throw (InputEnded), so the
// work around it must unwind cleanly. Meant for the main thread only, every
// few milliseconds of work at most.
void IdleCall();

}  // namespace pickfile
