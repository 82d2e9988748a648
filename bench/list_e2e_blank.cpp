// The start-up floor of bench/list_e2e.sh: a program that only opens the
// terminal the way a full-screen one does (terminfo, the alternate screen),
// prints one line, and waits for Enter before giving the screen back.
// Built by the script with `c++ -O2 ... -lncursesw`; system headers only.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>

int main() {
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK)
    return 1;
  char* enter = tigetstr("smcup");
  char* leave = tigetstr("rmcup");
  bool alt = enter && enter != reinterpret_cast<char*>(-1);
  if (alt)
    putp(enter);
  std::fputs("blank terminal program ready\r\n", stdout);
  std::fflush(stdout);
  char c;
  while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n' && c != '\r') {
  }
  if (alt && leave && leave != reinterpret_cast<char*>(-1))
    putp(leave);
  std::fflush(stdout);
  return 0;
}
