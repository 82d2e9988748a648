// A host program for the end-to-end tests: several picks one after another in
// one process, each with its own options, through pickfile::Pick only. After
// each pick it prints one line of how it ended, to standard output and to the
// log file (so the script knows when the next pick begins), and the host's
// own state after the SIGTERM pick: its SIGTERM handler, its signal mask and
// its terminal modes, each kept or not.
//
//   pick_host TREE BIG LOG
//
// A  TREE, mask *.TXT; meanwhile a second Pick from another thread
// B  an unopenable device
// C  TREE, mask *.TXT again
// D  TREE, mask *.DAT
// E  TREE, with the host's SIGTERM handler installed and SIGUSR2 blocked
// F  BIG (a directory long to load)
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <pickfile/pickfile.h>
#include "process_threads.h"

namespace {

FILE* g_log = nullptr;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  std::fprintf(g_log, "%s\n", line.c_str());
  std::fflush(g_log);
}

const char* HowItEnded(pickfile::PickEnd end) {
  switch (end) {
    case pickfile::PickEnd::NotRun:
      return "not-run";
    case pickfile::PickEnd::Picked:
      return "picked";
    case pickfile::PickEnd::Cancelled:
      return "cancelled";
    case pickfile::PickEnd::Break:
      return "break";
    case pickfile::PickEnd::Signal:
      return "signal";
    case pickfile::PickEnd::TerminalLost:
      return "lost";
  }
  return "?";
}

pickfile::PickOptions In(const char* dir, const char* mask = "") {
  pickfile::PickOptions o;
  o.start_dir = dir;
  o.mask = mask;
  return o;
}

std::string Line(const char* name, const pickfile::PickOutcome& out) {
  std::string line = std::string(name) + " " + HowItEnded(out.end);
  if (out.end == pickfile::PickEnd::Signal)
    line += " " + std::to_string(out.signal);
  if (!out.path.empty())
    line += " " + out.path;
  if (!out.error.empty())
    line += " error=" + out.error;
  return line;
}

void HostOnTerm(int) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4)
    return 2;
  const char* tree = argv[1];
  const char* big = argv[2];
  g_log = std::fopen(argv[3], "w");
  if (!g_log)
    return 2;

  // A: a second pick from another thread while this one runs is refused.
  std::string concurrent = "none";
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A start that cannot be entered: should the call not be refused, it
    // fails without taking the terminal.
    concurrent = pickfile::Pick(In("/no/such/start")).error;
  });
  pickfile::PickOutcome a = pickfile::Pick(In(tree, "*.TXT"));
  other.join();
  Say(Line("A", a) + " concurrent=" + concurrent);

  pickfile::PickOptions b_options = In(tree);
  b_options.device = "/dev/no-such-terminal";
  Say(Line("B", pickfile::Pick(b_options)));
  Say(Line("C", pickfile::Pick(In(tree, "*.TXT"))));
  Say(Line("D", pickfile::Pick(In(tree, "*.DAT"))));

  // E: what the host set up before the pick is there after it.
  struct sigaction host {};
  host.sa_handler = HostOnTerm;
  sigemptyset(&host.sa_mask);
  sigaction(SIGTERM, &host, nullptr);
  sigset_t block, mask_before, mask_after;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  sigprocmask(SIG_BLOCK, &block, nullptr);
  sigprocmask(SIG_BLOCK, nullptr, &mask_before);
  termios modes_before{}, modes_after{};
  tcgetattr(STDIN_FILENO, &modes_before);
  pickfile::PickOutcome e = pickfile::Pick(In(tree));
  struct sigaction now {};
  sigaction(SIGTERM, nullptr, &now);
  sigprocmask(SIG_BLOCK, nullptr, &mask_after);
  tcgetattr(STDIN_FILENO, &modes_after);
  bool mask_kept = true;
  for (int sig = 1; sig < NSIG; ++sig)
    mask_kept = mask_kept && sigismember(&mask_before, sig) == sigismember(&mask_after, sig);
  const bool modes_kept = std::memcmp(&modes_before, &modes_after, sizeof modes_before) == 0;
  Say(Line("E", e) + " handler=" + (now.sa_handler == HostOnTerm ? "kept" : "lost") +
      " mask=" + (mask_kept ? "kept" : "changed") + " modes=" + (modes_kept ? "kept" : "changed"));

  // F: and no thread of the pick is left behind.
  pickfile::PickOutcome f = pickfile::Pick(In(big));
  Say(Line("F", f) + " threads=" + std::to_string(pickfile::ThreadsSettledAt(1)));
  Say("HOST DONE");
  return 0;
}
