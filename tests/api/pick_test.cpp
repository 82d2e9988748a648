// Pick on a real terminal, in a child on a pty: each call runs in a context
// of its own, so a program that also calls the services directly finds its
// own world after each pick as it left it.
#include <pickfile/pickfile.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <string>

#include <pickfile/platform/bios_data.h>
#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/heap.h>
#include <pickfile/platform/terminal.h>
#include <pickfile/screen/keyboard.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/line_editor.h>
#include <pickfile/testing/headless_terminal.h>
#include "pty_child.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

EditCommand OwnKeys(KeyCode key) {
  return DefaultEditKeys(key);
}

constexpr std::uint64_t kOwnCapacity = 1000001;
constexpr std::uint16_t kOwnCursor = 0x0304;
constexpr int kPicks = 2;

// What the child answers: 0 when every pick left the caller's world alone,
// else the first thing found changed.
enum Found : int {
  kAllKept = 0,
  kPickNotCancelled = 10,
  kTerminalChanged = 11,
  kCellsChanged = 12,
  kCursorChanged = 13,
  kKeyboardChanged = 14,
  kEditorChanged = 15,
  kHeapChanged = 16,
  kHooksChanged = 17,
  kBreakJudgedElsewhere = 18,
};

// The caller's own world: a terminal of its own, the screen and the editor
// started, a word on the screen, options of its own.
void SetUpCallersWorld(HeadlessTerminal& own) {
  SetActiveTerminal(&own);
  InitScreenServices();
  InitLineEditor();
  PutText("HOST", 1, 1, 0x1E);
  Bios().cursor_pos = kOwnCursor;
  Keyboard().BreakArmed = false;
  Editor().EditKeyHook = OwnKeys;
  Editor().EditUpperCase = true;
  HeapSetCapacity(kOwnCapacity);
}

int CheckCallersWorld(const HeadlessTerminal& own) {
  if (ActiveTerminal() != &own)
    return kTerminalChanged;
  const Cell* cells = CellBuffer();
  for (int i = 0; i < 4; ++i)
    if (cells[i] != Cell{static_cast<std::uint8_t>("HOST"[i]), 0x1E})
      return kCellsChanged;
  if (Bios().cursor_pos != kOwnCursor)
    return kCursorChanged;
  if (Keyboard().BreakArmed || Keyboard().BreakPending)
    return kKeyboardChanged;
  if (Editor().EditKeyHook != OwnKeys || !Editor().EditUpperCase)
    return kEditorChanged;
  if (HeapCapacity() != kOwnCapacity || HeapInUse() != 0)
    return kHeapChanged;
  if (GetExitProc() != OnProgramExit || GetBreakHandler() != OnBreakKey)
    return kHooksChanged;
  // A press now is the caller's again to judge.
  Keyboard().BreakArmed = true;
  BreakPressed();
  const bool judged = Keyboard().BreakPending;
  Keyboard().BreakArmed = false;
  Keyboard().BreakPending = false;
  return judged ? kAllKept : kBreakJudgedElsewhere;
}

TEST(PickOnATerminal, EachPickLeavesTheCallersOwnContextAsItWas) {
  TempTree tree;
  tree.File("ONE.TXT");
  const std::string dir = tree.Root();
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [&dir] {
    HeadlessTerminal own;
    SetUpCallersWorld(own);
    for (int pick = 0; pick < kPicks; ++pick) {
      PickOptions options;
      options.start_dir = dir;
      if (Pick(options).end != PickEnd::Cancelled)
        return static_cast<int>(kPickNotCancelled);
      if (int found = CheckCallersWorld(own); found != kAllKept)
        return found;
      std::printf("PICKED %d\n", pick);
      std::fflush(stdout);
    }
    return static_cast<int>(kAllKept);
  });
  // The next pick may come in the same read as the line of the one before.
  std::size_t from = 0;
  for (int pick = 0; pick < kPicks; ++pick) {
    ASSERT_TRUE(child.ReadUntil("Enter mask", from))
        << "pick " << pick << " showed no window; the child ended with " << child.Wait();
    child.Type("\x1b");
    const std::string done = "PICKED " + std::to_string(pick);
    ASSERT_TRUE(child.ReadUntil(done, from))
        << "pick " << pick << " did not return; the child ended with " << child.Wait();
    from = child.output.find(done, from) + done.size();
  }
  EXPECT_EQ(child.Wait(), kAllKept);
}

void NoteTerm(int) {}

// A break, then SIGTERM, in a pick: the caller's world, its SIGTERM handler
// and its signal mask are as they were after each.
TEST(PickOnATerminal, ABreakOrASignalInAPickLeavesTheCallersWorld) {
  TempTree tree;
  tree.File("ONE.TXT");
  const std::string dir = tree.Root();
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [&dir] {
    HeadlessTerminal own;
    SetUpCallersWorld(own);
    struct sigaction sa {};
    sa.sa_handler = NoteTerm;
    sigaction(SIGTERM, &sa, nullptr);
    sigset_t mask_before, mask_after;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask_before);
    for (int pick = 0; pick < 2; ++pick) {
      PickOptions options;
      options.start_dir = dir;
      std::printf("PICK %d\n", pick);
      std::fflush(stdout);
      PickOutcome out = Pick(options);
      std::printf("ENDED %d %d\n", pick, static_cast<int>(out.end));
      std::fflush(stdout);
      if (int found = CheckCallersWorld(own); found != kAllKept)
        return found;
      struct sigaction now {};
      sigaction(SIGTERM, nullptr, &now);
      if (now.sa_handler != NoteTerm)
        return 30;
      pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
      for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&mask_before, sig) != sigismember(&mask_after, sig))
          return 40 + sig;
    }
    return static_cast<int>(kAllKept);
  });
  std::size_t from = 0;
  ASSERT_TRUE(child.ReadUntil("Enter mask", from)) << child.Wait();
  from = child.output.size();
  child.Type("\x1c");
  ASSERT_TRUE(child.ReadUntil("ENDED 0", 0)) << child.output << child.Wait();
  ASSERT_TRUE(child.ReadUntil("Enter mask", child.output.find("ENDED 0"))) << child.Wait();
  kill(child.pid, SIGTERM);
  ASSERT_TRUE(child.ReadUntil("ENDED 1", 0)) << child.Wait();
  EXPECT_EQ(child.Wait(), kAllKept) << child.output.substr(child.output.find("ENDED 0"));
}

}  // namespace

}  // namespace pickfile
