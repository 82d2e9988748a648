// The threads that help the main thread with the file system's work: the
// statting of a search, the statuses read behind a shown list, the shared
// sorts. They are started once, when work first asks for them, and kept while
// anything holds the pool; the last holder to let go ends them, so no thread
// outlives the work it was started for.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pickfile {

// At most this many threads at once: one search's helpers, and as many
// again for a shown list's statuses read while another directory loads.
constexpr unsigned kMaxPoolThreads = 14;

class WorkerPool {
 public:
  // Keeps the pool's threads while it lives: the last one to go ends them.
  // Hold one across work done in several steps, so their threads are one.
  class Lease {
   public:
    Lease();
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
  };

  // Work lent to the pool's threads, and a way to wait for its end. The
  // bodies it lends must return once their owner tells them to (a flag of
  // its own); it waits for them as it goes, before what they use goes.
  class Crew {
   public:
    Crew() = default;
    ~Crew() { Wait(); }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // Runs body on up to count threads of the pool, idle ones first, then
    // new ones while the pool has room; how many took it. Each runs at once.
    unsigned Lend(unsigned count, const std::function<void()>& body);
    // Returns once every body lent has returned.
    void Wait();
    // The bodies lent so far.
    unsigned lent() const { return lent_; }

   private:
    friend class WorkerPool;
    void Ended();

    Lease lease_;
    unsigned lent_ = 0;
    std::mutex mu_;
    std::condition_variable ended_;
    unsigned running_ = 0;
  };

  // How many threads the pool has now, idle or not.
  static std::size_t Threads();
  // Whether the calling thread is one of the pool's.
  static bool OnWorker();
  // How many threads the pool has started since the program started.
  static std::uint64_t Started();

 private:
  struct Task {
    std::function<void()> body;
    Crew* crew;
  };

  static WorkerPool& Shared();
  unsigned Take(unsigned count, Crew& crew, const std::function<void()>& body);
  void Hold();
  void LetGo();
  void Run();

  std::mutex life_mu_;  // taking and letting go, and the end of the threads
  unsigned holders_ = 0;

  std::mutex mu_;
  std::condition_variable work_ready_;
  // Each task is handed to a thread kept for it, so none waits behind work.
  std::deque<Task> tasks_;
  unsigned idle_ = 0;
  std::uint64_t started_ = 0;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pickfile
