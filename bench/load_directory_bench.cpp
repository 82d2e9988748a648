// LoadDirectory on generated directories of empty files, beside two floors
// that only read the same directory and stat every entry: on one thread (the
// baseline), and with the stats spread over as many threads as a search uses
// (the parallel floor). x_baseline and x_parallel are the ratios to each;
// x_names is the ratio to a third floor that reads and sorts the names and
// stats nothing, the limit of a list drawn before its statuses are read.
// LoadDirectory is timed as the screen needs it: placed, and the first page
// complete; LoadDirectoryEager with every entry complete. At
// 100,000 and 1,000,000 entries, names in many alias groups stand beside
// names in one; the run ends with the ratio of their ratios. The directories
// are made once under /tmp/pkbench and kept for later runs (a million files
// take about half a minute).
//
//   load_directory_bench                   the timings and the peak memory
//   load_directory_bench --peak-child DOS  (internal) one load in a fresh
//                                          process; prints the peak RSS growth
//   load_directory_bench --peak-floor DIR  (internal) the same for one pass
//                                          of the parallel floor
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <pickfile/picker/dir_list.h>
#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/heap.h>
#include <pickfile/support/dos_services.h>
#include "bench_dirs.h"
#include "read_and_stat.h"

using namespace pickfile;

extern char** environ;

namespace {

std::size_t ReadAndStat(const std::string& dir) {
  return bench::ReadAndStat(dir.c_str());
}

// The parallel floor with a search's batch of names, and the calling thread
// among the threads, as a search has them.
std::size_t ReadAndStatParallel(const std::string& dir, unsigned threads) {
  constexpr bench::ParallelShape kAsASearch{256, true};
  return bench::ReadAndStatParallel(dir.c_str(), threads > 1 ? threads - 1 : 0, kAsASearch);
}

void CountRate(benchmark::State& state, std::size_t entries) {
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(entries),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Baseline(benchmark::State& state, NameKind kind, int n) {
  std::string dir = HostDir(kind, n);
  std::size_t entries = ReadAndStat(dir);  // warm the cache
  for (auto _ : state) {
    entries = ReadAndStat(dir);
    benchmark::DoNotOptimize(entries);
  }
  CountRate(state, entries);
}

void BM_ParallelFloor(benchmark::State& state, NameKind kind, int n) {
  std::string dir = HostDir(kind, n);
  const unsigned threads = FsSearchThreads();
  std::size_t entries = ReadAndStat(dir);  // warm the cache
  for (auto _ : state) {
    entries = ReadAndStatParallel(dir, threads);
    benchmark::DoNotOptimize(entries);
  }
  CountRate(state, entries);
  state.counters["threads"] = threads;
}

// The loads' ratios to the one-thread floor, every repetition's, for the
// summary at the end.
std::map<std::pair<NameKind, int>, std::vector<double>> g_load_ratios;

double NsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

// The ratios to the floors come from triples: every timed pass is preceded by
// an untimed pass of each floor over the same directory, so a machine whose
// load drifts during the run slows every side of each triple alike.
struct Paired {
  double subject_ns = 0;
  double baseline_ns = 0;
  double parallel_ns = 0;
  double names_ns = 0;
  void Floors(benchmark::State& state, const std::string& dir) {
    state.PauseTiming();
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(bench::ReadAndSortNames(dir.c_str()));
    names_ns += NsSince(t0);
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadAndStat(dir));
    baseline_ns += NsSince(t0);
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadAndStatParallel(dir, FsSearchThreads()));
    parallel_ns += NsSince(t0);
    state.ResumeTiming();
  }
  void Report(benchmark::State& state) const {
    if (baseline_ns > 0)
      state.counters["x_baseline"] = subject_ns / baseline_ns;
    if (parallel_ns > 0)
      state.counters["x_parallel"] = subject_ns / parallel_ns;
    if (names_ns > 0)
      state.counters["x_names"] = subject_ns / names_ns;
  }
};

std::size_t CountEntries(const DirList& list) {
  std::size_t count = 0;
  for (const DirEntry* e = list.ListHead; e; e = e->Next)
    ++count;
  return count;
}

// The lines of the picker's list.
constexpr int kFirstPage = 19;

void BM_NamesOnly(benchmark::State& state, NameKind kind, int n) {
  std::string dir = HostDir(kind, n);
  std::size_t entries = bench::ReadAndSortNames(dir.c_str());  // warm the cache
  for (auto _ : state) {
    entries = bench::ReadAndSortNames(dir.c_str());
    benchmark::DoNotOptimize(entries);
  }
  CountRate(state, entries);
}

void BM_LoadDirectory(benchmark::State& state, NameKind kind, int n, FsCompletion completion) {
  Text spec(DosSpec(kind, n));
  DirList list;
  if (!LoadDirectory(list, spec, completion)) {  // warm the cache
    state.SkipWithError("the directory does not load");
    return;
  }
  std::size_t entries = CountEntries(list);
  ReleaseDirList(list);
  std::string dir = HostDir(kind, n);
  Paired pair;
  for (auto _ : state) {
    pair.Floors(state, dir);
    auto t0 = std::chrono::steady_clock::now();
    LoadDirectory(list, spec, completion);
    CompleteEntries(list, list.ListHead, kFirstPage);
    pair.subject_ns += NsSince(t0);
    state.PauseTiming();
    ReleaseDirList(list);
    state.ResumeTiming();
  }
  double mean_ns = pair.subject_ns / static_cast<double>(state.iterations());
  CountRate(state, entries);
  state.counters["ns/entry"] = mean_ns / static_cast<double>(entries);
  pair.Report(state);
  if (pair.baseline_ns > 0 && completion == FsCompletion::Deferred)
    g_load_ratios[{kind, n}].push_back(pair.subject_ns / pair.baseline_ns);
}

// The DOS services alone (find first and every find next), without making
// entries: splits a load's time between the platform and the list.
void BM_SearchOnly(benchmark::State& state, NameKind kind, int n) {
  Text spec(DosSpec(kind, n));
  auto search = [&spec] {
    FindRecord found;
    std::size_t count = 0;
    const std::uint16_t& result = DosServices().DosResult;
    for (SearchFirst(spec, 0x3F, found); result == 0; SearchNext(found)) {
      benchmark::DoNotOptimize(found.Size);
      ++count;
    }
    return count;
  };
  std::size_t entries = search();  // warm the cache
  std::string dir = HostDir(kind, n);
  Paired pair;
  for (auto _ : state) {
    pair.Floors(state, dir);
    auto t0 = std::chrono::steady_clock::now();
    entries = search();
    pair.subject_ns += NsSince(t0);
  }
  CountRate(state, entries);
  pair.Report(state);
}

// --- Peak memory of one load, measured in a fresh process --------------

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::size_t len = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, len, field) == 0 && line.size() > len && line[len] == ':') {
      return std::atol(line.c_str() + len + 1);
    }
  }
  return -1;
}

// In the child: reset the high-water mark to the present RSS, load once, and
// print how far the peak rose, with the heap's own count beside it.
int PeakChild(const char* dos_spec) {
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
  }
  long before_kb = StatusKb("VmHWM");
  DirList list;
  bool ok = LoadDirectory(list, Text(dos_spec));
  CompleteEntries(list, list.ListHead, kFirstPage);
  // Then every entry, as the wait between keys completes them.
  while (CompleteAhead(list) >= 0) {
  }
  std::uint64_t heap = HeapInUse();
  std::size_t entries = CountEntries(list);
  long after_kb = StatusKb("VmHWM");
  std::printf("%d %zu %ld %llu\n", ok ? 1 : 0, entries, after_kb - before_kb,
              static_cast<unsigned long long>(heap));
  ReleaseDirList(list);
  return ok ? 0 : 1;
}

// In the child: the same for one pass of the parallel floor.
int PeakFloorChild(const char* host_dir) {
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
  }
  long before_kb = StatusKb("VmHWM");
  std::size_t entries = ReadAndStatParallel(host_dir, FsSearchThreads());
  long after_kb = StatusKb("VmHWM");
  std::printf("%d %zu %ld 0\n", entries ? 1 : 0, entries, after_kb - before_kb);
  return entries ? 0 : 1;
}

struct ChildPeak {
  bool ok = false;
  std::size_t entries = 0;
  long peak_kb = 0;
  unsigned long long heap = 0;
};

// Runs this program again with FLAG ARG and reads what the child printed.
ChildPeak RunPeakChild(const char* flag, const std::string& arg) {
  ChildPeak out;
  int fds[2];
  if (pipe(fds) != 0)
    return out;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char self[] = "/proc/self/exe";
  std::vector<char> flag_arg(flag, flag + std::strlen(flag) + 1);
  std::vector<char> value(arg.begin(), arg.end());
  value.push_back('\0');
  char* argv[] = {self, flag_arg.data(), value.data(), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return out;
  }
  char buf[256] = {};
  ssize_t got = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  int ok = 0;
  if (got > 0 &&
      std::sscanf(buf, "%d %zu %ld %llu", &ok, &out.entries, &out.peak_kb, &out.heap) == 4)
    out.ok = ok != 0;
  return out;
}

// The peak RSS growth of one load beside that of one pass of the parallel
// floor, which keeps every name and stat as a lister must.
void BM_PeakMemory(benchmark::State& state, NameKind kind, int n) {
  ChildPeak load, floor;
  for (auto _ : state) {
    load = RunPeakChild("--peak-child", DosSpec(kind, n));
    floor = RunPeakChild("--peak-floor", HostDir(kind, n));
    if (!load.ok || !floor.ok) {
      state.SkipWithError("a child did not read the directory");
      return;
    }
  }
  state.counters["entries"] = static_cast<double>(load.entries);
  state.counters["peak_rss_MiB"] = static_cast<double>(load.peak_kb) / 1024.0;
  state.counters["floor_peak_MiB"] = static_cast<double>(floor.peak_kb) / 1024.0;
  state.counters["heap_MiB"] = static_cast<double>(load.heap) / (1024.0 * 1024.0);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// How much more the numbering of aliases in many groups costs than in one,
// as the ratio of the loads' ratios to their floors.
void PrintGroupSummary() {
  for (int n : kGroupSizes) {
    auto many = g_load_ratios.find({ManyGroups, n});
    auto one = g_load_ratios.find({OneGroup, n});
    if (many == g_load_ratios.end() || one == g_load_ratios.end())
      continue;
    double m = Median(many->second), o = Median(one->second);
    std::printf(
        "LoadDirectory at %d entries: many groups %.2f x baseline, one group %.2f x,"
        " many / one %.2f\n",
        n, m, o, m / o);
  }
}

void Register(NameKind kind, int n) {
  std::string suffix = std::string("/") + KindLabel(kind) + "/" + std::to_string(n);
  // A million entries take a second a pass, floors included: a few passes
  // give the ratio, as many as the time allows would take minutes.
  const bool big = n >= 1000000;
  auto add = [&](const char* what, auto fn, auto... args) {
    benchmark::internal::Benchmark* b =
        benchmark::RegisterBenchmark((what + suffix).c_str(), fn, kind, n, args...)
            ->Unit(benchmark::kMillisecond);
    if (big)
      b->Iterations(3);
  };
  add("NamesOnly_ReadAndSort", BM_NamesOnly);
  add("Baseline_ReadAndStat", BM_Baseline);
  add("ParallelFloor_ReadAndStat", BM_ParallelFloor);
  add("SearchOnly", BM_SearchOnly);
  add("LoadDirectory", BM_LoadDirectory, FsCompletion::Deferred);
  add("LoadDirectoryEager", BM_LoadDirectory, FsCompletion::BeforeHandedOut);
}

bool Ensure(NameKind kind, int n) {
  if (EnsureDir(kind, n))
    return true;
  std::fprintf(stderr, "cannot make %s\n", HostDir(kind, n).c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--peak-child") == 0)
    return PeakChild(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--peak-floor") == 0)
    return PeakFloorChild(argv[2]);

  for (NameKind kind : {Short83, LongNames}) {
    for (int n : kSizes) {
      if (!Ensure(kind, n))
        return 1;
      Register(kind, n);
    }
    benchmark::RegisterBenchmark((std::string("PeakMemory/") + KindLabel(kind) + "/100000").c_str(),
                                 BM_PeakMemory, kind, 100000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  for (int n : kGroupSizes) {
    for (NameKind kind : {ManyGroups, OneGroup}) {
      if (!Ensure(kind, n))
        return 1;
      Register(kind, n);
    }
  }
  for (NameKind kind : {ManyGroups, OneGroup}) {
    benchmark::RegisterBenchmark(
        (std::string("PeakMemory/") + KindLabel(kind) + "/1000000").c_str(), BM_PeakMemory, kind,
        1000000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintGroupSummary();
  benchmark::Shutdown();
  return 0;
}
