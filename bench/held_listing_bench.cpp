// What holding a large listing as shown costs: a million places set by the
// search's threads, on a file system whose inode words fit 32 bits and on one
// whose words all have high bits (a large file system's, an overlay's). The
// memory the listing holds is reported beside the time.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "internal/held_names.h"

using namespace pickfile;

namespace {

constexpr std::uint32_t kPlaces = 1000000;
constexpr unsigned kThreads = 7;

// The bytes the allocator has handed out and not had back: what a listing
// holds, whatever room earlier ones left behind.
long InUseKiB() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
}

void SetPlaces(benchmark::State& state) {
  const std::uint64_t high = state.range(0) ? std::uint64_t{1} << 40 : 0;
  long grown = 0;
  for (auto _ : state) {
    const long before = InUseKiB();
    auto shown = std::make_unique<ShownListing>();
    shown->Resize(kPlaces);
    std::vector<std::thread> threads;
    for (unsigned k = 0; k < kThreads; ++k) {
      threads.emplace_back([&, k] {
        for (std::uint32_t p = k; p < kPlaces; p += kThreads)
          shown->Set(p, "ENTRY~1.DAT", high | (p + 12), p + 1);
      });
    }
    for (std::thread& t : threads)
      t.join();
    grown = InUseKiB() - before;
    state.PauseTiming();
    shown.reset();
    state.ResumeTiming();
  }
  state.counters["grown_KiB"] = static_cast<double>(grown);
}
BENCHMARK(SetPlaces)->Arg(0)->Arg(1)->ArgName("high_words")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
