#include "internal/dos_namer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include <pickfile/platform/ascii_case.h>
#include <pickfile/platform/dos/dos_fs.h>
#include "internal/alias_numbers.h"
#include "internal/idle_ticker.h"
#include "internal/radix_sort.h"
#include "internal/stat_pool.h"
#include "internal/worker_threads.h"

namespace pickfile {

namespace {

// A host file name has at most 255 bytes; test input may be longer, and is
// ordered by as much as this (a record's skip keeps a flag in its top bit).
constexpr std::size_t kMaxHostName = 0x7FFF;
// Runs of names agreeing so far that are sorted by comparison rather than by
// another radix pass: a file and its sidecar, say.
constexpr std::size_t kSmallRun = 64;

bool IsShort(const DosName& n) {
  return n.text[0] != '\0' && !IsDotName(n.text);
}

// Runs work(from, to) over [0, count) in blocks shared out to up to
// `helpers` of the pool's threads, each block about a millisecond of work.
void InBlocks(std::size_t count,
              unsigned helpers,
              const std::function<void(std::size_t, std::size_t)>& work) {
  constexpr std::size_t kBlock = 16384;
  if (count <= kBlock || helpers == 0) {
    work(0, count);
    return;
  }
  IdleTicker idle(kIdleEveryNames);
  ShareOut((count + kBlock - 1) / kBlock, helpers,
           [&](std::size_t b) { work(b * kBlock, std::min(count, (b + 1) * kBlock)); },
           [&] { idle.Tick(std::min(count, kBlock)); });
}

}  // namespace

NamePrep PrepareName(std::string_view host, std::string& cp) {
  NamePrep p;
  if (IsDotName(host)) {
    SetName(p.dos, host);
    return p;
  }
  ToCp437Substituting(host, cp);
  if (IsEightThree(cp)) {
    p.kind = NamePrep::Short;
    SetName(p.dos, cp);
    for (char c : cp) {
      p.lower = p.lower || (c >= 'a' && c <= 'z');
      p.upper = p.upper || (c >= 'A' && c <= 'Z');
      p.tilde = p.tilde || c == '~';
    }
    return p;
  }
  p.kind = NamePrep::Long;
  p.parts = PartsOf(cp);
  p.parts_hash = HashParts(p.parts);
  return p;
}

void DosNamer::Add(std::string_view host, const NamePrep& prep, const KeptHost* kept) {
  auto index = static_cast<std::uint32_t>(names_.size());
  names_.push_back(prep.dos);
  switch (prep.kind) {
    case NamePrep::Dot:
      break;
    case NamePrep::Short:
      lower_shorts_ += prep.lower;
      upper_shorts_ += prep.upper;
      if (prep.tilde)
        tilde_shorts_.push_back(index);
      break;
    case NamePrep::Long:
      names_[index].text[0] = '\0';
      Queue(index, host, prep.parts, prep.parts_hash, kept_store_ ? kept : nullptr);
      break;
  }
}

std::uint32_t DosNamer::GroupOf(const AliasParts& parts, std::uint64_t hash) {
  group_table_.Reserve(groups_.size() + 1, [&](std::uint32_t g) { return HashParts(groups_[g]); });
  SlotTable::Slot& s =
      group_table_.Find(hash, [&](std::uint32_t g) { return groups_[g] == parts; });
  if (s.Empty()) {
    SlotTable::Put(s, static_cast<std::uint32_t>(groups_.size()), hash);
    groups_.push_back(parts);
  }
  return s.Index();
}

// Generated names share long prefixes: the part a name shares with all the
// names queued so far is not stored again.
void DosNamer::Queue(std::uint32_t index,
                     std::string_view host,
                     const AliasParts& parts,
                     std::uint64_t parts_hash,
                     const KeptHost* kept) {
  host = host.substr(0, kMaxHostName);
  if (longs_.empty()) {
    first_ = host;
    common_ = host.size();
  } else {
    std::string_view shared = std::string_view(first_).substr(0, common_);
    auto ends = std::mismatch(shared.begin(), shared.end(), host.begin(), host.end());
    common_ = static_cast<std::size_t>(ends.first - shared.begin());
  }
  Long l{index, 0, GroupOf(parts, parts_hash), static_cast<std::uint16_t>(host.size()), 0};
  if (kept) {
    l.ref = kept->ref;
    l.skip =
        static_cast<std::uint16_t>(std::min<std::size_t>(kept->skip, host.size()) | Long::kKept);
  } else {
    l.ref = hosts_.Add(host.substr(common_));
    l.skip = static_cast<std::uint16_t>(common_);
  }
  longs_.push_back(l);
}

const char* DosNamer::RestOf(const Long& l) const {
  const NameStore& store = (l.skip & Long::kKept) ? *kept_store_ : hosts_;
  return store.Get(l.ref, l.host_len - l.Skip()).data();
}

// Of names equal with a to z folded, the first in byte order keeps its name;
// the others wait for aliases. Such twins differ in the case of a letter, so
// one of them holds a to z and another A to Z: a directory whose short names
// are all of one case has none. A name with A to Z alone is twin only to
// names with a to z, so only those go into the table.
void DosNamer::SettleTwins() {
  if (lower_shorts_ == 0 || upper_shorts_ == 0)
    return;
  auto has_lower = [](const DosName& n) {
    return std::any_of(n.text, n.text + std::strlen(n.text),
                       [](char c) { return c >= 'a' && c <= 'z'; });
  };
  SlotTable twins(lower_shorts_);
  IdleTicker idle(kIdleEveryNames);
  for (bool lower : {true, false}) {
    for (std::uint32_t i = 0; i < names_.size(); ++i) {
      idle.Tick();
      if (!IsShort(names_[i]) || has_lower(names_[i]) != lower)
        continue;
      std::string_view name = names_[i].View();
      std::uint64_t hash = HashFolded(name);
      SlotTable::Slot& s =
          twins.Find(hash, [&](std::uint32_t j) { return EqualFolded(names_[j].View(), name); });
      if (s.Empty()) {
        if (lower)
          SlotTable::Put(s, i, hash);
        continue;
      }
      // Twins differ only in the case of letters, so the byte order of their
      // code page names is the byte order of their host names.
      std::uint32_t j = s.Index();
      std::uint32_t later = name < names_[j].View() ? j : i;
      if (later == j)
        SlotTable::Put(s, i, hash);
      std::string later_cp(names_[later].View());
      AliasParts parts = PartsOf(later_cp);
      Queue(later, ToHost(later_cp), parts, HashParts(parts));
      names_[later].text[0] = '\0';
    }
  }
}

void DosNamer::Finish() {
  SettleTwins();
  if (longs_.empty())
    return;
  // Aliases are numbered in host byte order, so the same directory always
  // gives the same aliases.
  std::vector<ChunkKey> order = LongsInHostOrder();
  Number(order);
}

void DosNamer::Number(std::vector<ChunkKey>& order) {
  AliasNumbers numbers;
  IdleTicker idle(kIdleEveryNames);
  // A short name that became a twin's alias is no longer taken.
  for (std::uint32_t i : tilde_shorts_) {
    if (IsShort(names_[i]))
      numbers.Note(names_[i].View());
  }
  // Each base and extension counts on from its last number, never from 1.
  std::vector<AliasNumbers::Cursor> cursors(groups_.size());
  const unsigned helpers = StatThreads() - 1;
  if (helpers == 0) {
    for (const ChunkKey& k : order) {
      idle.Tick();
      const AliasParts& parts = groups_[k.lo];
      MakeAlias(parts, numbers.Claim(parts, cursors[k.lo]), names_[k.hi].text);
    }
    return;
  }
  // The numbers depend on one another and are claimed in order; writing the
  // aliases, each into its own entry's name scattered over the directory's
  // order, is shared out. The key's sort position is no longer needed and
  // holds the number.
  for (ChunkKey& k : order) {
    idle.Tick();
    k.at = numbers.Claim(groups_[k.lo], cursors[k.lo]);
  }
  InBlocks(order.size(), helpers, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const ChunkKey& k = order[i];
      MakeAlias(groups_[k.lo], k.at, names_[k.hi].text);
    }
  });
}

unsigned char DosNamer::ByteAt(const Long& l, std::size_t d) const {
  if (d >= l.host_len)
    return 0;
  if (d < l.Skip())
    return static_cast<unsigned char>(((l.skip & Long::kKept) ? *kept_first_ : first_)[d]);
  return static_cast<unsigned char>(RestOf(l)[d - l.Skip()]);
}

std::uint64_t DosNamer::ChunkAt(const Long& l, std::size_t d) const {
  std::uint64_t c = 0;
  if (d >= l.Skip() && d + 8 <= l.host_len) {
    std::memcpy(&c, RestOf(l) + (d - l.Skip()), 8);
    if constexpr (std::endian::native == std::endian::little)
      c = __builtin_bswap64(c);
  } else {
    for (std::size_t i = d; i < d + 8; ++i)
      c = c << 8 | ByteAt(l, i);
  }
  return c;
}

void DosNamer::SetChunk(ChunkKey& k, std::size_t d) const {
  std::uint64_t c = ChunkAt(longs_[k.at], d);
  k.hi = static_cast<std::uint32_t>(c >> 32);
  k.lo = static_cast<std::uint32_t>(c);
}

// Whether a's name sorts before b's, the two agreeing in their first d bytes.
bool DosNamer::LessFrom(const Long& a, const Long& b, std::size_t d) const {
  for (;; d += 8) {
    std::uint64_t x = ChunkAt(a, d), y = ChunkAt(b, d);
    if (x != y)
      return x < y;
    // Equal so far: one that ends here is a prefix of the other, or both end.
    if (a.host_len <= d + 8 || b.host_len <= d + 8)
      return a.host_len < b.host_len;
  }
}

// Sorts keys, whose names agree in their first d bytes, by host name, eight
// bytes at a time: generated names share long prefixes, which a comparison of
// whole names would go through again at every step. helpers: the worker
// threads a large sort may share its work with.
void DosNamer::SortByHost(ChunkKey* first, ChunkKey* last, std::size_t d, unsigned helpers) const {
  InBlocks(static_cast<std::size_t>(last - first), helpers, [&](std::size_t from, std::size_t to) {
    for (ChunkKey* x = first + from; x < first + to; ++x)
      SetChunk(*x, d);
  });
  RadixSortShared<ChunkKey::kBytes>(
      first, last, [](const ChunkKey& k, std::size_t i) { return ChunkKey::ByteOf(k, i); },
      [] { IdleCall(); }, helpers);
  // Names that agree in these eight bytes as well go on at the next eight.
  for (ChunkKey* r = first; r < last;) {
    ChunkKey* end = r + 1;
    while (end < last && end->SameChunk(*r))
      ++end;
    // A name that fills these eight bytes exactly and ends is a prefix of one
    // that goes on, so the run is settled only when all of them end. A name
    // alone in its run is settled as it is, without a look at its record:
    // where most names differ by here, that look is a cache miss for each.
    auto goes_on = [&] {
      return std::any_of(r, end, [&](const ChunkKey& x) { return longs_[x.at].host_len > d + 8; });
    };
    if (end - r > 1 && goes_on()) {
      if (static_cast<std::size_t>(end - r) < kSmallRun) {
        std::sort(r, end, [&](const ChunkKey& a, const ChunkKey& b) {
          return LessFrom(longs_[a.at], longs_[b.at], d + 8);
        });
      } else {
        SortByHost(r, end, d + 8, helpers);
      }
    }
    r = end;
  }
}

// The long names in host byte order, as what the numbering needs of each:
// once sorted, the host names themselves are let go.
std::vector<DosNamer::ChunkKey> DosNamer::LongsInHostOrder() {
  std::vector<ChunkKey> keys(longs_.size());
  for (std::uint32_t i = 0; i < keys.size(); ++i)
    keys[i].at = i;
  // The prefix that all names share decides nothing.
  SortByHost(keys.data(), keys.data() + keys.size(), common_, StatThreads() - 1);
  hosts_.Clear();
  // The keys become the order in place, hi the entry and lo its group: an
  // order of its own, made while the names let go of are still the
  // process's, would be memory anew at the naming's peak. Blocks of
  // independent reads, which overlap their cache misses.
  InBlocks(keys.size(), StatThreads() - 1, [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const Long& l = longs_[keys[i].at];
      keys[i].hi = l.entry;
      keys[i].lo = l.group;
    }
  });
  longs_.clear();
  return keys;
}

std::vector<DosName> NameAll(const TextList& hosts) {
  DosNamer namer;
  IdleTicker idle(kIdleEveryNames);
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    idle.Tick();
    namer.Add(hosts[i]);
  }
  namer.Finish();
  std::vector<DosName> out(hosts.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = namer.Name(i);
  return out;
}

std::vector<FsNamePair> FsDosNames(const std::vector<std::string>& host_names) {
  std::vector<std::size_t> order(host_names.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });
  TextList hosts;
  for (const std::string& h : host_names)
    hosts.push_back(h);
  std::vector<DosName> dos = NameAll(hosts);
  std::vector<FsNamePair> out;
  out.reserve(order.size());
  for (std::size_t i : order)
    out.push_back({host_names[i], dos[i].text});
  return out;
}

std::string FsDosNameAlone(std::string_view host_name) {
  return DosNameAlone(host_name);
}

}  // namespace pickfile
