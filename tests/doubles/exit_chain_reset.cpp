/*
 * Overwrites the current exit chain's state with a freshly constructed one.
 */
#include <pickfile/testing/exit_chain_reset.h>

#include <pickfile/platform/exit_chain_state.h>

namespace pickfile {

void ResetExitChainForTests() {
  TheExitChain() = ExitChainState{};
}

}  // namespace pickfile
