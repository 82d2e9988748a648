#include "internal/stat_pool.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/idle.h>

namespace pickfile {

namespace {

// More threads than this gain little: the directory is read by one.
constexpr unsigned kMaxStatThreads = 8;
// Work worth more threads: one batch is done sooner than threads start.
constexpr std::size_t kBatchesBeforeWorkers = 2;
constexpr auto kIdleWait = std::chrono::milliseconds(5);
// A batch with no status to read is done in a few microseconds, about what
// waking a thread costs the main thread: such batches wake one only once
// this many wait, and the thread woken takes them all.
constexpr std::size_t kLightBatchesAWake = 8;

unsigned g_threads_override = 0;

}  // namespace

void FsSetSearchThreads(unsigned threads) {
  g_threads_override = threads;
}

unsigned FsSearchThreads() {
  return StatThreads();
}

unsigned StatThreads() {
  if (g_threads_override)
    return g_threads_override;
  cpu_set_t set;
  int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(static_cast<unsigned>(std::max(cores, 1)), 1u, kMaxStatThreads);
}

StatPool::StatPool(const StatContext& ctx, unsigned threads)
    : ctx_(ctx), wanted_workers_(threads > 1 ? threads - 1 : 0) {}

StatPool::~StatPool() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  work_ready_.notify_all();
  crew_.Wait();
}

void StatPool::Lend() {
  // Fewer threads than wished for when the pool has none to spare: the main
  // thread stats the rest.
  crew_.Lend(wanted_workers_, [this] { Work(); });
}

void StatPool::Work() {
  BatchScratch scratch;
  std::unique_lock lock(mu_);
  for (;;) {
    while (!closing_ && queue_.empty()) {
      ++idle_workers_;
      work_ready_.wait(lock);
      --idle_workers_;
    }
    if (closing_)
      return;
    EntryBatch* b = queue_.front();
    queue_.pop_front();
    ++busy_;
    lock.unlock();
    WorkOnBatch(ctx_, scratch, *b);
    lock.lock();
    --busy_;
    done_.push_back(b);
    if (draining_)
      work_done_.notify_one();
  }
}

void StatPool::WorkHere(EntryBatch* b, std::unique_lock<std::mutex>& lock) {
  ++busy_;
  lock.unlock();
  WorkOnBatch(ctx_, scratch_, *b);
  lock.lock();
  --busy_;
  done_.push_back(b);
  // Last, with the batch accounted for: the idle call may unwind the search.
  lock.unlock();
  IdleCall();
  lock.lock();
}

void StatPool::Submit(EntryBatch* b) {
  std::unique_lock lock(mu_);
  if (wanted_workers_ == 0) {
    WorkHere(b, lock);
    return;
  }
  queue_.push_back(b);
  if (++submitted_ == kBatchesBeforeWorkers) {
    lock.unlock();
    Lend();
    lock.lock();
  }
  const bool wake = idle_workers_ > 0 && (b->stat || queue_.size() >= kLightBatchesAWake);
  lock.unlock();
  if (wake)
    work_ready_.notify_one();
}

void StatPool::Drain() {
  std::unique_lock lock(mu_);
  // Light batches left waiting for company: every thread helps with them.
  if (!queue_.empty() && idle_workers_ > 0)
    work_ready_.notify_all();
  while (!queue_.empty() || busy_ > 0) {
    if (!queue_.empty()) {
      EntryBatch* b = queue_.front();
      queue_.pop_front();
      WorkHere(b, lock);
      continue;
    }
    draining_ = true;
    const bool drained =
        work_done_.wait_for(lock, kIdleWait, [&] { return queue_.empty() && busy_ == 0; });
    draining_ = false;
    if (drained)
      break;
    lock.unlock();
    IdleCall();
    lock.lock();
  }
}

std::vector<EntryBatch*> StatPool::TakeDone() {
  std::lock_guard lock(mu_);
  return std::exchange(done_, {});
}

}  // namespace pickfile
