/*
 * Reads the status of each entry of a search at most once, whichever thread gets to it first. Add
 * collects names and types, NamesDone makes a state and a result slot for each, and SetOrder maps
 * places in the answer to directory indexes; threads may start only after all three. Every read
 * goes through ClaimIndex, whose atomic state decides who makes the call. Workers draw runs of
 * places from a shared counter, while Hasten publishes a range to be read first.
 */
#include "internal/status_backlog.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "internal/worker_threads.h"

namespace pickfile {

namespace {

// Entries a worker takes at a time: few enough that the workers stay close
// to the top, where the user looks next.
constexpr std::uint32_t kTakenAtOnce = 32;

}  // namespace

StatusBacklog::StatusBacklog(const StatContext& ctx, unsigned workers)
    : ctx_(ctx), workers_(workers) {}

StatusBacklog::~StatusBacklog() {
  {
    std::lock_guard lock(mu_);
    // Set under the mutex, so a helper between testing its condition and going to sleep cannot
    // miss the wake-up.
    closing_.store(true, std::memory_order_relaxed);
  }
  wanted_.notify_all();
  for (std::thread& t : threads_)
    t.join();
  // Closed only after the joins, as the threads stat names relative to this descriptor.
  if (ctx_.dir_fd >= 0)
    close(ctx_.dir_fd);
}

void StatusBacklog::Add(std::string_view host_name, std::uint8_t d_type) {
  // The zero just past the view is stored too, since readers later take only the start pointer.
  at_.push_back(names_.Add(std::string_view(host_name.data(), host_name.size() + 1)));
  types_.push_back(d_type);
}

void StatusBacklog::NamesDone() {
  facts_ = std::make_unique<EntryFacts[]>(types_.size());
  // Value-initialised, so each state starts at 0, which is kUnread.
  states_ = std::make_unique<std::atomic<std::uint8_t>[]>(types_.size());
}

const EntryFacts& StatusBacklog::ReadForSearch(std::uint32_t index) {
  // No thread runs before the order is set, so a failed claim means an earlier call has read the
  // entry.
  if (ClaimIndex(index, packer_))
    CountStatusCalls(1);
  return facts_[index];
}

void StatusBacklog::SetOrder(std::vector<std::uint32_t> order) {
  order_ = std::move(order);
}

void StatusBacklog::StartThreads(unsigned count, void (StatusBacklog::*body)()) {
  // Room first: a joinable thread must never be dropped by a failed growth.
  threads_.reserve(threads_.size() + count);
  try {
    for (unsigned i = 0; i < count; ++i)
      threads_.push_back(StartWorker([this, body] { (this->*body)(); }));
  } catch (const std::system_error&) {
    // Fewer threads: the caller reads what they do not.
  }
}

void StatusBacklog::Start() {
  if (started_)
    return;
  started_ = true;
  // Up to 32 entries make a single run, which leaves nothing for a second worker.
  StartThreads(size() <= kTakenAtOnce ? std::min(workers_, 1u) : workers_, &StatusBacklog::Work);
  if (threads_.empty())
    workers_ = 0;
}

bool StatusBacklog::ClaimIndex(std::uint32_t index, StampPacker& packer) {
  std::uint8_t expected = kUnread;
  // Only the thread that moves the state from kUnread to kReading may write the facts; the release
  // store below shows them to whoever loads kRead with acquire.
  if (!states_[index].compare_exchange_strong(expected, kReading, std::memory_order_acquire))
    return false;
  StatEntry(ctx_, packer, names_.Get(at_[index], 0).data(), types_[index], facts_[index]);
  states_[index].store(kRead, std::memory_order_release);
  return true;
}

bool StatusBacklog::Claim(std::uint32_t place, StampPacker& packer) {
  return ClaimIndex(order_[place], packer);
}

std::uint64_t StatusBacklog::ServeWanted(StampPacker& packer) {
  const std::uint32_t first = wanted_first_.load(std::memory_order_acquire);
  const std::uint32_t end = std::min(wanted_end_.load(std::memory_order_acquire), size());
  std::uint64_t calls = 0;
  for (std::uint32_t place = first; place < end; ++place) {
    if (closing_.load(std::memory_order_relaxed))
      break;
    calls += Claim(place, packer);
  }
  return calls;
}

void StatusBacklog::Work() {
  StampPacker packer;
  std::uint64_t seen = 0;
  for (;;) {
    // With 70 entries the runs start at 0, 32 and 64, the last ending at 70; a worker that draws
    // 96 ends.
    const std::uint32_t first = next_.fetch_add(kTakenAtOnce, std::memory_order_relaxed);
    if (first >= size())
      return;
    const std::uint32_t end = std::min(size(), first + kTakenAtOnce);
    std::uint64_t calls = 0;
    for (std::uint32_t place = first; place < end; ++place) {
      if (closing_.load(std::memory_order_relaxed))
        break;
      // Tested before each entry, so a worker need not finish its run before turning to a hastened
      // range. Entries read there fail their later claim and add 0.
      if (const std::uint64_t seq = wanted_seq_.load(std::memory_order_acquire); seq != seen) {
        seen = seq;
        calls += ServeWanted(packer);
      }
      calls += Claim(place, packer);
    }
    CountStatusCalls(calls);
    if (closing_.load(std::memory_order_relaxed))
      return;
  }
}

void StatusBacklog::Help() {
  StampPacker packer;
  std::uint64_t seen = 0;
  std::unique_lock lock(mu_);
  for (;;) {
    wanted_.wait(lock, [&] {
      return closing_.load(std::memory_order_relaxed) ||
             wanted_seq_.load(std::memory_order_relaxed) != seen;
    });
    if (closing_.load(std::memory_order_relaxed))
      return;
    seen = wanted_seq_.load(std::memory_order_relaxed);
    lock.unlock();
    CountStatusCalls(ServeWanted(packer));
    lock.lock();
  }
}

void StatusBacklog::Hasten(std::uint32_t first, std::uint32_t count) {
  const std::uint32_t end = std::min(size(), first + count);
  bool any = false;
  for (std::uint32_t place = first; place < end && !any; ++place)
    any = states_[order_[place]].load(std::memory_order_relaxed) == kUnread;
  if (!any)
    return;
  if (workers_ > 0)
    Start();
  else if (threads_.empty())
    StartThreads(kHelpersAlone, &StatusBacklog::Help);
  {
    std::lock_guard lock(mu_);
    wanted_first_.store(first, std::memory_order_relaxed);
    wanted_end_.store(end, std::memory_order_relaxed);
    // Raised after the range is stored: a worker, which takes no lock, sees this range or a later
    // one once it sees the number.
    wanted_seq_.fetch_add(1, std::memory_order_release);
  }
  wanted_.notify_all();
}

const EntryFacts& StatusBacklog::Read(std::uint32_t place) {
  if (workers_ > 0)
    Start();
  if (Claim(place, packer_)) {
    CountStatusCalls(1);
  } else {
    // Another thread is on it: one status call at most.
    while (states_[order_[place]].load(std::memory_order_acquire) != kRead)
      std::this_thread::yield();
  }
  return facts_[order_[place]];
}

const EntryFacts* StatusBacklog::IfRead(std::uint32_t place) const {
  const std::uint32_t index = order_[place];
  return states_[index].load(std::memory_order_acquire) == kRead ? &facts_[index] : nullptr;
}

}  // namespace pickfile
