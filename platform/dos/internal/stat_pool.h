// The batches of a search, taken in turn by threads of the worker pool while
// the main thread goes on reading. Each entry's result goes to its own place in
// its batch, so which thread finished first changes nothing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "internal/entry_batch.h"
#include "internal/worker_pool.h"

namespace pickfile {

// How many threads may work at once, the main thread among them: the cores
// this process may use, a handful at most.
unsigned StatThreads();

class StatPool {
 public:
  // threads: as StatThreads answers; with 1 no thread is started.
  StatPool(const StatContext& ctx, unsigned threads);
  // Workers finish the batch in hand and end; what is still queued is left.
  ~StatPool();
  StatPool(const StatPool&) = delete;
  StatPool& operator=(const StatPool&) = delete;

  // Hands a batch over. Without workers it is done here and now.
  void Submit(EntryBatch* b);
  // Returns once every batch handed over is done, working on this thread too
  // and making the idle call every few milliseconds while it waits.
  void Drain();
  // The batches done since the last call, in no particular order.
  std::vector<EntryBatch*> TakeDone();

 private:
  void Work();
  void Lend();
  void WorkHere(EntryBatch* b, std::unique_lock<std::mutex>& lock);

  const StatContext& ctx_;
  const unsigned wanted_workers_;
  std::size_t submitted_ = 0;
  BatchScratch scratch_;  // the main thread's

  std::mutex mu_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::deque<EntryBatch*> queue_;
  std::vector<EntryBatch*> done_;
  unsigned busy_ = 0;
  // Threads waiting for work, and whether this one waits for the end: a
  // batch handed over or done wakes a thread only where one waits (and light
  // ones only a few at a time), as a wake-up costs the main thread a system
  // call.
  unsigned idle_workers_ = 0;
  bool draining_ = false;
  bool closing_ = false;
  WorkerPool::Crew crew_;  // last: its bodies end before anything they use
};

}  // namespace pickfile
