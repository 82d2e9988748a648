// Time as the platform gives it: a monotonic clock that tests can replace.
#pragma once

#include <cstdint>

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t NowMs() = 0;
  virtual void SleepMs(unsigned ms) = 0;
};

// The clock in use; the monotonic system clock unless a test set another.
Clock& ActiveClock();
void SetActiveClock(Clock* clock);  // nullptr restores the system clock

// A clock that only moves when slept on or advanced: pauses cost no time.
class ManualClock : public Clock {
 public:
  std::uint64_t NowMs() override { return now_; }
  void SleepMs(unsigned ms) override { now_ += ms; slept_ += ms; }
  void Advance(unsigned ms) { now_ += ms; }
  std::uint64_t SleptMs() const { return slept_; }

 private:
  std::uint64_t now_ = 0;
  std::uint64_t slept_ = 0;
};
