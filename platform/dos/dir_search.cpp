// Directory search (4Eh, 4Fh): the whole directory is read at find first and
// the matches kept in the list's order until find next has handed them out;
// a deferred search keeps the statuses it has yet to read until it is ended.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>

#include <pickfile/platform/ascii_case.h>
#include <pickfile/platform/dos/dos_fs.h>
#include "internal/dir_reader.h"
#include "internal/dos_mask.h"
#include "internal/dos_view.h"
#include "internal/held_names.h"
#include "internal/idle_ticker.h"
#include "internal/radix_sort.h"
#include "internal/resolve.h"
#include "internal/stat_pool.h"
#include "internal/status_backlog.h"
#include "internal/worker_pool.h"
#include "internal/worker_threads.h"

namespace pickfile {

namespace {

constexpr std::size_t kMaxKeptSearches = 8;
// Entries a thread selects at a time: about a millisecond of work.
constexpr std::size_t kSelectBlock = 16384;

// The list's key, then the entry's place in the directory, so that equal
// keys keep the directory's order. The key's words are held apart rather
// than as one FsListKey, whose padding would make a key of 24 bytes: a
// million of them are alive at once.
struct SortKey {
  std::uint64_t hi;
  std::uint32_t lo;
  std::uint32_t at;
  static constexpr std::size_t kBytes = 16;
  static std::uint8_t ByteOf(const SortKey& k, std::size_t i) {
    if (i < 8)
      return static_cast<std::uint8_t>(k.hi >> (56 - 8 * i));
    return static_cast<std::uint8_t>((i < 12 ? k.lo : k.at) >> (24 - 8 * (i % 4)));
  }
};
static_assert(sizeof(SortKey) == 16);

SortKey KeyOf(std::string_view name, std::uint32_t at) {
  std::size_t dot = std::min(name.find('.'), name.size());
  const FsListKey list = FsListKeyOf(name.substr(0, dot), name.substr(dot));
  return {list.hi, list.lo, at};
}

// The part of a complete record that its name and attributes leave out.
struct Status {
  std::int64_t size;
  std::uint32_t stamp;
};

// What is still to be delivered, in the answer's order: the names are those
// of the listing held as shown, beside them each record's attributes and,
// where it is complete when handed out, the rest of its status. What is
// handed out is let go a run at a time, so the search shrinks while the
// caller's list of entries grows.
class Entries {
 public:
  static constexpr std::uint8_t kComplete = 0x80;  // above every attribute bit

  // Room for count places, each then set once, by any thread; a search
  // whose records are all incomplete keeps no statuses.
  Entries(std::shared_ptr<ShownListing> names, std::size_t count, bool any_complete)
      : names_(std::move(names)) {
    attrs_.Resize(count);
    if (any_complete)
      statuses_.Resize(count);
  }
  void Set(std::uint32_t place,
           std::uint8_t attr,
           bool complete,
           std::int64_t size,
           std::uint32_t stamp) {
    attrs_[place] = static_cast<std::uint8_t>(attr | (complete ? kComplete : 0));
    if (complete)
      statuses_[place] = {size, stamp};
  }
  bool empty() const { return next_ == attrs_.size(); }
  // Hands out the next record; not empty.
  void Pop(FsFound& out) {
    const std::uint32_t place = next_++;
    const std::uint8_t a = attrs_[place];
    out = FsFound{};
    out.attr = a & ~kComplete;
    out.complete = (a & kComplete) != 0;
    out.place = place;
    std::memcpy(out.name, names_->DosAt(place), ShownListing::kDosBytes);
    if (out.complete) {
      out.size = statuses_[place].size;
      out.stamp = statuses_[place].stamp;
    }
    attrs_.ReleaseBefore(next_);
    if (statuses_.size() > next_)
      statuses_.ReleaseBefore(next_);
    if (empty())
      names_.reset();  // the listing is held as shown, or let go, elsewhere
  }

 private:
  std::shared_ptr<ShownListing> names_;
  ChunkedArray<std::uint8_t> attrs_;
  ChunkedArray<Status> statuses_;
  std::uint32_t next_ = 0;
};

void TakeFacts(const EntryFacts& f, FsFound& e) {
  e.attr = f.attr;
  e.stamp = f.stamp;
  e.size = f.size;
  e.complete = true;
}

struct Selected {
  std::unique_ptr<Entries> found;
  std::shared_ptr<ShownListing> shown;
  // A place names the same entry in the answer and in the backlog: the
  // directory index of the entry at each place.
  std::vector<std::uint32_t> order;
};

// The entries the attribute set admits (the mask was applied as they were
// read), in the list's order, and held as what dir's names now mean. Equal
// keys keep the directory's order (DOS names are unique with letters folded,
// so only a damaged directory could have any).
Selected Select(const std::string& dir, DirRead& r, std::uint16_t attr_set) {
  const std::uint8_t refused = (kAttrHidden | kAttrSystem | kAttrDirectory) & ~attr_set;
  auto admitted = [&](std::uint32_t i) {
    const EntryBatch::Mark& m = r.Mark(i);
    return m.wanted && !(m.attr & refused);
  };
  // The work is shared out in blocks of the directory's order, then of the
  // answer's; every block writes places of its own.
  const unsigned helpers = StatThreads() - 1;
  const auto entries = static_cast<std::uint32_t>(r.size());
  const std::size_t blocks = (entries + kSelectBlock - 1) / kSelectBlock;
  IdleTicker idle(kIdleEveryNames);
  auto between = [&] { idle.Tick(std::min<std::size_t>(entries, kSelectBlock)); };
  auto block_end = [&](std::size_t b) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(entries, (b + 1) * kSelectBlock));
  };
  std::vector<std::uint32_t> starts(blocks + 1, 0);  // the first key of each block
  std::vector<std::uint8_t> completes(blocks, 0);
  ShareOut(
      blocks, helpers,
      [&](std::size_t b) {
        for (auto i = static_cast<std::uint32_t>(b * kSelectBlock); i < block_end(b); ++i) {
          if (admitted(i)) {
            ++starts[b + 1];
            completes[b] |= !r.Mark(i).deferred;
          }
        }
      },
      between);
  for (std::size_t b = 0; b < blocks; ++b)
    starts[b + 1] += starts[b];
  // Sized once: the peak of a large listing is reached here or in the naming.
  std::vector<SortKey> keys(starts[blocks]);
  ShareOut(
      blocks, helpers,
      [&](std::size_t b) {
        SortKey* k = keys.data() + starts[b];
        for (auto i = static_cast<std::uint32_t>(b * kSelectBlock); i < block_end(b); ++i) {
          if (admitted(i))
            *k++ = KeyOf(r.Name(i).View(), i);
        }
      },
      between);
  RadixSortShared<SortKey::kBytes>(
      keys.data(), keys.data() + keys.size(),
      [](const SortKey& k, std::size_t i) { return SortKey::ByteOf(k, i); }, [] { IdleCall(); },
      helpers);
  // Only the order is kept while the entries are made: a quarter of the keys.
  std::vector<std::uint32_t> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    order[i] = keys[i].at;
  std::vector<SortKey>().swap(keys);
  // Gathered rather than permuted in place: independent reads overlap their
  // cache misses, a chain of moves would wait for each in turn. What the list
  // will show is what its names resolve to.
  const bool any_complete =
      std::any_of(completes.begin(), completes.end(), [](std::uint8_t c) { return c != 0; });
  Selected out{nullptr, std::make_shared<ShownListing>(), {}};
  out.found = std::make_unique<Entries>(out.shown, order.size(), any_complete);
  out.shown->Resize(order.size());
  ShareOut((order.size() + kSelectBlock - 1) / kSelectBlock, helpers,
           [&](std::size_t b) {
             const std::size_t end = std::min(order.size(), (b + 1) * kSelectBlock);
             for (std::size_t place = b * kSelectBlock; place < end; ++place) {
               const std::uint32_t at = order[place];
               const EntryFacts f = r.Facts(at);
               const auto p = static_cast<std::uint32_t>(place);
               out.found->Set(p, f.attr, !f.deferred, f.size, f.stamp);
               out.shown->Set(p, r.Name(at).View(), f.ino, f.deferred ? 0 : f.tag);
             }
           },
           between);
  TheHeldNames().HoldListing(dir, out.shown);
  if (r.later)
    out.order = std::move(order);
  return out;
}

struct Search {
  std::uint32_t handle = 0;
  std::unique_ptr<Entries> found;
  std::unique_ptr<StatusBacklog> later;  // deferred: kept until ended
  // Where the entries' marks go as their statuses come; gone once a newer
  // search of the directory, or of others, took its place.
  std::weak_ptr<ShownListing> shown;
};

// A status read after its record was handed out: into the record, and the
// entry's mark into what its name means.
void TakeLateFacts(const Search& s, const EntryFacts& f, FsFound& e) {
  TakeFacts(f, e);
  if (std::shared_ptr<ShownListing> shown = s.shown.lock())
    shown->SetTag(e.place, f.tag);
}

}  // namespace

// A search has no closing call, so the states of abandoned ones are bounded.
class OpenSearches {
 public:
  std::deque<std::unique_ptr<Search>> kept;
  std::uint32_t last_handle = 0;
};

namespace {

// The searches of the context in force, made with its first search.
OpenSearches& TheSearches() {
  std::shared_ptr<OpenSearches>& s = TheDosView().searches;
  if (!s)
    s = std::make_shared<OpenSearches>();
  return *s;
}

using SearchList = std::deque<std::unique_ptr<Search>>;

SearchList& Kept() {
  return TheSearches().kept;
}

SearchList::iterator Find(SearchList& kept, std::uint32_t handle) {
  return std::find_if(kept.begin(), kept.end(),
                      [&](const std::unique_ptr<Search>& s) { return s->handle == handle; });
}

// Makes room among the kept searches: the oldest abandoned one goes. A
// deferred search is ended by its caller, so it goes only when every kept
// search is one.
void Evict(SearchList& kept) {
  auto it = std::find_if(kept.begin(), kept.end(),
                         [](const std::unique_ptr<Search>& s) { return !s->later; });
  kept.erase(it != kept.end() ? it : kept.begin());
}

std::uint32_t NewHandle() {
  std::uint32_t& last = TheSearches().last_handle;
  if (++last == 0)
    ++last;
  return last;
}

}  // namespace

FsListKey FsListKeyOf(std::string_view base, std::string_view ext) {
  FsListKey key;
  for (std::size_t i = 0; i < 8; ++i)
    key.hi =
        key.hi << 8 | (i < base.size() ? AsciiUpper(static_cast<unsigned char>(base[i])) : ' ');
  for (std::size_t i = 0; i < 4; ++i)
    key.lo = key.lo << 8 | (i < ext.size() ? AsciiUpper(static_cast<unsigned char>(ext[i])) : ' ');
  return key;
}

std::uint16_t FsFindFirst(const char* zpath,
                          std::uint16_t attr_set,
                          std::uint32_t* handle,
                          FsFound* out,
                          FsCompletion completion) {
  FsOutcome<std::string_view> rest = StripDrive(zpath);
  if (!rest.ok())
    return rest.code;
  SplitPath split = SplitLast(rest.value);
  FsOutcome<std::string> where = ResolveRest(split.dir);
  if (!where.ok())
    return kDosPathNotFound;
  if (split.last.empty())
    return kDosNoMoreFiles;

  const DosMask mask(split.last);
  TheHeldNames().Forget(where.value);
  // The statting, the sorts and the statuses read behind the list share the
  // pool's threads, started once for the whole search.
  WorkerPool::Lease threads;
  auto search = std::make_unique<Search>();
  std::vector<std::uint32_t> order;
  {
    FsOutcome<DirRead> read = ReadDirectory(where.value, mask, attr_set, completion);
    if (!read.ok())
      return read.code;
    Selected selected = Select(where.value, read.value, attr_set);
    search->found = std::move(selected.found);
    search->shown = selected.shown;
    order = std::move(selected.order);
    if (read.value.later && !order.empty())
      search->later = std::move(read.value.later);
  }
  // Once the reading is let go: the backlog lays its names out anew.
  if (search->later)
    search->later->SetOrder(std::move(order));
  if (search->found->empty())
    return kDosNoMoreFiles;

  search->found->Pop(*out);
  if (search->found->empty() && search->later)
    search->later->Start();
  search->handle = NewHandle();
  *handle = search->handle;
  // A search of complete records that has delivered everything needs no
  // state: find next on its handle reports no more files.
  if (!search->found->empty() || search->later) {
    SearchList& kept = Kept();
    if (kept.size() >= kMaxKeptSearches)
      Evict(kept);
    kept.push_back(std::move(search));
  }
  return kDosOk;
}

std::uint16_t FsFindNext(std::uint32_t handle, FsFound* out) {
  SearchList& kept = Kept();
  auto it = Find(kept, handle);
  if (it == kept.end() || (*it)->found->empty())
    return kDosNoMoreFiles;
  Search& s = **it;
  if (s.later)
    s.later->Tend();
  s.found->Pop(*out);
  if (!out->complete) {
    if (std::optional<EntryFacts> f = s.later->IfRead(out->place))
      TakeLateFacts(s, *f, *out);
  }
  if (s.found->empty()) {
    if (!s.later)
      kept.erase(it);
    else
      s.later->Start();
  }
  return kDosOk;
}

std::uint16_t FsFindComplete(std::uint32_t handle, FsFound* found) {
  SearchList& kept = Kept();
  auto it = Find(kept, handle);
  if (it == kept.end() || !(*it)->later || found->place >= (*it)->later->size())
    return kDosNoMoreFiles;
  TakeLateFacts(**it, (*it)->later->Read(found->place), *found);
  return kDosOk;
}

void FsFindHasten(std::uint32_t handle, std::uint32_t first, std::uint32_t count) {
  SearchList& kept = Kept();
  auto it = Find(kept, handle);
  if (it != kept.end() && (*it)->later)
    (*it)->later->Hasten(first, count);
}

bool FsFindCompleted(std::uint32_t handle, FsFound* found) {
  SearchList& kept = Kept();
  auto it = Find(kept, handle);
  if (it == kept.end() || !(*it)->later || found->place >= (*it)->later->size())
    return false;
  std::optional<EntryFacts> f = (*it)->later->IfRead(found->place);
  if (f)
    TakeLateFacts(**it, *f, *found);
  return f.has_value();
}

bool FsFindInBackground(std::uint32_t handle) {
  SearchList& kept = Kept();
  auto it = Find(kept, handle);
  return it != kept.end() && (*it)->later && (*it)->later->InBackground();
}

void FsFindEnd(std::uint32_t handle) {
  SearchList& kept = Kept();
  auto it = Find(kept, handle);
  if (it != kept.end())
    kept.erase(it);
}

std::size_t FsKeptSearches() {
  return Kept().size();
}

}  // namespace pickfile
