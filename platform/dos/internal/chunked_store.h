// Storage that grows in pieces that never move: growing costs no copy, and
// what is stored stays where it was put.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pickfile {

// A growing array in fixed chunks of 2^Shift; indexing stays a shift and a
// mask. Mapped: each chunk is pages of its own, given back whole when it
// goes, for a large array that goes before others are made (the allocator
// would keep its room, which blocks of other sizes seldom fill).
template <typename T, std::size_t Shift = 10, bool Mapped = false>
class ChunkedArray {
 public:
  void push_back(const T& v) {
    if ((size_ & kMask) == 0)
      chunks_.push_back(NewChunk());
    chunks_.back()[size_ & kMask] = v;
    ++size_;
  }
  // Room for n elements, left as they are, so that threads may each set their
  // own without a push in between.
  void Resize(std::size_t n) {
    while (chunks_.size() << kShift < n)
      chunks_.push_back(NewChunk());
    size_ = n;
  }
  T& operator[](std::size_t i) { return chunks_[i >> kShift][i & kMask]; }
  const T& operator[](std::size_t i) const { return chunks_[i >> kShift][i & kMask]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    std::vector<Chunk>().swap(chunks_);
    size_ = 0;
  }
  // Lets go of the chunks wholly before index i, which are never read again.
  void ReleaseBefore(std::size_t i) {
    for (std::size_t c = released_; c < (i >> kShift); ++c)
      chunks_[c].reset();
    released_ = std::max(released_, i >> kShift);
  }

 private:
  static constexpr std::size_t kShift = Shift;
  static constexpr std::size_t kChunk = std::size_t{1} << kShift;
  static constexpr std::size_t kMask = kChunk - 1;
  struct Free {
    void operator()(T* p) const {
      if constexpr (Mapped)
        munmap(p, kChunk * sizeof(T));
      else
        delete[] p;
    }
  };
  using Chunk = std::unique_ptr<T[], Free>;
  static Chunk NewChunk() {
    if constexpr (Mapped) {
      static_assert(std::is_trivially_destructible_v<T>);
      void* p = mmap(nullptr, kChunk * sizeof(T), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED)
        throw std::bad_alloc();
      return Chunk(static_cast<T*>(p));
    } else {
      return Chunk(new T[kChunk]);
    }
  }
  std::vector<Chunk> chunks_;
  std::size_t size_ = 0;
  std::size_t released_ = 0;  // chunks let go from the front
};

// Texts one after another in blocks; a text is always one piece. A reference
// is the block number and the offset in it.
class NameStore {
 public:
  std::uint32_t Add(std::string_view s) { return Add(s, {}); }
  // a then b, as one text.
  std::uint32_t Add(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() + b.size();
    if (blocks_.empty() || used_ + n > size_) {
      size_ = std::max(kBlock, n);
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(size_));
      used_ = 0;
    }
    char* at = blocks_.back().get() + used_;
    if (!a.empty())
      std::memcpy(at, a.data(), a.size());
    if (!b.empty())
      std::memcpy(at + a.size(), b.data(), b.size());
    auto ref = static_cast<std::uint32_t>((blocks_.size() - 1) << 16 | used_);
    used_ += n;
    return ref;
  }
  std::string_view Get(std::uint32_t ref, std::size_t len) const {
    return {blocks_[ref >> 16].get() + (ref & 0xFFFF), len};
  }
  void Clear() {
    std::vector<std::unique_ptr<char[]>>().swap(blocks_);
    used_ = size_ = 0;
  }

 private:
  static constexpr std::size_t kBlock = 16384;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = 0;
  std::size_t size_ = 0;
};

// A list of texts, kept as NameStore keeps them.
class TextList {
 public:
  void push_back(std::string_view s) {
    items_.push_back({store_.Add(s), static_cast<std::uint32_t>(s.size())});
  }
  std::size_t size() const { return items_.size(); }
  std::string_view operator[](std::size_t i) const {
    return store_.Get(items_[i].ref, items_[i].len);
  }

 private:
  struct Item {
    std::uint32_t ref, len;
  };
  NameStore store_;
  std::vector<Item> items_;
};

}  // namespace pickfile
