#include "internal/status_backlog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "internal/dos_names.h"
#include "internal/idle_ticker.h"
#include "internal/stat_pool.h"
#include "internal/worker_threads.h"

namespace pickfile {

namespace {

// Entries a worker takes at a time: few enough that the workers stay close
// to the top, where the user looks next.
constexpr std::uint32_t kTakenAtOnce = 32;
// What one byte can tell of the start a name shares with the first.
constexpr std::size_t kMaxShared = 255;
// Places a thread gathers at a time: about a millisecond of work.
constexpr std::size_t kGatheredAtOnce = 16384;

}  // namespace

StatusBacklog::StatusBacklog(const StatContext& ctx, unsigned workers)
    : ctx_(ctx), workers_(workers) {}

StatusBacklog::~StatusBacklog() {
  {
    std::lock_guard lock(mu_);
    closing_.store(true, std::memory_order_relaxed);
  }
  wanted_.notify_all();
  placers_.Wait();
  crew_.Wait();
  for (std::uint32_t r = 0; runs_ && r < RunsOf(size()); ++r)
    delete runs_[r].load(std::memory_order_relaxed);
  for (const NameBlock& b : name_blocks_)
    std::free(b.base);
  if (ctx_.dir_fd >= 0)
    close(ctx_.dir_fd);
}

DosNamer::KeptHost StatusBacklog::Add(std::string_view host_name, std::uint8_t d_type) {
  if (first_.empty() && !IsDotName(host_name))
    first_ = host_name;
  const std::size_t limit = std::min({first_.size(), host_name.size(), kMaxShared});
  std::size_t shared = 0;
  while (shared < limit && first_[shared] == host_name[shared])
    ++shared;
  char skip = static_cast<char>(shared);
  // The byte, the rest and its terminator, kept as one piece.
  const std::string_view rest(host_name.data() + shared, host_name.size() - shared + 1);
  const std::uint32_t ref = names_.Add(std::string_view(&skip, 1), rest);
  longest_ = std::max(longest_, host_name.size());
  at_.push_back(ref);
  types_.push_back(d_type);
  // The rest follows the byte in the same piece.
  return {ref + 1, static_cast<std::uint16_t>(shared)};
}

const char* StatusBacklog::NameOf(std::uint32_t ref, std::string& room) const {
  const char* kept = names_.Get(ref, 0).data();
  const auto shared = static_cast<unsigned char>(kept[0]);
  if (shared == 0)
    return kept + 1;
  room.assign(first_, 0, shared);
  room.append(kept + 1);
  return room.c_str();
}

void StatusBacklog::NamesDone() {
  states_ = std::make_unique<std::atomic<std::uint8_t>[]>(types_.size());
}

EntryFacts StatusBacklog::ReadForSearch(std::uint32_t index) {
  EntryFacts f;
  StatEntry(ctx_, reader_.packer, NameOf(at_[index], reader_.name), types_[index], f);
  CountStatusCalls(1);
  states_[index].store(Done, std::memory_order_relaxed);
  return f;
}

void StatusBacklog::SetOrder(std::vector<std::uint32_t> order) {
  // From here on an entry is known by its place alone: its type and state
  // are laid out in the answer's order, and the order itself becomes the
  // references of the names until they too are laid out so.
  // Gathered by the search's threads too, a block of places each: every
  // read is a cache miss, and they overlap. The room is made here.
  ChunkedArray<std::uint8_t> types;
  types.Resize(order.size());
  auto states = std::make_unique<std::atomic<std::uint8_t>[]>(order.size());
  const std::size_t blocks = (order.size() + kGatheredAtOnce - 1) / kGatheredAtOnce;
  IdleTicker idle(kIdleEveryNames);
  ShareOut(
      blocks, workers_,
      [&](std::size_t b) {
        const std::size_t end = std::min(order.size(), (b + 1) * kGatheredAtOnce);
        for (std::size_t place = b * kGatheredAtOnce; place < end; ++place) {
          const std::uint32_t index = order[place];
          types[place] = types_[index];
          states[place].store(states_[index].load(std::memory_order_relaxed),
                              std::memory_order_relaxed);
          order[place] = at_[index];
        }
      },
      [&] { idle.Tick(kGatheredAtOnce); });
  size_ = static_cast<std::uint32_t>(order.size());
  types_ = std::move(types);
  states_ = std::move(states);
  at_.clear();
  // The names are laid out by place on the pool's threads while the caller
  // takes the records, or now, where none is to be had.
  placing_ = std::make_unique<Placing>();
  placing_->sizes.assign((order.size() + kNameBlock - 1) / kNameBlock, 0);
  placing_->refs = std::move(order);
  run_at_.assign((size_ + kNameRunMask) >> kNameRunShift, 0);
  if (placing_->sizes.size() > 1 && StatThreads() > 1)
    placers_.Lend(StatThreads() - 1, [this] { Place(); });
  if (placers_.lent() == 0)
    AwaitNames();
  const std::uint32_t runs = RunsOf(size());
  runs_ = std::make_unique<std::atomic<Run*>[]>(runs);
  taken_.assign(size(), false);
  taken_in_run_.assign(runs, 0);
  // Records handed out complete are taken already.
  for (std::uint32_t place = 0; place < size(); ++place) {
    if (StateOf(place, std::memory_order_relaxed) == Done)
      Taken(place);
  }
}

std::size_t StatusBacklog::LayOut(const std::vector<std::uint32_t>& refs,
                                  std::size_t from,
                                  std::size_t to,
                                  char* out) {
  // The names are read in the answer's order, all over the directory's: the
  // reads are asked for well ahead, so that their misses overlap.
  constexpr std::size_t kAhead = 16;
  std::string before, name;
  before.reserve(longest_ + 1);
  name.reserve(longest_ + 1);
  std::size_t used = 0;
  for (std::size_t place = from; place < to; ++place) {
    if (place + kAhead < to)
      __builtin_prefetch(names_.Get(refs[place + kAhead], 0).data());
    const char* kept = names_.Get(refs[place], 0).data();
    name.assign(first_, 0, static_cast<unsigned char>(kept[0])).append(kept + 1);
    std::size_t shared = 0;
    if ((place & kNameRunMask) == 0) {
      if (out)
        run_at_[place >> kNameRunShift] = static_cast<std::uint32_t>(used);
    } else {
      const std::size_t limit = std::min({before.size(), name.size(), kMaxShared});
      while (shared < limit && before[shared] == name[shared])
        ++shared;
    }
    const std::size_t rest = name.size() - shared + 1;  // with the terminator
    if (out) {
      out[used] = static_cast<char>(shared);
      std::memcpy(out + used + 1, name.c_str() + shared, rest);
    }
    used += 1 + rest;
    before.swap(name);
  }
  return used;
}

void StatusBacklog::SizeBlock(std::size_t b) {
  Placing& p = *placing_;
  p.sizes[b] = LayOut(p.refs, b * kNameBlock,
                      std::min<std::size_t>(p.refs.size(), (b + 1) * kNameBlock), nullptr);
  p.sized.fetch_add(1, std::memory_order_release);
}

void StatusBacklog::MakeBlocks() {
  Placing& p = *placing_;
  // Blocks this small are cut from the room the search's reading let go,
  // rather than being memory anew.
  // All or none: a failure gives back what was had, and a later call tries
  // again from the start.
  std::vector<NameBlock> blocks(p.sizes.size());
  for (std::size_t b = 0; b < p.sizes.size(); ++b) {
    blocks[b].base = static_cast<char*>(std::malloc(p.sizes[b]));
    if (!blocks[b].base) {
      for (const NameBlock& had : blocks)
        std::free(had.base);
      throw std::bad_alloc();
    }
  }
  name_blocks_ = std::move(blocks);
  {
    std::lock_guard lock(mu_);
    p.made = true;
  }
  wanted_.notify_all();
}

void StatusBacklog::LayBlock(std::size_t b) {
  Placing& p = *placing_;
  LayOut(p.refs, b * kNameBlock, std::min<std::size_t>(p.refs.size(), (b + 1) * kNameBlock),
         name_blocks_[b].base);
  if (p.laid.fetch_add(1, std::memory_order_acq_rel) + 1 == p.sizes.size()) {
    // The last block: the names in the directory's order go.
    std::vector<std::uint32_t>().swap(p.refs);
    names_.Clear();
    first_.clear();
  }
}

void StatusBacklog::Place() {
  Placing& p = *placing_;
  const std::size_t blocks = p.sizes.size();
  auto closing = [&] { return closing_.load(std::memory_order_relaxed); };
  for (std::size_t b; !closing() && (b = p.next_sized.fetch_add(1)) < blocks;)
    SizeBlock(b);
  {
    std::unique_lock lock(mu_);
    wanted_.wait(lock, [&] { return closing() || p.made; });
  }
  for (std::size_t b; !closing() && (b = p.next_laid.fetch_add(1)) < blocks;)
    LayBlock(b);
}

void StatusBacklog::Tend() {
  if (placing_ && !placing_->made &&
      placing_->sized.load(std::memory_order_acquire) == placing_->sizes.size())
    MakeBlocks();
}

void StatusBacklog::AwaitNames() {
  if (!placing_ || names_ready_)
    return;
  // Whatever is left is laid out here; the blocks in the placers' hands are
  // done once they are the pool's again, which they are before anything else
  // of this backlog is lent.
  LayOutWithPlacers();
  placers_.Wait();
  names_ready_ = true;
}

void StatusBacklog::LayOutWithPlacers() {
  Placing& p = *placing_;
  const std::size_t blocks = p.sizes.size();
  IdleTicker idle(kIdleEveryNames);
  for (std::size_t b; (b = p.next_sized.fetch_add(1)) < blocks; idle.Tick(kNameBlock))
    SizeBlock(b);
  // A thread of the pool finishes the block in hand: a millisecond at most.
  while (p.sized.load(std::memory_order_acquire) < blocks)
    std::this_thread::yield();
  if (!p.made)
    MakeBlocks();
  for (std::size_t b; (b = p.next_laid.fetch_add(1)) < blocks; idle.Tick(kNameBlock))
    LayBlock(b);
}

const char* StatusBacklog::PlacedName(std::uint32_t place, Reader& reader) const {
  const char* at;
  std::uint32_t from;
  if (reader.place != UINT32_MAX && reader.place + 1 == place && (place & kNameRunMask) != 0) {
    at = reader.next;  // the next record on from the name in hand
    from = place;
  } else {
    const NameBlock& b = name_blocks_[place / kNameBlock];
    at = b.base + run_at_[place >> kNameRunShift];
    from = place & ~kNameRunMask;
  }
  for (std::uint32_t p = from; p <= place; ++p) {
    const auto shared = static_cast<unsigned char>(*at++);
    const std::size_t rest = std::strlen(at);
    reader.name.resize(shared);
    reader.name.append(at, rest);
    at += rest + 1;
  }
  reader.place = place;
  reader.next = at;
  return reader.name.c_str();
}

std::uint32_t StatusBacklog::RunsOf(std::uint32_t places) {
  return (places + kRun - 1) >> kRunShift;
}

std::uint32_t StatusBacklog::RunSize(std::uint32_t run) const {
  return std::min(kRun, size() - (run << kRunShift));
}

void StatusBacklog::Lend(unsigned count, void (StatusBacklog::*body)()) {
  // Fewer threads when the pool has none to spare: the caller reads what
  // they do not.
  crew_.Lend(count, [this, body] { (this->*body)(); });
}

void StatusBacklog::Start() {
  if (started_)
    return;
  AwaitNames();
  started_ = true;
  Lend(size() <= kTakenAtOnce ? std::min(workers_, 1u) : workers_, &StatusBacklog::Work);
  if (crew_.lent() == 0)
    workers_ = 0;
}

bool StatusBacklog::Claim(std::uint32_t place, Reader& reader) {
  std::uint8_t expected = Unread;
  if (!states_[place].compare_exchange_strong(expected, Reading, std::memory_order_acquire))
    return false;
  EntryFacts f;
  StatEntry(ctx_, reader.packer, PlacedName(place, reader), types_[place], f);
  std::atomic<Run*>& slot = runs_[place >> kRunShift];
  Run* run = slot.load(std::memory_order_acquire);
  if (!run) {
    auto fresh = std::make_unique_for_overwrite<Run>();
    if (slot.compare_exchange_strong(run, fresh.get(), std::memory_order_acq_rel))
      run = fresh.release();
  }
  run->late[place & (kRun - 1)] = {f.size, f.stamp, f.tag};
  states_[place].store(static_cast<std::uint8_t>(Kept | (f.attr & ~kStateBits)),
                       std::memory_order_release);
  return true;
}

void StatusBacklog::Taken(std::uint32_t place) {
  if (taken_[place])
    return;
  taken_[place] = true;
  const std::uint32_t run = place >> kRunShift;
  // Runs taken whole go once the caller takes from another: a record is
  // often completed twice in a row, by find next and by its caller.
  for (std::uint32_t done : runs_taken_) {
    if (done != run)
      delete runs_[done].exchange(nullptr, std::memory_order_relaxed);
  }
  std::erase_if(runs_taken_, [&](std::uint32_t done) { return done != run; });
  if (++taken_in_run_[run] == RunSize(run))
    runs_taken_.push_back(run);
}

EntryFacts StatusBacklog::Take(std::uint32_t place) {
  const std::uint8_t state = states_[place].load(std::memory_order_acquire);
  const Run* run = runs_[place >> kRunShift].load(std::memory_order_acquire);
  EntryFacts f;
  if ((state & kStateBits) == Kept && run) {
    const Late& late = run->late[place & (kRun - 1)];
    f.attr = state & ~kStateBits;
    f.size = late.size;
    f.stamp = late.stamp;
    f.tag = late.tag;
  } else {
    // Let go already, or never kept: read again.
    AwaitNames();
    StatEntry(ctx_, reader_.packer, PlacedName(place, reader_), types_[place], f);
    CountStatusCalls(1);
  }
  Taken(place);
  return f;
}

std::uint64_t StatusBacklog::ServeWanted(Reader& reader) {
  const std::uint32_t first = wanted_first_.load(std::memory_order_acquire);
  const std::uint32_t end = std::min(wanted_end_.load(std::memory_order_acquire), size());
  std::uint64_t calls = 0;
  for (std::uint32_t place = first; place < end; ++place) {
    if (closing_.load(std::memory_order_relaxed))
      break;
    calls += Claim(place, reader);
  }
  return calls;
}

void StatusBacklog::Work() {
  Reader reader;
  std::uint64_t seen = 0;
  for (;;) {
    const std::uint32_t first = next_.fetch_add(kTakenAtOnce, std::memory_order_relaxed);
    if (first >= size())
      return;
    const std::uint32_t end = std::min(size(), first + kTakenAtOnce);
    std::uint64_t calls = 0;
    for (std::uint32_t place = first; place < end; ++place) {
      if (closing_.load(std::memory_order_relaxed))
        break;
      if (const std::uint64_t seq = wanted_seq_.load(std::memory_order_acquire); seq != seen) {
        seen = seq;
        calls += ServeWanted(reader);
      }
      calls += Claim(place, reader);
    }
    CountStatusCalls(calls);
    if (closing_.load(std::memory_order_relaxed))
      return;
  }
}

void StatusBacklog::Help() {
  Reader reader;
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
    CountStatusCalls(ServeWanted(reader));
    lock.lock();
  }
}

void StatusBacklog::Hasten(std::uint32_t first, std::uint32_t count) {
  const std::uint32_t end = std::min(size(), first + count);
  bool any = false;
  for (std::uint32_t place = first; place < end && !any; ++place)
    any = StateOf(place, std::memory_order_relaxed) == Unread;
  if (!any)
    return;
  AwaitNames();
  if (workers_ > 0)
    Start();
  else if (crew_.lent() == 0)
    Lend(kHelpersAlone, &StatusBacklog::Help);
  {
    std::lock_guard lock(mu_);
    wanted_first_.store(first, std::memory_order_relaxed);
    wanted_end_.store(end, std::memory_order_relaxed);
    wanted_seq_.fetch_add(1, std::memory_order_release);
  }
  wanted_.notify_all();
}

EntryFacts StatusBacklog::Read(std::uint32_t place) {
  AwaitNames();
  if (workers_ > 0)
    Start();
  if (Claim(place, reader_)) {
    CountStatusCalls(1);
  } else {
    // Another thread is on it: one status call at most.
    while (StateOf(place, std::memory_order_acquire) == Reading)
      std::this_thread::yield();
  }
  return Take(place);
}

std::optional<EntryFacts> StatusBacklog::IfRead(std::uint32_t place) {
  const std::uint8_t state = StateOf(place, std::memory_order_acquire);
  if (state == Unread || state == Reading)
    return std::nullopt;
  return Take(place);
}

}  // namespace pickfile
