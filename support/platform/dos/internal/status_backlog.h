// The statuses of a search's entries that were handed out before they were
// read: worker threads read them in the answer's order from the top, and the
// caller reads any it needs sooner itself, helped by every thread there is.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/chunked_store.h"
#include "internal/entry_batch.h"

namespace pickfile {

// Threads that help read a page's statuses where no worker reads in the
// background (one core): they wait on the file system, not on the core.
constexpr unsigned kHelpersAlone = 7;

class StatusBacklog {
 public:
  // ctx.dir_fd is the backlog's own from now on: closed when it goes.
  // Threads finish the entry in hand and end.
  ~StatusBacklog();
  StatusBacklog(const StatusBacklog&) = delete;
  StatusBacklog& operator=(const StatusBacklog&) = delete;

  // The entries are added in the directory's order as they are named (so the
  // reading lets each batch's names go, as it would without a backlog); the
  // answer's order comes once the search has sorted them.
  //
  // host_name: zero-terminated where the view ends.
  void Add(std::string_view host_name, std::uint8_t d_type);
  // Every entry is added: room for their statuses.
  void NamesDone();
  // Reads the status of the entry at index (in the directory's order) now,
  // before the answer is known: one whose kind the search needs.
  const EntryFacts& ReadForSearch(std::uint32_t index);
  std::uint8_t Type(std::uint32_t index) const { return types_[index]; }
  std::string_view HostName(std::uint32_t index) const { return names_.Get(at_[index], 0).data(); }
  // The answer: the directory index of the entry at each place. The places
  // are what the rest of the calls take.
  void SetOrder(std::vector<std::uint32_t> order);
  // Up to `workers` threads read the statuses in the background once Start
  // is called; with 0 the statuses are read only when asked for.
  explicit StatusBacklog(const StatContext& ctx, unsigned workers);
  // Starts the workers, once every entry is added (again: nothing). They are
  // started when the caller has taken every record, or wants one read,
  // rather than at once: while the caller builds its list of the records,
  // threads that stat beside it slow it down more than they gain.
  void Start();
  bool InBackground() const { return workers_ > 0; }

  std::uint32_t size() const { return static_cast<std::uint32_t>(order_.size()); }
  // Has the entries from first on (count of them) read before any other, by
  // every thread that helps; without workers, helpers are started for it,
  // as the status calls of a slow mount wait far more than they work.
  void Hasten(std::uint32_t first, std::uint32_t count);
  // The status of the entry at place, read on this thread now unless it has
  // been; waits for a thread that is reading it.
  const EntryFacts& Read(std::uint32_t place);
  // The status of the entry at place when it has been read; nullptr if not.
  const EntryFacts* IfRead(std::uint32_t place) const;

 private:
  enum State : std::uint8_t { kUnread, kReading, kRead };

  // Reads the entry at the place unless another thread has begun to; true
  // when this one did.
  bool Claim(std::uint32_t place, StampPacker& packer);
  bool ClaimIndex(std::uint32_t index, StampPacker& packer);
  // Reads what is wanted first, if anything is; the calls made.
  std::uint64_t ServeWanted(StampPacker& packer);
  void Work();  // a worker: what is wanted first, then from the top
  void Help();  // a helper: only what is wanted first
  void StartThreads(unsigned count, void (StatusBacklog::*body)());

  StatContext ctx_;
  NameStore names_;  // zero-terminated, one after another
  ChunkedArray<std::uint32_t> at_;
  ChunkedArray<std::uint8_t> types_;
  std::vector<std::uint32_t> order_;
  std::unique_ptr<EntryFacts[]> facts_;
  std::unique_ptr<std::atomic<std::uint8_t>[]> states_;
  std::atomic<std::uint32_t> next_{0};  // where the workers take up
  std::atomic<bool> closing_{false};
  unsigned workers_;
  bool started_ = false;
  StampPacker packer_;  // the caller's

  // What is wanted first: [wanted_first_, wanted_end_), told by a new number.
  std::atomic<std::uint32_t> wanted_first_{0};
  std::atomic<std::uint32_t> wanted_end_{0};
  std::atomic<std::uint64_t> wanted_seq_{0};
  std::mutex mu_;
  std::condition_variable wanted_;  // helpers wait on it
  std::vector<std::thread> threads_;
};

}  // namespace pickfile
