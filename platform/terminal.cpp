#include <pickfile/platform/terminal.h>

#include <atomic>

namespace pickfile {

namespace {
Terminal* g_terminal = nullptr;
// Read by a signal handler.
std::atomic<BreakHandler> g_break_handler{nullptr};
static_assert(std::atomic<BreakHandler>::is_always_lock_free);
}  // namespace

Terminal* ActiveTerminal() {
  return g_terminal;
}
void SetActiveTerminal(Terminal* terminal) {
  g_terminal = terminal;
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
