// Counts work done on the main thread and makes the idle call after every
// `period` units of it, so that a long stretch of work still lets a break or
// a signal be acted on within milliseconds.
#pragma once

#include <cstddef>

#include <pickfile/platform/idle.h>

namespace pickfile {

class IdleTicker {
 public:
  explicit IdleTicker(std::size_t period) : period_(period) {}
  void Tick(std::size_t work = 1) {
    done_ += work;
    if (done_ >= period_) {
      done_ = 0;
      IdleCall();
    }
  }

 private:
  std::size_t period_;
  std::size_t done_ = 0;
};

// About a millisecond of naming, sorting or gathering entries. (A batch
// statted on the main thread makes the call itself.)
constexpr std::size_t kIdleEveryNames = 8192;

}  // namespace pickfile
