// The runtime's exit-procedure chain and program end. A unit saves the
// procedure it finds, installs its own, and puts the saved one back when it is
// called; the chain runs once, however the program ends, and the terminal is
// always given back last.
#pragma once

using ExitProc = void (*)();

ExitProc GetExitProc();
void SetExitProc(ExitProc proc);

// The terminal layer's restore step, run after the whole chain.
void SetTerminalRestore(void (*restore)());

// Runs the chain (once), then the terminal restore, then ends the process.
[[noreturn]] void EndProgram(int code);

// Runs the chain and the restore without ending (for an emergency path that
// re-raises a signal afterwards). Safe to call more than once.
void RunExitChain();

// Tests reset the chain between cases.
void ResetExitChainForTests();
