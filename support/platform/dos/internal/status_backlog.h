// The statuses of a search's entries that were handed out before they were
// read: worker threads read them in the answer's order from the top, and the
// caller reads any it needs sooner itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/entry_batch.h"

namespace pickfile {

class StatusBacklog {
 public:
  // ctx.dir_fd is the backlog's own from now on: closed when it goes.
  explicit StatusBacklog(const StatContext& ctx);
  // Workers finish the entry in hand and end.
  ~StatusBacklog();
  StatusBacklog(const StatusBacklog&) = delete;
  StatusBacklog& operator=(const StatusBacklog&) = delete;

  // Room for every entry of the answer, made once before the first is added.
  void Reserve(std::size_t entries, std::size_t name_bytes);
  // Adds the entry at the next place of the answer: one whose status is to
  // be read, or one read already (facts), whose name is not needed.
  void Add(std::string_view host_name, std::uint8_t d_type, const EntryFacts* facts);
  // Starts up to `workers` threads once every entry is added; with 0 the
  // statuses are read only when asked for.
  void Start(unsigned workers);
  bool InBackground() const { return !workers_.empty(); }

  std::uint32_t size() const { return static_cast<std::uint32_t>(types_.size()); }
  // The status of the entry at place, read on this thread now unless it has
  // been; waits for a worker that is reading it.
  const EntryFacts& Read(std::uint32_t place);
  // The status of the entry at place when it has been read; nullptr if not.
  const EntryFacts* IfRead(std::uint32_t place) const;

 private:
  enum State : std::uint8_t { kUnread, kReading, kRead };

  // Reads the entry unless another thread has begun to; true when this one did.
  bool Claim(std::uint32_t place, StampPacker& packer);
  void Work();

  StatContext ctx_;
  std::string names_;  // zero-terminated, one after another
  std::vector<std::uint32_t> at_;
  std::vector<std::uint8_t> types_;
  std::unique_ptr<EntryFacts[]> facts_;
  std::unique_ptr<std::atomic<std::uint8_t>[]> states_;
  std::atomic<std::uint32_t> next_{0};  // where the workers take up
  std::atomic<bool> closing_{false};
  StampPacker packer_;  // the caller's
  std::vector<std::thread> workers_;
};

}  // namespace pickfile
