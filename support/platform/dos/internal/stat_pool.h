// The status of a directory's entries, got by a small pool of threads while
// the main thread goes on reading and naming. Each entry's result goes to its
// own place, so which thread finished first changes nothing.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/attributes.h"

namespace pickfile {

// What a search keeps of an entry besides its name.
struct EntryFacts {
  std::int64_t size = 0;
  std::uint32_t stamp = 0;
  std::uint8_t attr = 0;
  bool wanted = true;  // false: refused by its name, never statted
};

// What every stat of one directory shares. Read only, by every thread.
struct StatContext {
  int dir_fd = -1;
  dev_t dir_dev = 0;
  bool read_only_fs = false;
  Credentials who;
};

// A run of entries read one after another, statted as one piece of work.
struct StatBatch {
  static constexpr std::uint32_t kSize = 512;

  explicit StatBatch(std::uint32_t first_index) : first(first_index) {}
  bool Full() const { return count == kSize; }
  void Add(std::string_view name, std::uint8_t d_type);
  std::string_view Name(std::uint32_t i) const;
  // The names are let go once statted and learnt from.
  void DropNames() { names.reset(); }

  struct Names {
    std::string text;  // zero-terminated, one after another
    std::uint32_t at[kSize];
    std::uint8_t types[kSize];
  };
  std::uint32_t first;  // the index of the first entry in the directory
  std::uint32_t count = 0;
  std::unique_ptr<Names> names = std::make_unique<Names>();
  EntryFacts facts[kSize];
};

// How many threads may stat at once, the main thread among them: the cores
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

  // Hands a batch over. Without workers it is statted here and now.
  void Submit(StatBatch* b);
  // Returns once every batch handed over is statted, statting on this thread
  // too and making the idle call every few milliseconds while it waits.
  void Drain();
  // The batches statted since the last call.
  std::vector<StatBatch*> TakeDone();

 private:
  void Work();
  void Spawn();
  void StatHere(StatBatch* b, std::unique_lock<std::mutex>& lock);

  const StatContext& ctx_;
  const unsigned wanted_workers_;
  std::size_t submitted_ = 0;
  StampPacker packer_;  // the main thread's

  std::mutex mu_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::deque<StatBatch*> queue_;
  std::vector<StatBatch*> done_;
  unsigned busy_ = 0;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

// The attributes, size and stamp of every wanted entry of a batch.
void StatBatchEntries(const StatContext& ctx, StampPacker& packer, StatBatch& b);

}  // namespace pickfile
