#include <pickfile/driver/end_program.h>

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
}  // namespace

void SetExitCodeHook(ExitCodeHook hook) {
  g_code_hook = hook;
}

void EndProgram(int code) {
  RunExitChain();
  if (ExitCodeHook hook = g_code_hook)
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
