// The radix sort shared with worker threads gives the order of a plain sort,
// for keys that differ early, late, hardly or not at all, whatever the number
// of threads, and lets an exception from the caller's step through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "internal/radix_sort.h"

namespace pickfile {

namespace {

struct Key {
  std::uint64_t hi;
  std::uint32_t lo;
  std::uint32_t at;  // makes every key unique, as the searches' keys are
  static constexpr std::size_t kBytes = 16;
  static std::uint8_t ByteOf(const Key& k, std::size_t i) {
    if (i < 8)
      return static_cast<std::uint8_t>(k.hi >> (56 - 8 * i));
    return static_cast<std::uint8_t>((i < 12 ? k.lo : k.at) >> (24 - 8 * (i % 4)));
  }
  bool operator<(const Key& o) const { return std::tie(hi, lo, at) < std::tie(o.hi, o.lo, o.at); }
  bool operator==(const Key& o) const = default;
};

// Enough keys that a pass's counting is shared out in several blocks.
constexpr std::size_t kKeys = 300000;

struct Shape {
  const char* name;
  // The key's first word from a random number: which bytes of it vary.
  std::uint64_t (*hi)(std::uint64_t);
};

const Shape kShapes[] = {
    {"random", [](std::uint64_t r) { return r; }},
    // Generated names: the first bytes alike, the rest differ.
    {"shared_prefix",
     [](std::uint64_t r) -> std::uint64_t { return 0x46494C45ull << 32 | (r >> 32); }},
    // Two values only, the rest decided by the later words.
    {"two_values",
     [](std::uint64_t r) -> std::uint64_t { return (r & 1 ? 0x4131ull : 0x4130ull) << 48; }},
    {"all_alike", [](std::uint64_t) -> std::uint64_t { return 0x434F4D4D4F4E7E31ull; }},
};

std::vector<Key> MakeKeys(const Shape& shape, std::size_t n) {
  std::mt19937_64 rng(20);
  std::vector<Key> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t r = rng();
    keys[i] = {shape.hi(r), static_cast<std::uint32_t>(rng() % 7), static_cast<std::uint32_t>(i)};
  }
  std::shuffle(keys.begin(), keys.end(), rng);
  return keys;
}

TEST(RadixSortSharedTest, GivesThePlainOrderForEveryShapeAndThreadCount) {
  for (const Shape& shape : kShapes) {
    const std::vector<Key> input = MakeKeys(shape, kKeys);
    std::vector<Key> expected = input;
    std::sort(expected.begin(), expected.end());
    for (unsigned helpers : {0u, 1u, 3u, 7u}) {
      SCOPED_TRACE(testing::Message() << shape.name << ", " << helpers << " helper(s)");
      std::vector<Key> keys = input;
      RadixSortShared<Key::kBytes>(
          keys.data(), keys.data() + keys.size(), Key::ByteOf, [] {}, helpers);
      EXPECT_TRUE(keys == expected);
    }
  }
}

// A break during the sort unwinds it from the caller's step: the helpers end
// first, and the keys are still the same keys.
TEST(RadixSortSharedTest, AnExceptionFromTheCallersStepEndsTheSort) {
  std::vector<Key> keys = MakeKeys(kShapes[1], kKeys);
  std::vector<Key> before = keys;
  int calls = 0;
  auto between = [&] {
    if (++calls == 2)
      throw std::runtime_error("break");
  };
  EXPECT_THROW(
      RadixSortShared<Key::kBytes>(keys.data(), keys.data() + keys.size(), Key::ByteOf, between, 3),
      std::runtime_error);
  std::sort(keys.begin(), keys.end());
  std::sort(before.begin(), before.end());
  EXPECT_TRUE(keys == before);
}

}  // namespace

}  // namespace pickfile
