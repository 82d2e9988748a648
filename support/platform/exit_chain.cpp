#include "exit_chain.h"

#include <cstdio>
#include <cstdlib>

namespace {
ExitProc g_exit_proc = nullptr;
void (*g_restore)() = nullptr;
bool g_ran = false;
}  // namespace

ExitProc GetExitProc() { return g_exit_proc; }
void SetExitProc(ExitProc proc) { g_exit_proc = proc; }
void SetTerminalRestore(void (*restore)()) { g_restore = restore; }

void RunExitChain() {
  if (g_ran) return;
  g_ran = true;
  // Each procedure may install the one it saved; keep calling until none is left.
  while (ExitProc p = g_exit_proc) {
    g_exit_proc = nullptr;
    p();
  }
  if (auto r = g_restore) {
    g_restore = nullptr;
    r();
  }
}

void EndProgram(int code) {
  RunExitChain();
  std::fflush(nullptr);
  std::_Exit(code);
}

void ResetExitChainForTests() {
  g_exit_proc = nullptr;
  g_restore = nullptr;
  g_ran = false;
}
