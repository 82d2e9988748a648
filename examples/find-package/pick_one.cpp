// Lets the user pick one file and prints its path: the picker as a C++
// program calls it, through pickfile::Pick. It draws on /dev/tty, so its
// output can go to a pipe:
//
//   file=$(pick_one [start directory] [mask])
//
// Exit codes: 0 a file was picked, 1 the pick was abandoned (Esc, the break
// key, a signal: Pick returns however the pick ends), 2 no pick took
// place (no terminal, a start directory that cannot be entered, ...).
#include <cstdio>

#include <pickfile/pickfile.h>

int main(int argc, char** argv) {
  pickfile::PickOptions options;
  options.device = "/dev/tty";
  if (argc > 1)
    options.start_dir = argv[1];
  if (argc > 2)
    options.mask = argv[2];

  pickfile::PickOutcome out = pickfile::Pick(options);
  if (!out.error.empty()) {
    std::fprintf(stderr, "pick_one: %s\n", out.error.c_str());
    return 2;
  }
  if (!out.note.empty())
    std::fprintf(stderr, "pick_one: %s\n", out.note.c_str());
  if (!out.picked)
    return 1;
  std::printf("%s\n", out.path.c_str());
  return 0;
}
