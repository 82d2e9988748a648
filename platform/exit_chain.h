// The runtime's exit-procedure chain. A unit saves the procedure it finds,
// installs its own, and puts the saved one back when it is called; the chain
// runs once, however the program ends, and the terminal is always given back
// last. Only the programs end the process (EndProgram, driver/end_program.h).
#pragma once

namespace pickfile {

using ExitProc = void (*)();

ExitProc GetExitProc();
void SetExitProc(ExitProc proc);

// The terminal layer's restore step, run after the whole chain.
void SetTerminalRestore(void (*restore)());

// Runs the chain (once), then the terminal restore, without ending the
// process. Safe to call more than once.
void RunExitChain();

}  // namespace pickfile
