/*
 * Counts bytes in the current context beside malloc and free; a request is checked against the
 * capacity before anything is counted.
 */
#include <pickfile/platform/heap.h>

#include <cstdlib>

#include <pickfile/platform/pick_context.h>

namespace pickfile {

void* HeapAlloc(std::size_t size) {
  if (size > HeapLargestFree())
    return nullptr;
  // Size 0 still asks for one byte, so null only ever means failure.
  void* p = std::malloc(size ? size : 1);
  if (!p)
    return nullptr;
  CurrentContext().heap.in_use += size;
  return p;
}

void HeapRelease(void* block, std::size_t size) {
  if (!block)
    return;
  std::free(block);
  HeapUncharge(size);
}

bool HeapCharge(std::size_t size) {
  if (size > HeapLargestFree())
    return false;
  CurrentContext().heap.in_use += size;
  return true;
}

void HeapUncharge(std::size_t size) {
  std::uint64_t& in_use = CurrentContext().heap.in_use;
  // Stops at zero: giving back 10 with 6 counted leaves 0, not a wrapped unsigned value.
  in_use -= size <= in_use ? size : in_use;
}

std::uint64_t HeapInUse() {
  return CurrentContext().heap.in_use;
}
std::uint64_t HeapTotalFree() {
  const HeapAccount& a = CurrentContext().heap;
  // A capacity lowered below what is in use gives 0 here, not a wrap.
  return a.in_use >= a.capacity ? 0 : a.capacity - a.in_use;
}
std::uint64_t HeapLargestFree() {
  return HeapTotalFree();
}
void HeapSetCapacity(std::uint64_t bytes) {
  CurrentContext().heap.capacity = bytes ? bytes : kHeapCapacity;
}
std::uint64_t HeapCapacity() {
  return CurrentContext().heap.capacity;
}

}  // namespace pickfile
