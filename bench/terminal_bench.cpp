// What the terminal layer sends for the picker's typical screen changes
// (TERM=xterm-256color), and what waiting for a key costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <pickfile/picker/picker_window.h>
#include <pickfile/platform/tty/tty_input.h>
#include <pickfile/platform/tty/tty_render.h>

using namespace pickfile;

namespace {

TermCaps XtermCaps() {
  int fd = open("/dev/null", O_WRONLY);
  TermCaps caps;
  std::string error;
  if (!LoadTermCaps("xterm-256color", fd, caps, error))
    std::fprintf(stderr, "%s\n", error.c_str());
  close(fd);
  return caps;
}

const CursorState kHidden{1, 1, 0x2000};

// The picker's screen: frame and rules, the list area (columns 2..45, rows
// 4..22) of entries in their column colours, the help panel (columns 47..79)
// and the status row.
struct PickerScreen {
  std::vector<Cell> cells = std::vector<Cell>(80 * 25);
  Cell& at(int row, int col) { return cells[(row - 1) * 80 + (col - 1)]; }
  void Put(int row, int col, const std::string& text, TextAttr attr) {
    for (char c : text)
      at(row, col++) = {static_cast<std::uint8_t>(c), attr};
  }

  void Entry(int row, int n, bool bar) {
    static const char* const kNames[] = {"AUTOEXEC", "COMMAND ", "CONFIG  ", "DRIVERS ",
                                         "GAMES   ", "HIMEM   ", "LETTERS ", "MOUSE   ",
                                         "NOTES   ", "PROJECTS", "README  ", "SETUP   ",
                                         "TOOLS   ", "UTILS   ", "WINDOWS "};
    static const char* const kExts[] = {".BAT", ".COM", ".SYS", ".TXT", ".EXE", ".DOC", "    "};
    char info[16], date[16], time[16];
    std::snprintf(info, sizeof info, "%7d", (n * 7919) % 999999);
    std::snprintf(date, sizeof date, "%02d-%02d-%02d", 1 + n % 12, 1 + n * 3 % 28, 80 + n % 20);
    std::snprintf(time, sizeof time, "%02d:%02d%s", 1 + n * 5 % 12, n * 17 % 60,
                  n % 2 ? "am" : "pm");
    std::string name = kNames[n % 15], ext = kExts[n % 7];
    if (bar) {
      Put(row, 3, " " + name + " " + ext + " " + info + "  " + date + "  " + time + " ", 0x4F);
      return;
    }
    Put(row, 2, std::string(44, ' '), 0x1F);
    Put(row, 4, name, 0x1E);
    Put(row, 13, ext, 0x1E);
    Put(row, 18, info, 0x10);
    Put(row, 27, date, 0x12);
    Put(row, 37, time, 0x16);
  }

  PickerScreen() {
    Put(1, 1, "\xC9" + std::string(78, '\xCD') + "\xBB", 0x04);
    for (int r = 2; r <= 24; ++r)
      at(r, 1) = at(r, 80) = {0xBA, 0x04};
    Put(25, 1, "\xC8" + std::string(78, '\xCD') + "\xBC", 0x04);
    Put(3, 1, "\xC6" + std::string(78, '\xCD') + "\xB5", 0x04);
    Put(23, 1, "\xC6" + std::string(78, '\xCD') + "\xB5", 0x04);
    for (int r = 4; r <= 22; ++r)
      at(r, 46) = {0xBA, 0x04};
    at(3, 46) = {0xCB, 0x04};
    at(23, 46) = {0xCA, 0x04};
    Put(2, 2, " Mask: ", 0x02);
    Put(2, 9, "C:\\HOME\\USER\\*.*" + std::string(50, ' '), 0x21);
    Put(24, 2, " Disk size: 982G   Free: 512G   Memory: 268435456" + std::string(29, ' '), 0x20);
    for (int i = 0; i < 19; ++i) {
      TextAttr a = i < 3 ? 0x06 : i == 3 ? 0x0F : i < 13 ? 0x0E : 0x02;
      Put(i + 4, 47, std::string(33, ' '), 0x0F);
      Put(i + 4, 47, HelpLines[i].Str(), a);  // the picker's own help text
      Entry(i + 4, i, false);
    }
  }

  // The bar on the last list line moves down to the next entry: the list
  // area (columns 3..45, rows 4..22) scrolls up one line in the cell buffer.
  ScrollHint ScrollDown(int& last) {
    Entry(22, last, false);
    for (int r = 4; r <= 22; ++r)
      for (int c = 3; c <= 45; ++c)
        at(r, c) = r < 22 ? at(r + 1, c) : Cell{' ', 0x1F};
    Entry(22, ++last, true);
    return {3, 4, 45, 22, 1, true};
  }
};

struct Rig {
  TtyRenderer r{XtermCaps()};
  PickerScreen s;
  std::string out;
  Rig() {
    r.Resize(80, 25);
    Render();
  }
  std::size_t Render() {
    out.clear();
    r.Render(s.cells.data(), 80, 25, kHidden, out);
    return out.size();
  }
};

void Report(benchmark::State& state, double bytes) {
  state.counters["bytes"] = benchmark::Counter(bytes, benchmark::Counter::kAvgIterations);
}

// The bar moves one line down: two 42-cell coloured lines change.
void BM_BarMove(benchmark::State& state) {
  Rig rig;
  int bar = 4;
  rig.s.Entry(bar, 0, true);
  rig.Render();
  double bytes = 0;
  for (auto _ : state) {
    int next = bar == 21 ? 4 : bar + 1;
    rig.s.Entry(bar, bar - 4, false);
    rig.s.Entry(next, next - 4, true);
    bar = next;
    bytes += static_cast<double>(rig.Render());
    benchmark::DoNotOptimize(rig.out.data());
  }
  Report(state, bytes);
}
BENCHMARK(BM_BarMove);

// A one-line scroll of the list beside the help panel.
enum class ScrollKind { Hint, NoHint, LineByLine };

std::size_t OneScroll(Rig& rig, int& last, ScrollKind kind) {
  ScrollHint h = rig.s.ScrollDown(last);
  if (kind == ScrollKind::Hint) {
    std::string scroll;
    rig.r.Scroll(h, scroll);
    return scroll.size() + rig.Render();
  }
  if (kind == ScrollKind::LineByLine) {
    // Every cell of the 19 list lines sent again, line by line, as a
    // renderer without a front buffer does: spoil those cells first.
    PickerScreen fresh = rig.s;
    for (int r = 4; r <= 22; ++r)
      for (int c = 3; c <= 45; ++c)
        rig.s.at(r, c) = {0xFE, 0x77};
    rig.Render();
    rig.s = fresh;
  }
  return rig.Render();
}

double MeanScrollBytes(ScrollKind kind, int rounds) {
  Rig rig;
  int last = 18;
  rig.s.Entry(22, last, true);
  rig.Render();
  double total = 0;
  for (int i = 0; i < rounds; ++i)
    total += static_cast<double>(OneScroll(rig, last, kind));
  return total / rounds;
}

void BM_ListScroll(benchmark::State& state) {
  auto kind = static_cast<ScrollKind>(state.range(0));
  Rig rig;
  int last = 18;
  rig.s.Entry(22, last, true);
  rig.Render();
  double bytes = 0;
  for (auto _ : state) {
    bytes += static_cast<double>(OneScroll(rig, last, kind));
    benchmark::DoNotOptimize(rig.out.data());
  }
  Report(state, bytes);
  if (kind == ScrollKind::Hint) {
    // Against the baselines, over the same sequence of entries.
    double hint = MeanScrollBytes(ScrollKind::Hint, 200);
    state.counters["ratio_vs_diff"] = hint / MeanScrollBytes(ScrollKind::NoHint, 200);
    state.counters["ratio_vs_line_by_line"] = hint / MeanScrollBytes(ScrollKind::LineByLine, 200);
  }
}
BENCHMARK(BM_ListScroll)->Arg(0)->ArgName("hint");
BENCHMARK(BM_ListScroll)->Arg(1)->ArgName("diff_without_hint");
BENCHMARK(BM_ListScroll)->Arg(2)->ArgName("line_by_line");

// The whole picture from a cleared screen.
void BM_FullRepaint(benchmark::State& state) {
  Rig rig;
  double bytes = 0;
  for (auto _ : state) {
    rig.r.Invalidate();
    bytes += static_cast<double>(rig.Render());
    benchmark::DoNotOptimize(rig.out.data());
  }
  Report(state, bytes);
}
BENCHMARK(BM_FullRepaint);

double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}
double WallMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Waiting 2 s for a key on a pty where nothing is typed: poll, no spinning.
void BM_WaitForKeyCpu(benchmark::State& state) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    state.SkipWithError("no pty");
    return;
  }
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  TtyKeyReader reader(slave, -1);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double c0 = CpuMs(), w0 = WallMs();
    InputEvent e = reader.Read(2000);
    cpu += CpuMs() - c0;
    wall += WallMs() - w0;
    benchmark::DoNotOptimize(e);
  }
  state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["wall_ms"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
  close(master);
  close(slave);
}
BENCHMARK(BM_WaitForKeyCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
