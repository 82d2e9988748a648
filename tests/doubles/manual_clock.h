// A clock for tests: time only moves when slept on or advanced.
#pragma once

#include <cstdint>

#include <pickfile/platform/clock.h>

namespace pickfile {

// Pauses cost no time, and a test can see how long the code slept.
class ManualClock : public Clock {
 public:
  std::uint64_t NowMs() override { return now_; }
  void SleepMs(unsigned ms) override {
    now_ += ms;
    slept_ += ms;
  }
  void Advance(unsigned ms) { now_ += ms; }
  std::uint64_t SleptMs() const { return slept_; }

 private:
  std::uint64_t now_ = 0;
  std::uint64_t slept_ = 0;
};

}  // namespace pickfile
