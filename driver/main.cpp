/*
 * Runs the demo on a tty terminal; exits 1 without one.
 */
#include "demo.h"
#include "tty_terminal.h"

int main() {
  Terminal* terminal = StartTtyTerminal();
  if (!terminal) return 1;
  SetActiveTerminal(terminal);
  RunDemo();
}
