#include "internal/worker_threads.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>
#include <vector>

namespace pickfile {

std::thread StartWorker(std::function<void()> work) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    std::thread t(std::move(work));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
}

void ShareOut(std::size_t count,
              unsigned helpers,
              const std::function<void(std::size_t)>& work,
              const std::function<void()>& between) {
  std::atomic<std::size_t> next{0};
  auto take = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
      work(i);
  };
  std::vector<std::thread> workers;
  // Room first: a joinable thread must never be dropped by a failed growth.
  workers.reserve(helpers);
  try {
    for (unsigned h = 0; h < helpers && h + 1 < count; ++h)
      workers.push_back(StartWorker(take));
  } catch (const std::system_error&) {
    // Fewer threads than wished for: this one takes the rest.
  }
  auto join = [&] {
    for (std::thread& t : workers)
      t.join();
  };
  try {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      work(i);
      between();
    }
  } catch (...) {
    // between() may unwind the search (a break, a signal): the workers take
    // nothing more and end before what they work on goes.
    next.store(count, std::memory_order_relaxed);
    join();
    throw;
  }
  join();
}

}  // namespace pickfile
