/*
 * Keeps one process-wide terminal pointer, null until set, and never frees it.
 */
#include <pickfile/platform/terminal.h>

namespace pickfile {

namespace {
Terminal* g_terminal = nullptr;
}

Terminal* ActiveTerminal() {
  return g_terminal;
}
void SetActiveTerminal(Terminal* terminal) {
  g_terminal = terminal;
}

}  // namespace pickfile
