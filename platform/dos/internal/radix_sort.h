// An in-place most-significant-digit radix sort (American flag sort), on one
// thread or shared among a few.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "internal/worker_threads.h"

namespace pickfile {

namespace radix_detail {

// Ranges this short are sorted by insertion: a distributing pass costs more.
constexpr std::size_t kInsertionRange = 32;
// A pass over this many keys is long enough to be followed by between().
constexpr std::size_t kPassWorthACall = 16384;
// Fewer keys than this are sorted sooner than worker threads start.
constexpr std::size_t kWorthSharing = 16384;

template <std::size_t Bytes, typename T, typename ByteOf>
bool LessFrom(const T& a, const T& b, std::size_t d, ByteOf& byte_of) {
  for (; d < Bytes; ++d) {
    std::uint8_t x = byte_of(a, d), y = byte_of(b, d);
    if (x != y)
      return x < y;
  }
  return false;
}

template <std::size_t Bytes, typename T, typename ByteOf>
void InsertionFrom(T* first, T* last, std::size_t d, ByteOf& byte_of) {
  for (T* i = first + 1; i < last; ++i) {
    T x = std::move(*i);
    T* j = i;
    for (; j > first && LessFrom<Bytes>(x, j[-1], d, byte_of); --j)
      *j = std::move(j[-1]);
    *j = std::move(x);
  }
}

using Counts = std::array<std::size_t, 256>;

template <typename T, typename ByteOf>
void CountAt(const T* first, const T* last, std::size_t d, ByteOf& byte_of, Counts& count) {
  count.fill(0);
  for (const T* p = first; p < last; ++p)
    ++count[byte_of(*p, d)];
}

// One distributing pass, at the first position from d where the keys are not
// all alike: the range is left in buckets by the byte there, whose sizes are
// in count. The position, or Bytes when every key is alike from d on.
// count_at(d, count) counts the keys by their byte at d.
template <std::size_t Bytes, typename T, typename ByteOf, typename Count>
std::size_t DistributeCounted(T* first,
                              T* last,
                              std::size_t d,
                              ByteOf& byte_of,
                              Counts& count,
                              Count count_at) {
  const auto n = static_cast<std::size_t>(last - first);
  for (; d < Bytes; ++d) {
    count_at(d, count);
    // Positions where every key has the same byte cost no move: generated
    // names share most of theirs.
    if (count[byte_of(*first, d)] != n)
      break;
  }
  if (d == Bytes)
    return d;
  Counts next, end;
  std::size_t at = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    next[b] = at;
    at += count[b];
    end[b] = at;
  }
  // Each key is swapped straight into its bucket's next free place.
  for (std::size_t b = 0; b < 256; ++b) {
    while (next[b] < end[b]) {
      T& here = first[next[b]];
      std::uint8_t c = byte_of(here, d);
      if (c == b)
        ++next[b];
      else
        std::swap(here, first[next[c]++]);
    }
  }
  return d;
}

template <std::size_t Bytes, typename T, typename ByteOf>
std::size_t Distribute(T* first, T* last, std::size_t d, ByteOf& byte_of, Counts& count) {
  return DistributeCounted<Bytes>(first, last, d, byte_of, count, [&](std::size_t at, Counts& c) {
    CountAt(first, last, at, byte_of, c);
  });
}

// Keys a thread counts at a time where the counting of one pass is shared.
constexpr std::size_t kCountBlock = 65536;

// As Distribute, the counting shared with up to `helpers` worker threads,
// each block of keys counted apart and the counts then added up; the moves
// stay on this thread, which calls between() after each block it counts.
template <std::size_t Bytes, typename T, typename ByteOf, typename Between>
std::size_t DistributeShared(T* first,
                             T* last,
                             std::size_t d,
                             ByteOf& byte_of,
                             Counts& count,
                             Between& between,
                             unsigned helpers) {
  const auto n = static_cast<std::size_t>(last - first);
  const std::size_t blocks = (n + kCountBlock - 1) / kCountBlock;
  if (blocks < 4)
    return Distribute<Bytes>(first, last, d, byte_of, count);
  std::vector<Counts> each(blocks);
  return DistributeCounted<Bytes>(first, last, d, byte_of, count, [&](std::size_t at, Counts& c) {
    ShareOut(
        blocks, helpers,
        [&](std::size_t b) {
          CountAt(first + b * kCountBlock, first + std::min(n, (b + 1) * kCountBlock), at, byte_of,
                  each[b]);
        },
        between);
    c.fill(0);
    for (const Counts& e : each) {
      for (std::size_t i = 0; i < 256; ++i)
        c[i] += e[i];
    }
  });
}

template <std::size_t Bytes, typename T, typename ByteOf, typename Between>
void SortFrom(T* first, T* last, std::size_t d, ByteOf& byte_of, Between& between) {
  const auto n = static_cast<std::size_t>(last - first);
  if (n < kInsertionRange) {
    InsertionFrom<Bytes>(first, last, d, byte_of);
    return;
  }
  Counts count;
  d = Distribute<Bytes>(first, last, d, byte_of, count);
  if (d == Bytes)
    return;
  if (n >= kPassWorthACall)
    between();
  std::size_t start = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    if (count[b] > 1)
      SortFrom<Bytes>(first + start, first + start + count[b], d + 1, byte_of, between);
    start += count[b];
  }
}

}  // namespace radix_detail

// Sorts keys of `Bytes` bytes, most significant first, read through
// byte_of(key, i), in place: no second array of keys is needed, which at a
// million entries is the difference that counts. Not stable: keys whose bytes
// are all equal end in any order, so a caller that needs an order among them
// makes it part of the bytes (an index, say). between() runs after each long
// pass, so long sorts can make the idle call.
template <std::size_t Bytes, typename T, typename ByteOf, typename Between>
void RadixSort(T* first, T* last, ByteOf byte_of, Between between) {
  if (last - first < 2)
    return;
  radix_detail::SortFrom<Bytes>(first, last, 0, byte_of, between);
}

// Sorts as RadixSort does, the work shared with up to `helpers` worker
// threads: this thread distributes the keys until each bucket is a small
// share of them (the threads count the keys of each large pass with it),
// then the buckets are sorted at once, the largest first.
// Keys that differ end in the order RadixSort gives them, whoever sorted them.
// byte_of must be safe to call from several threads; between() runs on this
// thread only.
template <std::size_t Bytes, typename T, typename ByteOf, typename Between>
void RadixSortShared(T* first, T* last, ByteOf byte_of, Between between, unsigned helpers) {
  using namespace radix_detail;
  const auto n = static_cast<std::size_t>(last - first);
  if (helpers == 0 || n < kWorthSharing) {
    RadixSort<Bytes>(first, last, byte_of, between);
    return;
  }
  struct Part {
    T* first;
    T* last;
    std::size_t d;
    std::size_t size() const { return static_cast<std::size_t>(last - first); }
  };
  const std::size_t share = std::max(n / (8 * (helpers + 1)), kInsertionRange);
  std::vector<Part> parts, todo{{first, last, 0}};
  while (!todo.empty()) {
    Part p = todo.back();
    todo.pop_back();
    if (p.size() <= share) {
      parts.push_back(p);
      continue;
    }
    Counts count;
    std::size_t d = DistributeShared<Bytes>(p.first, p.last, p.d, byte_of, count, between, helpers);
    between();
    if (d == Bytes)
      continue;
    T* at = p.first;
    for (std::size_t b = 0; b < 256; ++b) {
      if (count[b] > 1)
        todo.push_back({at, at + count[b], d + 1});
      at += count[b];
    }
  }
  std::sort(parts.begin(), parts.end(),
            [](const Part& a, const Part& b) { return a.size() > b.size(); });
  ShareOut(
      parts.size(), helpers,
      [&](std::size_t i) {
        auto none = [] {};
        SortFrom<Bytes>(parts[i].first, parts[i].last, parts[i].d, byte_of, none);
      },
      between);
}

template <std::size_t Bytes, typename T, typename ByteOf, typename Between>
void RadixSort(std::vector<T>& v, ByteOf byte_of, Between between) {
  RadixSort<Bytes>(v.data(), v.data() + v.size(), byte_of, between);
}

template <std::size_t Bytes, typename T, typename ByteOf>
void RadixSort(std::vector<T>& v, ByteOf byte_of) {
  RadixSort<Bytes>(v, byte_of, [] {});
}

}  // namespace pickfile
