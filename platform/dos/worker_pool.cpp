#include "internal/worker_pool.h"

#include <algorithm>
#include <cassert>
#include <system_error>
#include <utility>

#include "internal/worker_threads.h"

namespace pickfile {

WorkerPool& WorkerPool::Shared() {
  // Never destroyed: a program may end while work holds it.
  static WorkerPool* const pool = new WorkerPool;
  return *pool;
}

namespace {
thread_local bool t_on_worker = false;
}  // namespace

bool WorkerPool::OnWorker() {
  return t_on_worker;
}

std::uint64_t WorkerPool::Started() {
  WorkerPool& pool = Shared();
  std::lock_guard lock(pool.mu_);
  return pool.started_;
}

std::size_t WorkerPool::Threads() {
  WorkerPool& pool = Shared();
  std::lock_guard lock(pool.mu_);
  return pool.threads_.size();
}

WorkerPool::Lease::Lease() {
  Shared().Hold();
}

WorkerPool::Lease::~Lease() {
  Shared().LetGo();
}

void WorkerPool::Hold() {
  std::lock_guard life(life_mu_);
  ++holders_;
}

void WorkerPool::LetGo() {
  std::lock_guard life(life_mu_);
  if (--holders_ > 0)
    return;
  std::vector<std::thread> ending;
  {
    std::lock_guard lock(mu_);
    // Every crew has waited for its bodies: the threads are idle.
    assert(tasks_.empty() && idle_ == threads_.size());
    ending_ = true;
    ending = std::move(threads_);
    threads_.clear();
  }
  work_ready_.notify_all();
  for (std::thread& t : ending)
    t.join();
  std::lock_guard lock(mu_);
  ending_ = false;
  idle_ = 0;
}

void WorkerPool::Run() {
  t_on_worker = true;
  std::unique_lock lock(mu_);
  for (;;) {
    work_ready_.wait(lock, [&] { return ending_ || !tasks_.empty(); });
    if (tasks_.empty())
      return;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task.body();
    task.body = nullptr;  // what it holds goes while its owner waits
    lock.lock();
    // Idle before the crew hears of the end: work lent after its wait finds
    // this thread free, and the last holder finds every thread idle.
    ++idle_;
    lock.unlock();
    task.crew->Ended();
    lock.lock();
  }
}

unsigned WorkerPool::Take(unsigned count, Crew& crew, const std::function<void()>& body) {
  std::lock_guard lock(mu_);
  unsigned taken = std::min(count, idle_);
  idle_ -= taken;
  // Room first: a joinable thread must never be dropped by a failed growth.
  threads_.reserve(kMaxPoolThreads);
  try {
    while (taken < count && threads_.size() < kMaxPoolThreads) {
      threads_.push_back(StartWorker([this] { Run(); }));
      ++started_;
      ++taken;
    }
  } catch (const std::system_error&) {
    // Fewer threads than wished for: the owner does the rest itself.
  }
  {
    std::lock_guard crew_lock(crew.mu_);
    crew.running_ += taken;
  }
  for (unsigned i = 0; i < taken; ++i)
    tasks_.push_back({body, &crew});
  return taken;
}

unsigned WorkerPool::Crew::Lend(unsigned count, const std::function<void()>& body) {
  if (count == 0)
    return 0;
  WorkerPool& pool = Shared();
  const unsigned taken = pool.Take(count, *this, body);
  pool.work_ready_.notify_all();
  lent_ += taken;
  return taken;
}

void WorkerPool::Crew::Ended() {
  std::lock_guard lock(mu_);
  if (--running_ == 0)
    ended_.notify_all();
}

void WorkerPool::Crew::Wait() {
  std::unique_lock lock(mu_);
  ended_.wait(lock, [&] { return running_ == 0; });
}

}  // namespace pickfile
