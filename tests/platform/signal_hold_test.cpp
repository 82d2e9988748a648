#include <pickfile/platform/signal_hold.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

namespace pickfile {

namespace {

// Runs body in a child, whose end says what happened: a held signal that
// acted kills it; otherwise it exits with body's answer.
int InChild(int (*body)()) {
  pid_t pid = fork();
  if (pid == 0)
    _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool Blocked(int sig) {
  sigset_t now;
  pthread_sigmask(SIG_SETMASK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

TEST(SignalHold, SignalsThatComeWhileHeldWaitAndAreToldAfter) {
  // Each would end the process at once; held, they are told by number,
  // the lowest when several came.
  EXPECT_EQ(InChild([] {
              HoldEndSignals();
              kill(getpid(), SIGTERM);
              kill(getpid(), SIGQUIT);
              kill(getpid(), SIGINT);
              return ReleaseEndSignals();
            }),
            SIGINT);
  EXPECT_EQ(InChild([] {
              HoldEndSignals();
              kill(getpid(), SIGHUP);
              HoldEndSignals();  // held already
              int first = ReleaseEndSignals();
              // Taken: ending the hold did not act on it, and nothing is left.
              return first == SIGHUP && ReleaseEndSignals() == 0 ? 0 : 1;
            }),
            0);
}

TEST(SignalHold, TheMaskIsPutBackAsItWas) {
  EXPECT_EQ(InChild([] {
              sigset_t term;
              sigemptyset(&term);
              sigaddset(&term, SIGTERM);
              pthread_sigmask(SIG_BLOCK, &term, nullptr);  // the caller's own
              HoldEndSignals();
              if (!Blocked(SIGINT) || !Blocked(SIGHUP))
                return 1;
              if (ReleaseEndSignals() != 0)
                return 2;
              return Blocked(SIGTERM) && !Blocked(SIGINT) && !Blocked(SIGHUP) ? 0 : 3;
            }),
            0);
  // After the hold a signal acts again.
  EXPECT_EQ(InChild([] {
              HoldEndSignals();
              ReleaseEndSignals();
              kill(getpid(), SIGTERM);
              return 0;
            }),
            128 + SIGTERM);
}

}  // namespace

}  // namespace pickfile
