// Directory search (4Eh, 4Fh): the whole directory is read at find first and
// the matches kept in the list's order until find next has handed them out.
#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>

#include <pickfile/platform/ascii_case.h>
#include <pickfile/platform/dos/dos_fs.h>
#include "internal/dir_reader.h"
#include "internal/dos_mask.h"
#include "internal/held_names.h"
#include "internal/idle_ticker.h"
#include "internal/radix_sort.h"
#include "internal/resolve.h"
#include "internal/stat_pool.h"

namespace pickfile {

namespace {

constexpr std::size_t kMaxKeptSearches = 8;

// The list's key: the base padded to 8, "." and the extension padded to 4,
// letters folded, packed big-endian so that two integer compares order it;
// then the entry's place in the directory, so that equal keys keep the
// directory's order.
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

SortKey KeyOf(std::string_view name, std::uint32_t at) {
  unsigned char k[12];
  std::memset(k, ' ', sizeof k);
  std::size_t dot = std::min(name.find('.'), name.size());
  for (std::size_t i = 0; i < dot && i < 8; ++i)
    k[i] = AsciiUpper(static_cast<unsigned char>(name[i]));
  for (std::size_t i = dot; i < name.size() && i - dot < 4; ++i)
    k[8 + i - dot] = AsciiUpper(static_cast<unsigned char>(name[i]));
  SortKey key{0, 0, at};
  for (int i = 0; i < 8; ++i)
    key.hi = key.hi << 8 | k[i];
  for (int i = 8; i < 12; ++i)
    key.lo = key.lo << 8 | k[i];
  return key;
}

// What is still to be delivered: each entry is let go as it is handed out, so
// the search shrinks while the caller's list of entries grows.
using Entries = std::deque<FsFound>;

// The entries the attribute set admits (the mask was applied as they were
// read), in the list's order. Equal keys keep the directory's order (DOS
// names are unique with letters folded, so only a damaged directory could
// have any).
Entries Select(const std::string& dir, DirRead& r, std::uint16_t attr_set) {
  const std::uint8_t refused = (kAttrHidden | kAttrSystem | kAttrDirectory) & ~attr_set;
  IdleTicker idle(kIdleEveryNames);
  auto admitted = [&](std::uint32_t i) {
    const EntryFacts& f = r.Facts(i);
    return f.wanted && !(f.attr & refused);
  };
  std::size_t count = 0;
  for (std::uint32_t i = 0; i < r.size(); ++i)
    count += admitted(i);
  // Sized once: the peak of a large listing is reached here or in the naming.
  std::vector<SortKey> keys;
  keys.reserve(count);
  for (std::uint32_t i = 0; i < r.size(); ++i) {
    idle.Tick();
    if (admitted(i))
      keys.push_back(KeyOf(r.Name(i).View(), i));
  }
  RadixSortShared<SortKey::kBytes>(
      keys.data(), keys.data() + keys.size(),
      [](const SortKey& k, std::size_t i) { return SortKey::ByteOf(k, i); }, [] { IdleCall(); },
      StatThreads() - 1);
  // Only the order is kept while the entries are made: a quarter of the keys.
  std::vector<std::uint32_t> order(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    order[i] = keys[i].at;
  std::vector<SortKey>().swap(keys);
  // Gathered rather than permuted in place: independent reads overlap their
  // cache misses, a chain of moves would wait for each in turn.
  Entries sorted;
  for (std::uint32_t at : order) {
    idle.Tick();
    const EntryFacts& f = r.Facts(at);
    FsFound& e = sorted.emplace_back();
    e.attr = f.attr;
    e.stamp = f.stamp;
    e.size = f.size;
    std::memcpy(e.name, r.Name(at).text, sizeof e.name);
  }
  // What the list will show is what its names resolve to; taken once the
  // keys are gone, so as not to raise the peak.
  TheHeldNames().HoldListing(dir, ShownListing::Of(r, admitted));
  return sorted;
}

struct Search {
  std::uint32_t handle = 0;
  Entries found;
};

// A search has no closing call, so the states of abandoned ones are bounded.
std::deque<std::unique_ptr<Search>> g_searches;
std::uint32_t g_last_handle = 0;

std::uint32_t NewHandle() {
  if (++g_last_handle == 0)
    ++g_last_handle;
  return g_last_handle;
}

}  // namespace

std::uint16_t FsFindFirst(const char* zpath,
                          std::uint16_t attr_set,
                          std::uint32_t* handle,
                          FsFound* out) {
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
  auto search = std::make_unique<Search>();
  {
    FsOutcome<DirRead> read = ReadDirectory(where.value, mask, attr_set);
    if (!read.ok())
      return read.code;
    search->found = Select(where.value, read.value, attr_set);
  }
  if (search->found.empty())
    return kDosNoMoreFiles;

  *out = search->found.front();
  search->found.pop_front();
  search->handle = NewHandle();
  *handle = search->handle;
  // A search that has delivered everything needs no state: find next on its
  // handle reports no more files.
  if (!search->found.empty()) {
    if (g_searches.size() >= kMaxKeptSearches)
      g_searches.pop_front();
    g_searches.push_back(std::move(search));
  }
  return kDosOk;
}

std::uint16_t FsFindNext(std::uint32_t handle, FsFound* out) {
  auto it = std::find_if(g_searches.begin(), g_searches.end(),
                         [&](const std::unique_ptr<Search>& s) { return s->handle == handle; });
  if (it == g_searches.end())
    return kDosNoMoreFiles;
  Search& s = **it;
  *out = s.found.front();
  s.found.pop_front();
  if (s.found.empty())
    g_searches.erase(it);
  return kDosOk;
}

void FsFindEnd(std::uint32_t handle) {
  auto it = std::find_if(g_searches.begin(), g_searches.end(),
                         [&](const std::unique_ptr<Search>& s) { return s->handle == handle; });
  if (it != g_searches.end())
    g_searches.erase(it);
}

std::size_t FsKeptSearches() {
  return g_searches.size();
}

}  // namespace pickfile
