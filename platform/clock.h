// Time as the platform gives it: a monotonic clock that tests can replace.
#pragma once

#include <cstdint>

namespace pickfile {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t NowMs() = 0;
  virtual void SleepMs(unsigned ms) = 0;
};

// The clock in use; the monotonic system clock unless a test set another.
Clock& ActiveClock();
void SetActiveClock(Clock* clock);  // nullptr restores the system clock

}  // namespace pickfile
