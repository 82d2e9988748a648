#include <pickfile/platform/signal_state.h>

namespace pickfile {

// Constant-initialised: there before any handler or constructor runs, and
// never destroyed while one might still run.
constinit SignalState g_signals;

}  // namespace pickfile
