// The runtime's exit-procedure chain and program end. A unit saves the
// procedure it finds, installs its own, and puts the saved one back when it is
// called; the chain runs once, however the program ends, and the terminal is
// always given back last.
#pragma once

namespace pickfile {

using ExitProc = void (*)();

ExitProc GetExitProc();
void SetExitProc(ExitProc proc);

// The terminal layer's restore step, run after the whole chain.
void SetTerminalRestore(void (*restore)());

// The program's last word on how it ends: called with the exit code after the
// chain and the restore (the terminal is the user's again), it answers the
// code the process ends with. A command built on the picker turns the break
// (255) into the code its callers expect.
using ExitCodeHook = int (*)(int code);
void SetExitCodeHook(ExitCodeHook hook);

// Runs the chain (once), then the terminal restore, then ends the process.
[[noreturn]] void EndProgram(int code);

// Runs the chain and the restore without ending (for an emergency path that
// re-raises a signal afterwards). Safe to call more than once.
void RunExitChain();

}  // namespace pickfile
