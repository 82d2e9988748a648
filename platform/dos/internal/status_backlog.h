// The statuses of a search's entries that were handed out before they were
// read: threads of the worker pool read them in the answer's order from the
// top, and the caller reads any it needs sooner itself, helped by every
// thread there is.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/chunked_store.h"
#include "internal/dos_namer.h"
#include "internal/entry_batch.h"
#include "internal/worker_pool.h"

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
  // host_name: zero-terminated where the view ends. Where the name is kept,
  // for a namer to read until the backlog goes.
  DosNamer::KeptHost Add(std::string_view host_name, std::uint8_t d_type);
  const std::string& FirstName() const { return first_; }
  const NameStore& Names() const { return names_; }
  // Every entry is added: room for their statuses.
  void NamesDone();
  // Reads the status of the entry at index (in the directory's order) now,
  // before the answer is known: one whose kind the search needs. Its record
  // is handed out complete, so nothing of it is kept. This call and Type
  // take directory indexes, and only until the order is set.
  EntryFacts ReadForSearch(std::uint32_t index);
  std::uint8_t Type(std::uint32_t index) const { return types_[index]; }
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
  // The caller's part in laying the names out by place while it takes the
  // records: it makes the room once the pool's threads have sized it.
  void Tend();

  std::uint32_t size() const { return size_; }
  // Has the entries from first on (count of them) read before any other, by
  // every thread that helps; without workers, helpers are started for it,
  // as the status calls of a slow mount wait far more than they work.
  void Hasten(std::uint32_t first, std::uint32_t count);
  // The status of the entry at place, read on this thread now unless it has
  // been; waits for a thread that is reading it. What is read is kept until
  // the caller has taken every entry of its run of places (and a later one),
  // then let go: taking it again reads it again.
  EntryFacts Read(std::uint32_t place);
  // The status of the entry at place when it has been read; nothing if not.
  std::optional<EntryFacts> IfRead(std::uint32_t place);

 private:
  // An entry's state in the top two bits of its byte, its attributes (six
  // bits) below them once read.
  enum State : std::uint8_t {
    Unread = 0,
    Reading = 0x40,
    Kept = 0x80,  // read, the rest of the status kept in its run
    Done = 0xC0,  // read for the search, its record handed out complete
  };
  static constexpr std::uint8_t kStateBits = 0xC0;
  // The rest of a status read later; the attributes are in the state byte.
  struct Late {
    std::int64_t size;
    std::uint32_t stamp;
    std::uint32_t tag;
  };
  // The statuses of a run of places, allocated by the first thread that
  // reads one of them and let go once the caller took them all.
  static constexpr std::uint32_t kRunShift = 10;
  static constexpr std::uint32_t kRun = 1u << kRunShift;
  struct Run {
    Late late[kRun];
  };

  std::uint8_t StateOf(std::uint32_t place, std::memory_order order) const {
    return states_[place].load(order) & kStateBits;
  }
  // Reads the entry at the place unless another thread has begun to; true
  // when this one did.
  struct Reader {  // what each thread keeps for itself
    StampPacker packer;
    std::string name;  // room for the name in hand
    // The place whose name is in room and where the next place's record
    // begins, for a thread that reads on down the list.
    std::uint32_t place = UINT32_MAX;
    const char* next = nullptr;
  };
  bool Claim(std::uint32_t place, Reader& reader);
  // The host name kept at ref, zero-terminated: in place, or made in room
  // when it shares a start with the first name. Only until the order is set.
  const char* NameOf(std::uint32_t ref, std::string& room) const;
  // The host name of the entry at place, once the order is set, made in the
  // reader's room.
  const char* PlacedName(std::uint32_t place, Reader& reader) const;
  // The bytes the names of places [from, to) take laid out; written to out
  // unless it is null.
  std::size_t LayOut(const std::vector<std::uint32_t>& refs,
                     std::size_t from,
                     std::size_t to,
                     char* out);
  // Laying the names out by place: every block sized, its room made by the
  // main thread (memory a worker allocates would stay in an arena of its
  // own), then laid out; the names in the directory's order go then.
  void Place();       // a thread of the pool
  void AwaitNames();  // the caller, before it reads a name: helps, then waits
  void LayOutWithPlacers();
  void SizeBlock(std::size_t b);
  void LayBlock(std::size_t b);
  void MakeBlocks();
  // What the caller takes of a read entry, noted so that a run it has taken
  // whole can go.
  EntryFacts Take(std::uint32_t place);
  void Taken(std::uint32_t place);
  static std::uint32_t RunsOf(std::uint32_t places);
  std::uint32_t RunSize(std::uint32_t run) const;
  // Reads what is wanted first, if anything is; the calls made.
  std::uint64_t ServeWanted(Reader& reader);
  void Work();  // a worker: what is wanted first, then from the top
  void Help();  // a helper: only what is wanted first
  void Lend(unsigned count, void (StatusBacklog::*body)());

  StatContext ctx_;
  // Until the order is set, the names in the directory's order,
  // zero-terminated one after another, each without the start it shares with
  // the first (a directory's names often share one): a byte tells how much
  // of the first name goes before the rest. at_: each one's reference.
  std::string first_;
  NameStore names_;
  std::size_t longest_ = 0;
  ChunkedArray<std::uint32_t> at_;
  // Once it is set, the names by place, in runs: a run's first whole, each
  // other as the bytes it shares with the name before (one byte), the rest
  // and its terminator. Neighbours in a sorted list share much, and a name
  // is found from its run's start, so no place needs a reference of its own.
  static constexpr std::uint32_t kNameRunShift = 4;
  static constexpr std::uint32_t kNameRunMask = (1u << kNameRunShift) - 1;
  static constexpr std::uint32_t kNameBlock = 1024;  // places a block, a thread's share
  struct NameBlock {
    char* base = nullptr;
  };
  std::vector<NameBlock> name_blocks_;
  std::vector<std::uint32_t> run_at_;  // each run's start in its block
  struct Placing {
    std::vector<std::uint32_t> refs;  // each place's reference in names_
    std::vector<std::size_t> sizes;   // each block's
    std::atomic<std::size_t> next_sized{0}, sized{0};
    std::atomic<std::size_t> next_laid{0}, laid{0};
    bool made = false;  // the blocks: set by the caller under mu_
  };
  std::unique_ptr<Placing> placing_;
  bool names_ready_ = false;  // the caller's: laid out, and the placers gone
  std::uint32_t size_ = 0;
  // By directory index until the order is set, then by place.
  ChunkedArray<std::uint8_t> types_;
  std::unique_ptr<std::atomic<std::uint8_t>[]> states_;
  std::unique_ptr<std::atomic<Run*>[]> runs_;  // by place
  // The caller's alone: which places it took, how many of each run, and the
  // runs taken whole, let go once it takes from another run.
  std::vector<bool> taken_;
  std::vector<std::uint32_t> taken_in_run_;
  std::vector<std::uint32_t> runs_taken_;
  std::atomic<std::uint32_t> next_{0};  // where the workers take up
  std::atomic<bool> closing_{false};
  unsigned workers_;
  bool started_ = false;
  Reader reader_;  // the caller's

  // What is wanted first: [wanted_first_, wanted_end_), told by a new number.
  std::atomic<std::uint32_t> wanted_first_{0};
  std::atomic<std::uint32_t> wanted_end_{0};
  std::atomic<std::uint64_t> wanted_seq_{0};
  std::mutex mu_;
  std::condition_variable wanted_;  // helpers wait on it
  WorkerPool::Crew placers_;        // the threads that lay the names out
  WorkerPool::Crew crew_;           // last: its bodies end before anything they use
};

}  // namespace pickfile
