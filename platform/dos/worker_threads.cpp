#include "internal/worker_threads.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <utility>

#include "internal/worker_pool.h"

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
  // Fewer threads than asked for when the pool has none to spare: this one
  // takes the rest.
  WorkerPool::Crew crew;
  crew.Lend(static_cast<unsigned>(std::min<std::size_t>(helpers, count > 0 ? count - 1 : 0)), take);
  try {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      work(i);
      between();
    }
  } catch (...) {
    // between() may unwind the search (a break, a signal): the workers take
    // nothing more and end before what they work on goes.
    next.store(count, std::memory_order_relaxed);
    crew.Wait();
    throw;
  }
  crew.Wait();
}

}  // namespace pickfile
