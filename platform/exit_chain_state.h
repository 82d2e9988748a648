// What the exit chain keeps. Not part of the installed interface: only the
// chain itself and the test doubles, which start each case afresh, use it.
#pragma once

#include <pickfile/platform/exit_chain.h>

namespace pickfile {

struct ExitChainState {
  ExitProc proc = nullptr;
  void (*restore)() = nullptr;
  bool ran = false;
};
ExitChainState& TheExitChain();

}  // namespace pickfile
