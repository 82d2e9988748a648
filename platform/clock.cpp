#include <pickfile/platform/clock.h>

#include <cerrno>
#include <ctime>

#include <pickfile/platform/pick_context.h>

namespace pickfile {

namespace {
class SystemClock : public Clock {
 public:
  std::uint64_t NowMs() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  void SleepMs(unsigned ms) override {
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // Sleep the whole span even when a signal interrupts it.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &req, &req) == EINTR) {
    }
  }
};
SystemClock g_system_clock;  // keeps nothing: one serves every context
}  // namespace

Clock& ActiveClock() {
  Clock* clock = CurrentContext().clock;
  return clock ? *clock : g_system_clock;
}
void SetActiveClock(Clock* clock) {
  CurrentContext().clock = clock;
}

}  // namespace pickfile
