#include <pickfile/platform/exit_chain.h>

#include <pickfile/platform/exit_chain_state.h>
#include <pickfile/platform/pick_context.h>

namespace pickfile {

ExitChainState& TheExitChain() {
  return CurrentContext().exit_chain;
}

ExitProc GetExitProc() {
  return TheExitChain().proc;
}
void SetExitProc(ExitProc proc) {
  TheExitChain().proc = proc;
}
void SetTerminalRestore(void (*restore)()) {
  TheExitChain().restore = restore;
}

void RunExitChain() {
  ExitChainState& s = TheExitChain();
  if (s.ran)
    return;
  s.ran = true;
  // Each procedure may install the one it saved; keep calling until none is left.
  while (ExitProc p = s.proc) {
    s.proc = nullptr;
    p();
  }
  if (auto r = s.restore) {
    s.restore = nullptr;
    r();
  }
}

}  // namespace pickfile
