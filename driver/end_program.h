// The program's end: the exit chain, the terminal given back, the process
// ended. Only a program (the demo, a test's child) calls it; the layers below
// unwind to it instead (InputEnded).
#pragma once

namespace pickfile {

// The program's last word on how it ends: called with the exit code after the
// chain and the restore (the terminal is the user's again), it answers the
// code the process ends with.
using ExitCodeHook = int (*)(int code);
void SetExitCodeHook(ExitCodeHook hook);

// Runs the chain (once), then the terminal restore, then ends the process.
[[noreturn]] void EndProgram(int code);

// The same, the process then ended by signal sig's default action, as it
// would have been without the picker's handlers.
[[noreturn]] void EndBySignal(int sig);

}  // namespace pickfile
