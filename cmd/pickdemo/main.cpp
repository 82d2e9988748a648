/*
 * Runs the demo on a tty terminal, or exits with 1 without one.
 */
#include <pickfile/driver/demo.h>
#include <pickfile/platform/tty/tty_terminal.h>

using namespace pickfile;

int main() {
  Terminal* terminal = StartTtyTerminal();
  if (!terminal)
    return 1;
  SetActiveTerminal(terminal);
  RunDemo();
}
