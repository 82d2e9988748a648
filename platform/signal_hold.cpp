/*
 * Blocks the end signals in the calling thread's mask and keeps the old mask in g_signals; blocked
 * signals stay pending in the kernel until the release takes them off and restores that mask.
 */
#include <pickfile/platform/signal_hold.h>

#include <pthread.h>
#include <signal.h>

#include <cerrno>

#include <pickfile/platform/signal_state.h>

namespace pickfile {

namespace {

constexpr int kHeld[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

sigset_t HeldSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kHeld)
    sigaddset(&set, sig);
  return set;
}

}  // namespace

void HoldEndSignals() {
  // Blocking again would save the already blocked mask as the one to restore.
  if (g_signals.holding)
    return;
  sigset_t set = HeldSet();
  pthread_sigmask(SIG_BLOCK, &set, &g_signals.hold_before);
  g_signals.holding = true;
}

bool EndSignalWaiting() {
  if (!g_signals.holding)
    return false;
  sigset_t pending;
  sigpending(&pending);
  for (int sig : kHeld) {
    if (sigismember(&pending, sig) == 1)
      return true;
  }
  return false;
}

int ReleaseEndSignals() {
  if (!g_signals.holding)
    return 0;
  sigset_t set = HeldSet();
  // Taken here, so that putting the mask back does not act on them.
  const timespec now{0, 0};
  int first = 0;
  for (;;) {
    // The zero timeout makes this a poll: with nothing left pending it fails and the loop ends.
    int sig = sigtimedwait(&set, nullptr, &now);
    if (sig < 0 && errno == EINTR)
      continue;
    if (sig <= 0)
      break;
    // SIGTERM (15) and SIGINT (2) both pending give 2, in whichever order they are taken.
    if (first == 0 || sig < first)
      first = sig;
  }
  pthread_sigmask(SIG_SETMASK, &g_signals.hold_before, nullptr);
  g_signals.holding = false;
  return first;
}

}  // namespace pickfile
