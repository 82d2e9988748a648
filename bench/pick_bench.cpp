// A pick as the user waits for it: from the start of PickFile to the complete
// window with the mask field (before the first key), and from Enter on the
// mask to the list drawn (before the next key), in directories of 1,000 and
// 100,000 entries. Runs headless: the times are the program's own work,
// without a terminal's. Beside them, the loads of one pick (a directory
// listed three times, as a step into "." does) under one hold on the search
// threads, as a pick holds them, and each load on its own, starting and
// ending its threads.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include <pickfile/picker/dir_list.h>
#include <pickfile/picker/pick_file.h>
#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/screen/video.h>
#include <pickfile/support/line_editor.h>
#include <pickfile/testing/headless_terminal.h>
#include <pickfile/testing/manual_clock.h>
#include "bench_dirs.h"

using namespace pickfile;

namespace {

using Clock = std::chrono::steady_clock;

struct Stamps {
  Clock::time_point start, window, list;
  int waits = 0;
};

// One pick: Enter on the mask, then Esc on the list; the first two waits for
// a key mark the window and the list as complete.
Stamps TimedPick(HeadlessTerminal& term) {
  Stamps t;
  term.input.clear();
  term.PushKeys({kKeyEnter, kKeyEsc});
  term.on_wait = [&t](HeadlessTerminal&) {
    auto now = Clock::now();
    if (t.waits == 0)
      t.window = now;
    if (t.waits == 1)
      t.list = now;
    ++t.waits;
  };
  Text mask = "*.*", file;
  t.start = Clock::now();
  PickFile(mask, file);
  return t;
}

void BM_Pick(benchmark::State& state, int n, bool to_list) {
  HeadlessTerminal term;
  ManualClock clock;
  SetActiveTerminal(&term);
  SetActiveClock(&clock);
  InitScreenServices();
  InitLineEditor();
  if (chdir(HostDir(Short83, n).c_str()) != 0) {
    state.SkipWithError("no benchmark directory");
    return;
  }
  TimedPick(term);  // warm the cache
  for (auto _ : state) {
    Stamps t = TimedPick(term);
    auto span = to_list ? t.list - t.window : t.window - t.start;
    state.SetIterationTime(std::chrono::duration<double>(span).count());
  }
  state.counters["entries"] = n;
  SetActiveTerminal(nullptr);
  SetActiveClock(nullptr);
}

// Three loads of the directory, each to its first page complete.
void BM_ThreeLoads(benchmark::State& state, int n, bool held) {
  Text spec(DosSpec(Short83, n));
  DirList list;
  if (!LoadDirectory(list, spec, FsCompletion::Deferred)) {  // warm the cache
    state.SkipWithError("no benchmark directory");
    return;
  }
  ReleaseDirList(list);
  for (auto _ : state) {
    std::optional<FsThreadsHold> hold;
    if (held)
      hold.emplace();
    for (int i = 0; i < 3; ++i) {
      LoadDirectory(list, spec, FsCompletion::Deferred);
      CompleteEntries(list, list.ListHead, 19);
      ReleaseDirList(list);
    }
  }
  state.counters["entries"] = n;
}

}  // namespace

int main(int argc, char** argv) {
  for (int n : {1000, 100000}) {
    if (!EnsureDir(Short83, n)) {
      std::fprintf(stderr, "cannot make %s\n", HostDir(Short83, n).c_str());
      return 1;
    }
    auto name = [n](const char* what) { return std::string(what) + "/" + std::to_string(n); };
    benchmark::RegisterBenchmark(name("StartToWindow").c_str(), BM_Pick, n, false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("EnterToList").c_str(), BM_Pick, n, true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("ThreeLoads_OneHold").c_str(), BM_ThreeLoads, n, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name("ThreeLoads_EachOnItsOwn").c_str(), BM_ThreeLoads, n, false)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
