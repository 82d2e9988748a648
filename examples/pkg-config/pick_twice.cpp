// A host program that picks twice, built with pkg-config:
//
//   g++ -std=c++20 pick_twice.cpp $(pkg-config --cflags --libs pickfile) -o pick_twice
//
// The first pick shows every file; the second, in the directory the first
// ended in, only those its mask lets through (*.txt, or the first argument).
// However a pick ends (a file, Esc, the break key Ctrl+\, a signal, the
// terminal gone) the program goes on and says how: nothing in a pick ends its
// host. Without a terminal it says why and exits with code 1.
#include <cstdio>

#include <pickfile/pickfile.h>

namespace {

const char* HowItEnded(pickfile::PickEnd end) {
  switch (end) {
    case pickfile::PickEnd::Picked:
      return "picked";
    case pickfile::PickEnd::Cancelled:
      return "cancelled";
    case pickfile::PickEnd::Break:
      return "break";
    case pickfile::PickEnd::Signal:
      return "signal";
    case pickfile::PickEnd::TerminalLost:
      return "terminal lost";
    case pickfile::PickEnd::NotRun:
      break;
  }
  return "not run";
}

}  // namespace

int main(int argc, char** argv) {
  const char* second_mask = argc > 1 ? argv[1] : "*.txt";
  for (int n = 1; n <= 2; ++n) {
    pickfile::PickOptions options;
    if (n == 2)
      options.mask = second_mask;
    pickfile::PickOutcome out = pickfile::Pick(options);
    if (!out.error.empty()) {
      std::fprintf(stderr, "pick_twice: %s\n", out.error.c_str());
      return 1;
    }
    std::printf("pick %d: %s %s\n", n, HowItEnded(out.end), out.path.c_str());
    std::fflush(stdout);
  }
  std::printf("both picks done\n");
  return 0;
}
