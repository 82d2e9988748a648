// A stable least-significant-digit radix sort.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pickfile {

// Sorts keys of `Bytes` bytes, most significant first, read through
// byte_of(key, i). Positions where every key has the same byte cost no pass:
// generated names share most of theirs. between() runs after each pass, so
// long sorts can make the idle call.
template <std::size_t Bytes, typename T, typename ByteOf, typename Between>
void RadixSort(std::vector<T>& v, ByteOf byte_of, Between between) {
  if (v.size() < 2)
    return;
  std::vector<std::array<std::uint32_t, 256>> counts(Bytes);
  for (const T& x : v) {
    for (std::size_t i = 0; i < Bytes; ++i)
      ++counts[i][byte_of(x, i)];
  }
  std::vector<T> spare;
  for (std::size_t i = Bytes; i-- > 0;) {
    std::array<std::uint32_t, 256>& c = counts[i];
    if (c[byte_of(v[0], i)] == v.size())
      continue;
    std::uint32_t at = 0;
    for (std::uint32_t& n : c)
      at += std::exchange(n, at);
    spare.resize(v.size());
    for (const T& x : v)
      spare[c[byte_of(x, i)]++] = x;
    v.swap(spare);
    between();
  }
}

template <std::size_t Bytes, typename T, typename ByteOf>
void RadixSort(std::vector<T>& v, ByteOf byte_of) {
  RadixSort<Bytes>(v, byte_of, [] {});
}

}  // namespace pickfile
