#include <pickfile/platform/terminal.h>

#include <atomic>

#include <pickfile/platform/pick_context.h>

namespace pickfile {

namespace {
// Read by a signal handler.
std::atomic<BreakHandler> g_break_handler{nullptr};
static_assert(std::atomic<BreakHandler>::is_always_lock_free);
}  // namespace

Terminal* ActiveTerminal() {
  return CurrentContext().terminal;
}
void SetActiveTerminal(Terminal* terminal) {
  CurrentContext().terminal = terminal;
}

void SetBreakHandler(BreakHandler handler) {
  g_break_handler.store(handler);
}
BreakHandler GetBreakHandler() {
  return g_break_handler.load();
}
void BreakPressed() {
  if (BreakHandler h = g_break_handler.load())
    h();
}

}  // namespace pickfile
