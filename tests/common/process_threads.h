// How many threads this process has, as the kernel lists them.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

namespace pickfile {

inline std::size_t ThreadsOfThisProcess() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// The count once threads that were joined have left the kernel's list:
// joined, a thread has ended for the program, but its task may be listed a
// moment longer. Waits for `expected` at most a second.
inline std::size_t ThreadsSettledAt(std::size_t expected) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  std::size_t n = ThreadsOfThisProcess();
  while (n != expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = ThreadsOfThisProcess();
  }
  return n;
}

}  // namespace pickfile
