// An open-addressing table of indices whose keys live elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pickfile {

// Each slot keeps half of the key's hash too, so a probe seldom has to look
// at the key itself (a cache miss in a large directory). Sized for `items`
// entries at most, it never fills; Reserve grows one that starts small.
class SlotTable {
 public:
  struct Slot {
    std::uint32_t index_plus_1 = 0;  // 0: empty
    std::uint32_t check = 0;
    bool Empty() const { return index_plus_1 == 0; }
    std::uint32_t Index() const { return index_plus_1 - 1; }
  };

  explicit SlotTable(std::size_t items) {
    std::size_t cap = 16;
    while (cap < items * 2)
      cap <<= 1;
    slots_.assign(cap, Slot{});
    mask_ = cap - 1;
  }
  // The slot holding an index for which same() holds, or the empty slot where
  // such an index belongs.
  template <typename Same>
  Slot& Find(std::uint64_t hash, Same same) {
    auto check = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& s = slots_[at];
      if (s.Empty() || (s.check == check && same(s.Index())))
        return s;
    }
  }
  static void Put(Slot& s, std::uint32_t index, std::uint64_t hash) {
    s.index_plus_1 = index + 1;
    s.check = static_cast<std::uint32_t>(hash >> 32);
  }
  // Makes room for `items` indices, rehashing what the table holds through
  // hash_of(index). Call before Find of a new key.
  template <typename HashOf>
  void Reserve(std::size_t items, HashOf hash_of) {
    if (items * 2 <= slots_.size())
      return;
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.Empty())
        continue;
      std::size_t at = hash_of(s.Index()) & mask_;
      while (!slots_[at].Empty())
        at = (at + 1) & mask_;
      slots_[at] = s;
    }
  }

 private:
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Hashes for the table: FNV-1a over the bytes with a to z folded, mixed so
// that the low bits (the slot) and the high bits (the check) both vary.
inline std::uint64_t MixHash(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  return h;
}

}  // namespace pickfile
