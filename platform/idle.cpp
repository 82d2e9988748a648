#include <pickfile/platform/idle.h>

namespace pickfile {

namespace {
IdleHandler g_idle_handler = nullptr;
}  // namespace

void SetIdleHandler(IdleHandler handler) {
  g_idle_handler = handler;
}

void IdleCall() {
  if (IdleHandler h = g_idle_handler)
    h();
}

}  // namespace pickfile
