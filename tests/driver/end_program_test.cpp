#include <pickfile/driver/end_program.h>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/pick_context.h>

#if defined(__SANITIZE_ADDRESS__)
#define LEAKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define LEAKS_CHECKED 1
#endif
#endif

namespace pickfile {

namespace {

void* volatile g_block = nullptr;

// Blocks no pointer leads to any more once this returns.
[[gnu::noinline]] void Abandon() {
  for (int i = 0; i < 8; ++i)
    g_block = std::malloc(100);
  g_block = nullptr;
}

bool EndedClean(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void NoteRestore() {
  std::fputs("restored\n", stderr);
}

}  // namespace

// The program ends with _Exit, which skips the sanitizer's own check at exit:
// without one before it, a sanitizer build would never see a leak of the
// demo, whatever its options say.
TEST(EndProgramLeakCheck, ABlockLeftBehindFailsTheRunAfterTheTerminalIsBack) {
#ifndef LEAKS_CHECKED
  GTEST_SKIP() << "a build without LeakSanitizer";
#endif
  PickContext context;  // an exit chain of its own, gone after the case
  ContextScope in_context(context);
  SetTerminalRestore(NoteRestore);
  EXPECT_EXIT(
      {
        Abandon();
        EndProgram(0);
      },
      [](int status) { return !EndedClean(status); },
      "restored\n(.|\n)*LeakSanitizer: detected memory leaks");
  EXPECT_EXIT(EndProgram(0), EndedClean, "restored");
}

}  // namespace pickfile
