// The worker pool: bodies lent to it run at once on threads that block every
// signal, the threads are started once while the pool is held and end with
// its last holder, a full pool lends fewer, and work shared out is done once
// each, also when the caller's own step unwinds it.
#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "internal/worker_pool.h"
#include "internal/worker_threads.h"
#include "process_threads.h"

namespace pickfile {

namespace {

// The threads of this process once the pool has run something (and ended its
// threads): a sanitizer starts a thread of its own by then.
std::size_t ThreadsOnceThePoolHasRun() {
  {
    WorkerPool::Crew first;
    first.Lend(1, [] {});
  }
  return ThreadsOfThisProcess();
}

// Bodies that wait, each on its own thread, until let go.
struct Gate {
  std::mutex mu;
  std::set<std::thread::id> ids;
  std::atomic<bool> open{false};
  void WaitFor(std::size_t count) {
    while (std::lock_guard(mu), ids.size() < count)
      std::this_thread::yield();
  }
  void Pass() {
    {
      std::lock_guard lock(mu);
      ids.insert(std::this_thread::get_id());
    }
    while (!open.load())
      std::this_thread::yield();
  }
};

TEST(WorkerPoolTest, BodiesRunAtOnceOnThreadsThatBlockEverySignal) {
  constexpr unsigned kBodies = 4;
  std::barrier all_there(kBodies);
  std::mutex mu;
  std::vector<sigset_t> masks;
  {
    WorkerPool::Crew crew;
    // Each waits for the others: a body queued behind another never comes.
    ASSERT_EQ(crew.Lend(kBodies,
                        [&] {
                          sigset_t mask;
                          pthread_sigmask(SIG_BLOCK, nullptr, &mask);
                          {
                            std::lock_guard lock(mu);
                            masks.push_back(mask);
                          }
                          all_there.arrive_and_wait();
                        }),
              kBodies);
  }
  ASSERT_EQ(masks.size(), kBodies);
  for (const sigset_t& mask : masks) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCHLD, SIGALRM, SIGPIPE})
      EXPECT_TRUE(sigismember(&mask, sig)) << "signal " << sig;
  }
}

TEST(WorkerPoolTest, ThreadsAreStartedOnceWhileHeldAndEndWithTheLastHolder) {
  const std::size_t before = ThreadsOnceThePoolHasRun();
  std::set<std::thread::id> first, second;
  {
    WorkerPool::Lease held;
    for (std::set<std::thread::id>* ids : {&first, &second}) {
      Gate gate;
      WorkerPool::Crew crew;
      ASSERT_EQ(crew.Lend(3, [&] { gate.Pass(); }), 3u);
      gate.WaitFor(3);
      gate.open = true;
      crew.Wait();
      *ids = gate.ids;
    }
    EXPECT_EQ(first, second) << "the second crew had threads of its own";
    EXPECT_EQ(WorkerPool::Threads(), 3u);
  }
  EXPECT_EQ(WorkerPool::Threads(), 0u);
  EXPECT_EQ(ThreadsSettledAt(before), before);
}

TEST(WorkerPoolTest, AFullPoolLendsFewerAndTheOwnerDoesTheRest) {
  Gate gate;
  WorkerPool::Crew all;
  ASSERT_EQ(all.Lend(kMaxPoolThreads + 2, [&] { gate.Pass(); }), kMaxPoolThreads);
  gate.WaitFor(kMaxPoolThreads);  // every one on a thread of its own
  {
    WorkerPool::Crew late;
    EXPECT_EQ(late.Lend(1, [] {}), 0u);
    // Work shared out meanwhile is done, by the caller alone.
    std::vector<int> done(100, 0);
    ShareOut(
        done.size(), 4, [&](std::size_t i) { ++done[i]; }, [] {});
    EXPECT_EQ(done, std::vector<int>(100, 1));
  }
  gate.open = true;
  all.Wait();
}

TEST(WorkerPoolTest, WorkSharedOutIsDoneOnceEach) {
  struct Case {
    std::size_t count;
    unsigned helpers;
  };
  for (Case c : {Case{0, 4}, Case{1, 8}, Case{5, 0}, Case{5, 2}, Case{5000, 7}, Case{5000, 40}}) {
    std::vector<std::atomic<int>> done(c.count);
    ShareOut(
        c.count, c.helpers, [&](std::size_t i) { done[i].fetch_add(1); }, [] {});
    for (std::size_t i = 0; i < c.count; ++i)
      ASSERT_EQ(done[i].load(), 1) << c.count << " by " << c.helpers << ", item " << i;
    EXPECT_EQ(WorkerPool::Threads(), 0u);
  }
}

TEST(WorkerPoolTest, AnUnwoundShareOutLeavesNoWorkRunning) {
  const std::size_t before = ThreadsOnceThePoolHasRun();
  std::atomic<int> running{0}, after_end{0};
  std::atomic<bool> ended{false};
  int calls = 0;
  EXPECT_THROW(ShareOut(
                   100000, 7,
                   [&](std::size_t) {
                     ++running;
                     if (ended.load())
                       ++after_end;
                     std::this_thread::yield();
                     --running;
                   },
                   [&] {
                     if (++calls == 10)
                       throw std::runtime_error("unwound");
                   }),
               std::runtime_error);
  ended = true;
  EXPECT_EQ(running.load(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(after_end.load(), 0);
  EXPECT_EQ(WorkerPool::Threads(), 0u);
  EXPECT_EQ(ThreadsSettledAt(before), before);
}

}  // namespace

}  // namespace pickfile
