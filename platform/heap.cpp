#include <pickfile/platform/heap.h>

#include <cstdlib>

namespace pickfile {

namespace {
std::uint64_t g_capacity = kHeapCapacity;
std::uint64_t g_in_use = 0;
}  // namespace

void* HeapAlloc(std::size_t size) {
  if (size > HeapLargestFree())
    return nullptr;
  void* p = std::malloc(size ? size : 1);
  if (!p)
    return nullptr;
  g_in_use += size;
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
  g_in_use += size;
  return true;
}

void HeapUncharge(std::size_t size) {
  g_in_use -= size <= g_in_use ? size : g_in_use;
}

std::uint64_t HeapInUse() {
  return g_in_use;
}
std::uint64_t HeapTotalFree() {
  return g_in_use >= g_capacity ? 0 : g_capacity - g_in_use;
}
std::uint64_t HeapLargestFree() {
  return HeapTotalFree();
}
void HeapSetCapacity(std::uint64_t bytes) {
  g_capacity = bytes ? bytes : kHeapCapacity;
}
std::uint64_t HeapCapacity() {
  return g_capacity;
}

}  // namespace pickfile
