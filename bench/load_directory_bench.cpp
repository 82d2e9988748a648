// LoadDirectory on generated directories of empty files, beside a baseline
// that only reads the same directory and stats every entry. The directories
// are made once under /tmp/pkbench and kept for later runs.
//
//   load_directory_bench                   the timings and the peak memory
//   load_directory_bench --peak-child DOS  (internal) one load in a fresh
//                                          process; prints the peak RSS growth
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <pickfile/picker/dir_list.h>
#include <pickfile/platform/heap.h>
#include <pickfile/support/dos_services.h>
#include "bench_dirs.h"

using namespace pickfile;

extern char** environ;

namespace {

std::size_t ReadAndStat(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d)
    return 0;
  std::size_t count = 0;
  struct stat st;
  while (dirent* de = readdir(d)) {
    if (fstatat(dirfd(d), de->d_name, &st, 0) == 0)
      ++count;
  }
  closedir(d);
  return count;
}

void BM_Baseline(benchmark::State& state, NameKind kind, int n) {
  std::string dir = HostDir(kind, n);
  std::size_t entries = ReadAndStat(dir);  // warm the cache
  for (auto _ : state) {
    entries = ReadAndStat(dir);
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(entries),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

double NsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
}

// The ratio to the baseline comes from pairs: every timed pass is preceded by
// an untimed baseline pass over the same directory, so a machine whose load
// drifts during the run slows both sides of each pair alike.
struct Paired {
  double subject_ns = 0;
  double baseline_ns = 0;
  void Baseline(benchmark::State& state, const std::string& dir) {
    state.PauseTiming();
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadAndStat(dir));
    baseline_ns += NsSince(t0);
    state.ResumeTiming();
  }
  void Report(benchmark::State& state) const {
    if (baseline_ns > 0)
      state.counters["x_baseline"] = subject_ns / baseline_ns;
  }
};

std::size_t CountEntries(const DirList& list) {
  std::size_t count = 0;
  for (const DirEntry* e = list.ListHead; e; e = e->Next)
    ++count;
  return count;
}

void BM_LoadDirectory(benchmark::State& state, NameKind kind, int n) {
  Text spec(DosSpec(kind, n));
  DirList list;
  if (!LoadDirectory(list, spec)) {  // warm the cache
    state.SkipWithError("the directory does not load");
    return;
  }
  std::size_t entries = CountEntries(list);
  ReleaseDirList(list);
  std::string dir = HostDir(kind, n);
  Paired pair;
  for (auto _ : state) {
    pair.Baseline(state, dir);
    auto t0 = std::chrono::steady_clock::now();
    LoadDirectory(list, spec);
    pair.subject_ns += NsSince(t0);
    state.PauseTiming();
    ReleaseDirList(list);
    state.ResumeTiming();
  }
  double mean_ns = pair.subject_ns / static_cast<double>(state.iterations());
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(entries),
                                                   benchmark::Counter::kIsIterationInvariantRate);
  state.counters["ns/entry"] = mean_ns / static_cast<double>(entries);
  pair.Report(state);
}

// The DOS services alone (find first and every find next), without making
// entries: splits a load's time between the platform and the list.
void BM_SearchOnly(benchmark::State& state, NameKind kind, int n) {
  Text spec(DosSpec(kind, n));
  auto search = [&spec] {
    FindRecord found;
    std::size_t count = 0;
    for (SearchFirst(spec, 0x3F, found); DosResult == 0; SearchNext(found)) {
      benchmark::DoNotOptimize(found.Size);
      ++count;
    }
    return count;
  };
  std::size_t entries = search();  // warm the cache
  std::string dir = HostDir(kind, n);
  Paired pair;
  for (auto _ : state) {
    pair.Baseline(state, dir);
    auto t0 = std::chrono::steady_clock::now();
    entries = search();
    pair.subject_ns += NsSince(t0);
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(entries),
                                                   benchmark::Counter::kIsIterationInvariantRate);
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
  std::uint64_t heap = HeapInUse();
  std::size_t entries = CountEntries(list);
  long after_kb = StatusKb("VmHWM");
  std::printf("%d %zu %ld %llu\n", ok ? 1 : 0, entries, after_kb - before_kb,
              static_cast<unsigned long long>(heap));
  ReleaseDirList(list);
  return ok ? 0 : 1;
}

void BM_PeakMemory(benchmark::State& state, NameKind kind, int n) {
  std::string spec = DosSpec(kind, n);
  double peak_kb = 0, heap_bytes = 0, entries = 0;
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char self[] = "/proc/self/exe";
    char flag[] = "--peak-child";
    std::vector<char> arg(spec.begin(), spec.end());
    arg.push_back('\0');
    char* argv[] = {self, flag, arg.data(), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      state.SkipWithError("spawn");
      return;
    }
    char buf[256] = {};
    ssize_t got = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    int ok = 0;
    long kb = 0;
    unsigned long long heap = 0;
    std::size_t count = 0;
    if (got <= 0 || std::sscanf(buf, "%d %zu %ld %llu", &ok, &count, &kb, &heap) != 4 || !ok) {
      state.SkipWithError("the child did not load the directory");
      return;
    }
    peak_kb = static_cast<double>(kb);
    heap_bytes = static_cast<double>(heap);
    entries = static_cast<double>(count);
  }
  state.counters["entries"] = entries;
  state.counters["peak_rss_MiB"] = peak_kb / 1024.0;
  state.counters["heap_MiB"] = heap_bytes / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--peak-child") == 0)
    return PeakChild(argv[2]);

  for (NameKind kind : {Short83, LongNames}) {
    for (int n : kSizes) {
      if (!EnsureDir(kind, n)) {
        std::fprintf(stderr, "cannot make %s\n", HostDir(kind, n).c_str());
        return 1;
      }
    }
  }
  for (NameKind kind : {Short83, LongNames}) {
    const char* k = kind == Short83 ? "8.3" : "long";
    for (int n : kSizes) {
      std::string suffix = std::string("/") + k + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(("Baseline_ReadAndStat" + suffix).c_str(), BM_Baseline, kind, n)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("SearchOnly" + suffix).c_str(), BM_SearchOnly, kind, n)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("LoadDirectory" + suffix).c_str(), BM_LoadDirectory, kind, n)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark((std::string("PeakMemory/") + k + "/100000").c_str(),
                                 BM_PeakMemory, kind, 100000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
