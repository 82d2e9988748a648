#include <pickfile/driver/end_program.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include <pickfile/platform/exit_chain.h>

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

namespace {
ExitCodeHook g_code_hook = nullptr;

// Once the terminal is the user's again, before the process ends.
void LastWork() {
  std::fflush(nullptr);
#ifdef PICKFILE_LEAK_CHECK
  // _Exit and a signal skip LeakSanitizer's check at exit, so it is made
  // here; a leak ends the process with its own code.
  __lsan_do_leak_check();
#endif
}

}  // namespace

void SetExitCodeHook(ExitCodeHook hook) {
  g_code_hook = hook;
}

void EndProgram(int code) {
  RunExitChain();
  if (ExitCodeHook hook = g_code_hook)
    code = hook(code);
  LastWork();
  std::_Exit(code);
}

void EndBySignal(int sig) {
  RunExitChain();
  LastWork();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(sig, &default_action, nullptr);
  sigset_t just_sig;
  sigemptyset(&just_sig);
  sigaddset(&just_sig, sig);
  pthread_sigmask(SIG_UNBLOCK, &just_sig, nullptr);
  raise(sig);
  std::_Exit(128 + sig);  // a signal whose default action does not end
}

}  // namespace pickfile
