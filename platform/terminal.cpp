/*
 * Keeps the terminal in the current context, but the break handler in process-wide atomic state.
 */
#include <pickfile/platform/terminal.h>

#include <pickfile/platform/pick_context.h>
#include <pickfile/platform/signal_state.h>

namespace pickfile {

Terminal* ActiveTerminal() {
  return CurrentContext().terminal;
}
void SetActiveTerminal(Terminal* terminal) {
  CurrentContext().terminal = terminal;
}

void SetBreakHandler(BreakHandler handler) {
  g_signals.break_handler.store(handler);
}
BreakHandler GetBreakHandler() {
  return g_signals.break_handler.load();
}
void BreakPressed() {
  // One load serves both test and call, so a removal in between cannot make the call null.
  if (BreakHandler h = g_signals.break_handler.load())
    h();
}

}  // namespace pickfile
