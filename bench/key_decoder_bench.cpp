// What decoding terminal input costs per byte: typing, cursor keys, mouse
// reports while the wheel turns, a long paste, and strings the terminal sends,
// short ones and one of a megabyte.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <pickfile/platform/tty/key_decoder.h>

using namespace pickfile;

namespace {

std::string Repeat(const std::string& unit, std::size_t bytes) {
  std::string s;
  while (s.size() < bytes)
    s += unit;
  return s;
}

void Decode(benchmark::State& state, const std::string& input) {
  std::vector<InputEvent> out;
  out.reserve(input.size());
  std::size_t events = 0;
  for (auto _ : state) {
    KeyDecoder d;
    out.clear();
    for (char c : input)
      d.Feed(static_cast<std::uint8_t>(c), out);
    d.Timeout(out);
    events += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  state.counters["events"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}

constexpr std::size_t kBytes = 64 * 1024;

void BM_Typing(benchmark::State& state) {
  Decode(state, Repeat("c:\\tools\\readme.txt ", kBytes));
}
BENCHMARK(BM_Typing);

void BM_CursorKeys(benchmark::State& state) {
  Decode(state, Repeat("\x1b[A\x1b[B\x1b[1;5D\x1bOw\x1b[5~\x1b[24;2~", kBytes));
}
BENCHMARK(BM_CursorKeys);

void BM_MouseWheel(benchmark::State& state) {
  Decode(state, Repeat("\x1b[<65;40;12M\x1b[<64;40;12M\x1b[<35;41;12M", kBytes));
}
BENCHMARK(BM_MouseWheel);

void BM_Paste(benchmark::State& state) {
  Decode(state, "\x1b[200~" + Repeat("C:\\HOME\\USER\\PROJECTS\\\xc3\xa9t\xc3\xa9\r\n", kBytes) +
                    "\x1b[201~");
}
BENCHMARK(BM_Paste);

void BM_TerminalStrings(benchmark::State& state) {
  Decode(state, Repeat("\x1b]11;rgb:ffff/ffff/dddd\x1b\\\x1bP1$r0m\x1b\\a", kBytes));
}
BENCHMARK(BM_TerminalStrings);

// One string of a megabyte (an OSC 52 clipboard answer): read to its end and
// kept nowhere, so each byte should cost no more than a typed one.
void BM_LongTerminalString(benchmark::State& state) {
  Decode(state, "\x1b]52;c;" + Repeat("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=", 1 << 20) + "\a");
}
BENCHMARK(BM_LongTerminalString);

}  // namespace

BENCHMARK_MAIN();
