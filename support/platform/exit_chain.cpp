#include <pickfile/platform/exit_chain.h>

#include <cstdio>
#include <cstdlib>

#include <pickfile/platform/exit_chain_state.h>

#if defined(__SANITIZE_ADDRESS__)
#define PICKFILE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define PICKFILE_LEAK_CHECK 1
#endif
#endif
#ifdef PICKFILE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace pickfile {

ExitChainState& TheExitChain() {
  static ExitChainState state;
  return state;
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
void SetExitCodeHook(ExitCodeHook hook) {
  TheExitChain().code_hook = hook;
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

void EndProgram(int code) {
  RunExitChain();
  if (ExitCodeHook hook = TheExitChain().code_hook)
    code = hook(code);
  std::fflush(nullptr);
#ifdef PICKFILE_LEAK_CHECK
  // _Exit skips LeakSanitizer's check at exit, so it is made here, once the
  // terminal is the user's again; a leak ends the process with its own code.
  __lsan_do_leak_check();
#endif
  std::_Exit(code);
}

}  // namespace pickfile
