/*
 * Keeps one idle handler per context, so the context in force decides which one runs.
 */
#include <pickfile/platform/idle.h>

#include <pickfile/platform/pick_context.h>

namespace pickfile {

void SetIdleHandler(IdleHandler handler) {
  CurrentContext().idle = handler;
}

void IdleCall() {
  if (IdleHandler h = CurrentContext().idle)
    h();
}

}  // namespace pickfile
