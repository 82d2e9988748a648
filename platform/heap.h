// The program's heap: the language's allocator with counters kept here, so
// that "free memory" and "largest free block" have DOS-like answers and the
// failure paths can be reached in tests by lowering the capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace pickfile {

constexpr std::uint64_t kHeapCapacity = 268435456;  // 256 MiB

// A block of exactly `size` bytes, or nullptr when it would pass the capacity.
void* HeapAlloc(std::size_t size);
// Gives back a block with the size it was allocated with.
void HeapRelease(void* block, std::size_t size);

// Counts a block of size bytes that the caller keeps in storage of its own
// (small blocks cut from a larger allocation): false, and nothing counted,
// when it would pass the capacity. Given back with HeapUncharge.
bool HeapCharge(std::size_t size);
void HeapUncharge(std::size_t size);

std::uint64_t HeapInUse();
std::uint64_t HeapTotalFree();
std::uint64_t HeapLargestFree();
// Tests lower the capacity to reach out-of-memory paths; 0 restores the default.
void HeapSetCapacity(std::uint64_t bytes);
std::uint64_t HeapCapacity();

// A T constructed in a counted block, or nullptr when the heap is exhausted.
template <typename T, typename... Args>
T* HeapNew(Args&&... args) {
  void* p = HeapAlloc(sizeof(T));
  return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}
template <typename T>
void HeapDelete(T* p) {
  if (!p)
    return;
  p->~T();
  HeapRelease(p, sizeof(T));
}

}  // namespace pickfile
