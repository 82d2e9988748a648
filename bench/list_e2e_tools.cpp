// The helpers of bench/list_e2e.sh, one program with a subcommand each. Built
// by the script with `c++ -O2 -pthread`; system headers only.
//
//   room PATH INODES MIB         refuses (exit 1) unless the file system holding
//                                PATH has that many free inodes and MiB
//   mkdir KIND N DIR             N empty files (KIND long, dat, prefix or short:
//                                "f0000001.dat", 8.3 names, no aliases) made
//                                in DIR.part and renamed to DIR when whole;
//                                an existing DIR is kept, a DIR.part resumed
//   threads                      the cores this process may use, at most 8
//   cpus-but-0                   those cores but core 0, as a list for taskset -c
//   floor DIR THREADS            opendir/readdir + fstatat of every entry and
//                                its wall time: "MS ENTRIES". THREADS 0 is the
//                                one-thread floor (nothing kept); THREADS n
//                                reads on this thread while n workers stat
//                                what has been read, keeping names and stats
//   names DIR                    the names-only floor: getdents64 and a sort
//                                of the names, no stat: "MS ENTRIES"
//   rss OUT -- PROG ARGS...      runs PROG as a child and writes its peak RSS
//                                in KiB and its exit status to OUT when it ends
//   drive SOCK SESSION [--timeout S] [--poll-ms MS] STEP...
//                                drives a tmux pane through a control-mode
//                                client and prints "NAME MS" for each wait:
//     spawn=DIR=CMD              respawn the pane running CMD in DIR (starts a clock)
//     keys=K1,K2...              send-keys (starts a clock)
//     window                     wait for the picker's whole window
//     list=LAST                  wait for the list: bar on row 4, rows 4..LAST filled
//     text=STR                   wait for STR on any row
//     bar=ROW                    wait for the bar on row ROW
//     page                       wait until row 4 is not what it was when the
//                                last keys were sent (the page has moved)
//     dead                       wait until the pane's program has exited
//     roundtrip=N                time N captures, print the median in ms
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "read_and_stat.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int Usage() {
  std::fprintf(stderr, "usage: see the comment at the top of list_e2e_tools.cpp\n");
  return 2;
}

// ---- room, mkdir -----------------------------------------------------------

int Room(const char* path, unsigned long long inodes, unsigned long long mib) {
  struct statvfs vfs;
  if (statvfs(path, &vfs) != 0) {
    std::fprintf(stderr, "cannot look at the file system of %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  unsigned long long free_mib = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize >> 20;
  bool ok = true;
  // Some file systems (btrfs) have no inode count and report 0 of 0.
  if (vfs.f_files != 0 && vfs.f_favail < inodes) {
    std::fprintf(stderr, "not enough free inodes under %s: %llu needed, %llu free\n", path, inodes,
                 static_cast<unsigned long long>(vfs.f_favail));
    ok = false;
  }
  if (free_mib < mib) {
    std::fprintf(stderr, "not enough free space under %s: %llu MiB needed, %llu MiB free\n", path,
                 mib, free_mib);
    ok = false;
  }
  return ok ? 0 : 1;
}

bool NameOf(const char* kind, long i, char* out, std::size_t size) {
  if (std::strcmp(kind, "long") == 0) {
    std::snprintf(out, size, "long file name number %06ld.text", i);  // every one aliased
  } else if (std::strcmp(kind, "dat") == 0) {
    std::snprintf(out, size, "file%07ld.dat", i);  // aliases grouped by "FILE" + two digits
  } else if (std::strcmp(kind, "prefix") == 0) {
    std::snprintf(out, size, "common prefix entry %07ld.text", i);  // all in the group COMMON
  } else if (std::strcmp(kind, "short") == 0) {
    std::snprintf(out, size, "f%07ld.dat", i);  // 8.3 names: the list shows them as they are
  } else {
    return false;
  }
  return true;
}

int MakeDir(const char* kind, long n, const std::string& dir) {
  char name[96];
  if (!NameOf(kind, 1, name, sizeof name)) {
    std::fprintf(stderr, "unknown kind of names: %s\n", kind);
    return 2;
  }
  struct stat st;
  if (stat(dir.c_str(), &st) == 0)
    return 0;
  std::string part = dir + ".part";
  if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "cannot make %s: %s\n", part.c_str(), std::strerror(errno));
    return 1;
  }
  int dfd = open(part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0)
    return 1;
  // Files left by an interrupted run are opened again, not made twice.
  for (long i = 1; i <= n; ++i) {
    NameOf(kind, i, name, sizeof name);
    int fd = openat(dfd, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "cannot make %s/%s: %s\n", part.c_str(), name, std::strerror(errno));
      close(dfd);
      return 1;
    }
    close(fd);
  }
  close(dfd);
  if (rename(part.c_str(), dir.c_str()) != 0) {
    std::fprintf(stderr, "cannot rename %s: %s\n", part.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}

int UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return 1;
  return std::clamp(CPU_COUNT(&set), 1, 8);
}

int CpusButZero() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0)
    return 1;
  std::string list;
  for (int c = 1; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &set))
      continue;
    int last = c;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set))
      ++last;
    list += (list.empty() ? "" : ",") + std::to_string(c);
    if (last > c)
      list += "-" + std::to_string(last);
    c = last;
  }
  std::printf("%s\n", list.c_str());
  return 0;
}

// ---- floors ------------------------------------------------------------------

// The workers stat while this thread only reads, in blocks of 2048 names.
std::size_t ParallelFloor(const char* dir, int workers) {
  constexpr bench::ParallelShape kReaderApart{2048, false};
  return bench::ReadAndStatParallel(dir, static_cast<unsigned>(workers), kReaderApart);
}

int Floor(const char* dir, int threads) {
  auto t0 = Clock::now();
  std::size_t n = threads < 0    ? bench::ReadAndSortNames(dir)
                  : threads == 0 ? bench::ReadAndStat(dir)
                                 : ParallelFloor(dir, threads);
  double ms = MsSince(t0);
  if (n == 0) {
    std::fprintf(stderr, "cannot read %s\n", dir);
    return 1;
  }
  std::printf("%.3f %zu\n", ms, n);
  return 0;
}

// ---- rss ---------------------------------------------------------------------

pid_t g_child = 0;
void Forward(int sig) {
  if (g_child > 0)
    kill(g_child, sig);
}

int Rss(const char* out, char** argv) {
  pid_t pid = fork();
  if (pid < 0)
    return 127;
  if (pid == 0) {
    execvp(argv[0], argv);
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  g_child = pid;
  // The child shares the terminal: its keys are its own, a stop request is passed on.
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  signal(SIGTERM, Forward);
  signal(SIGHUP, Forward);
  int status = 0;
  struct rusage ru {};
  while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::string tmp = std::string(out) + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fprintf(f, "%ld %d\n", ru.ru_maxrss, code);
    std::fclose(f);
    std::rename(tmp.c_str(), out);
  }
  return code;
}

// ---- drive: a tmux control-mode client -------------------------------------

// The pane as captured with escape sequences, and its rows as plain text.
struct Pane {
  std::vector<std::string> raw;
  std::vector<std::string> text;
  const std::string& Row(int r) const {  // 1-based
    static const std::string none;
    return r >= 1 && r <= static_cast<int>(text.size()) ? text[r - 1] : none;
  }
};

std::string StripEscapes(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\033') {
      out += s[i];
      continue;
    }
    if (i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && (s[i] < 0x40 || s[i] > 0x7e))
        ++i;
    } else if (i + 1 < s.size() && s[i + 1] == ']') {
      while (i < s.size() && s[i] != '\a' &&
             !(s[i] == '\033' && i + 1 < s.size() && s[i + 1] == '\\'))
        ++i;
      if (i < s.size() && s[i] == '\033')
        ++i;
    } else {
      ++i;
    }
  }
  return out;
}

bool StartsWith(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}
bool EndsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Every row of the picker's window in place: frame, mask field, help panel,
// rules and the status row with its figures.
bool WindowComplete(const Pane& p) {
  const std::string& status = p.Row(24);
  std::size_t mem = status.find("Free Memory : ");
  return StartsWith(p.Row(1), "╒") && EndsWith(p.Row(1), "╕") &&
         StartsWith(p.Row(2), "│Enter mask: C:\\") && EndsWith(p.Row(2), "│") &&
         StartsWith(p.Row(3), "╞") && EndsWith(p.Row(3), "╡") &&
         p.Row(4).find("║ Enter a directory mask to scan  │") != std::string::npos &&
         StartsWith(p.Row(23), "╞") && EndsWith(p.Row(23), "╡") &&
         StartsWith(status, "│  Disk Size: ") && mem != std::string::npos &&
         mem + 14 < status.size() && status[mem + 14] >= '0' && status[mem + 14] <= '9' &&
         EndsWith(status, "│") && StartsWith(p.Row(25), "╘") && EndsWith(p.Row(25), "╛");
}

// The left panel of a row (between the frame and the middle rule) holds a name.
bool ListRowFilled(const std::string& row) {
  if (!StartsWith(row, "│"))
    return false;
  std::size_t end = row.find("║");
  if (end == std::string::npos)
    return false;
  std::string_view panel(row.data() + 3, end - 3);
  return panel.find_first_not_of(' ') != std::string_view::npos;
}

// The list as a person sees it once drawn: "." first under the bar (red
// background), and every row down to the last one the directory fills.
bool ListDrawn(const Pane& p, int last) {
  if (!StartsWith(p.Row(4), "│           .      <DIR>"))
    return false;
  if (p.raw.size() < 4 || p.raw[3].find("41m") == std::string::npos)
    return false;
  for (int r = 4; r <= last; ++r) {
    if (!ListRowFilled(p.Row(r)))
      return false;
  }
  return true;
}

// The bar (red background) on row r.
bool BarOn(const Pane& p, int r) {
  return r >= 1 && r <= static_cast<int>(p.raw.size()) &&
         p.raw[static_cast<std::size_t>(r - 1)].find("41m") != std::string::npos;
}

bool HasText(const Pane& p, const std::string& s) {
  for (const auto& row : p.text) {
    if (row.find(s) != std::string::npos)
      return true;
  }
  return false;
}

std::string Quote(const std::string& s) {  // for tmux's command parser
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\"'\"'";
    } else {
      out += c;
    }
  }
  return out + "'";
}

class Control {
 public:
  bool Start(const std::string& sock, const std::string& session) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
      return false;
    pid_ = fork();
    if (pid_ < 0)
      return false;
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // ignore-size: this client must not change the pane's 80x25.
      execlp("tmux", "tmux", "-u", "-L", sock.c_str(), "-f", "/dev/null", "-C", "attach-session",
             "-t", session.c_str(), "-f", "ignore-size", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    return true;
  }
  ~Control() {
    if (to_ >= 0)
      close(to_);
    if (from_ >= 0)
      close(from_);
    if (pid_ > 0)
      waitpid(pid_, nullptr, 0);
  }

  void Send(const std::string& command) {
    std::string line = command + "\n";
    for (std::size_t done = 0; done < line.size();) {
      ssize_t n = write(to_, line.data() + done, line.size() - done);
      if (n <= 0) {
        if (errno == EINTR)
          continue;
        std::fprintf(stderr, "the tmux client went away\n");
        std::exit(3);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  // Runs a command and returns its output lines; false on %error.
  bool Run(const std::string& command, std::vector<std::string>& lines) {
    Send(command);
    return Reply(lines);
  }

  // Waits until the pane has written something or `ms` have passed.
  void WaitOutput(double ms) {
    auto t0 = Clock::now();
    std::vector<std::string> none;
    Parse(none, nullptr);  // lines that came after the last reply
    while (!output_) {
      double left = ms - MsSince(t0);
      if (left <= 0 || !ReadSome(static_cast<int>(left) + 1))
        break;
      Parse(none, nullptr);
    }
    output_ = false;
  }

 private:
  bool ReadSome(int timeout_ms) {
    pollfd pfd{from_, POLLIN, 0};
    int r = poll(&pfd, 1, timeout_ms);
    if (r <= 0)
      return false;
    char buf[65536];
    ssize_t n = read(from_, buf, sizeof buf);
    if (n <= 0) {
      std::fprintf(stderr, "the tmux client ended\n");
      std::exit(3);
    }
    buf_.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  // Takes whole lines from the buffer: notes pane output, collects the lines
  // of a reply to one of our commands (flags 1; the attach's own has 0).
  // Returns true when a reply has ended, setting *ok.
  bool Parse(std::vector<std::string>& lines, bool* ok) {
    std::size_t nl;
    while ((nl = buf_.find('\n')) != std::string::npos) {
      std::string line = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      if (in_block_) {
        if (StartsWith(line, "%end ") || StartsWith(line, "%error ")) {
          in_block_ = false;
          if (ours_ && ok) {
            *ok = StartsWith(line, "%end ");
            return true;
          }
        } else if (ours_) {
          lines.push_back(line);
        }
      } else if (StartsWith(line, "%begin ")) {
        in_block_ = true;
        ours_ = EndsWith(line, " 1");
        lines.clear();
      } else if (StartsWith(line, "%output ")) {
        output_ = true;
      } else if (StartsWith(line, "%exit")) {
        std::fprintf(stderr, "the tmux client exited: %s\n", line.c_str());
        std::exit(3);
      }
    }
    return false;
  }

  bool Reply(std::vector<std::string>& lines) {
    bool ok = false;
    lines.clear();
    while (!Parse(lines, &ok)) {
      if (!ReadSome(30000)) {
        std::fprintf(stderr, "no answer from tmux\n");
        std::exit(3);
      }
    }
    return ok;
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buf_;
  bool in_block_ = false, ours_ = false, output_ = false;
};

Pane Capture(Control& c, const std::string& session) {
  Pane p;
  c.Run("capture-pane -p -e -t " + Quote(session), p.raw);
  for (const auto& r : p.raw)
    p.text.push_back(StripEscapes(r));
  return p;
}

int Drive(int argc, char** argv) {
  if (argc < 2)
    return Usage();
  std::string sock = argv[0], session = argv[1];
  double timeout_s = 120, poll_ms = 5;
  int i = 2;
  for (; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--timeout") == 0) {
      timeout_s = std::atof(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--poll-ms") == 0) {
      poll_ms = std::atof(argv[i + 1]);
    } else {
      break;
    }
  }
  Control c;
  if (!c.Start(sock, session))
    return 3;
  std::vector<std::string> lines;
  c.Run("display -p -t " + Quote(session) + " '#{pane_width}x#{pane_height}'", lines);
  if (lines.empty() || lines[0] != "80x25") {
    std::fprintf(stderr, "the pane is %s, not 80x25\n", lines.empty() ? "?" : lines[0].c_str());
    return 3;
  }
  auto t0 = Clock::now();
  std::string before_keys;
  for (; i < argc; ++i) {
    std::string step = argv[i];
    std::string name = step.substr(0, step.find('='));
    std::string arg = step.find('=') == std::string::npos ? "" : step.substr(step.find('=') + 1);
    if (name == "spawn") {
      std::size_t eq = arg.find('=');
      std::string dir = arg.substr(0, eq), cmd = arg.substr(eq + 1);
      t0 = Clock::now();
      if (!c.Run("respawn-pane -k -t " + Quote(session) + " -c " + Quote(dir) + " " + Quote(cmd),
                 lines)) {
        std::fprintf(stderr, "respawn-pane failed: %s\n", lines.empty() ? "" : lines[0].c_str());
        return 3;
      }
      continue;
    }
    if (name == "keys") {
      std::string command = "send-keys -t " + Quote(session);
      for (std::size_t s = 0; s <= arg.size();) {
        std::size_t e = std::min(arg.find(',', s), arg.size());
        command += " " + Quote(arg.substr(s, e - s));
        s = e + 1;
      }
      // What the page showed before, for a step that waits for it to move.
      before_keys = Capture(c, session).Row(4);
      t0 = Clock::now();
      c.Run(command, lines);
      continue;
    }
    if (name == "roundtrip") {
      std::vector<double> ms;
      for (int k = 0; k < std::max(1, std::atoi(arg.c_str())); ++k) {
        auto r0 = Clock::now();
        Capture(c, session);
        ms.push_back(MsSince(r0));
      }
      std::sort(ms.begin(), ms.end());
      std::printf("roundtrip %.3f\n", ms[ms.size() / 2]);
      continue;
    }
    auto met = [&](const Pane& p) {
      if (name == "window")
        return WindowComplete(p);
      if (name == "list")
        return ListDrawn(p, std::atoi(arg.c_str()));
      if (name == "text")
        return HasText(p, arg);
      if (name == "bar")
        return BarOn(p, std::atoi(arg.c_str()));
      if (name == "page")
        return p.Row(4) != before_keys;
      return false;
    };
    if (name != "window" && name != "list" && name != "text" && name != "dead" && name != "bar" &&
        name != "page") {
      std::fprintf(stderr, "unknown step %s\n", step.c_str());
      return 2;
    }
    for (;;) {
      bool ok;
      Pane p;
      if (name == "dead") {
        c.Run("display -p -t " + Quote(session) + " '#{pane_dead}'", lines);
        ok = !lines.empty() && lines[0] == "1";
      } else {
        p = Capture(c, session);
        ok = met(p);
      }
      if (ok) {
        std::printf("%s %.3f\n", name.c_str(), MsSince(t0));
        std::fflush(stdout);
        break;
      }
      if (MsSince(t0) > timeout_s * 1000) {
        std::fprintf(stderr,
                     "timed out after %.0f s waiting for %s; the pane's rows that are not blank:\n",
                     timeout_s, step.c_str());
        std::vector<std::string> rows = Capture(c, session).text;
        for (std::size_t r = 0; r < rows.size(); ++r) {
          if (rows[r].find_first_not_of(' ') != std::string::npos)
            std::fprintf(stderr, "%2zu %s\n", r + 1, rows[r].c_str());
        }
        return 4;
      }
      // Woken by the pane's output, so the poll interval only bounds a miss.
      c.WaitOutput(poll_ms);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return Usage();
  std::string_view cmd = argv[1];
  if (cmd == "room" && argc == 5)
    return Room(argv[2], std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
  if (cmd == "mkdir" && argc == 5)
    return MakeDir(argv[2], std::atol(argv[3]), argv[4]);
  if (cmd == "threads")
    return std::printf("%d\n", UsableCores()) < 0;
  if (cmd == "cpus-but-0")
    return CpusButZero();
  if (cmd == "floor" && argc == 4)
    return Floor(argv[2], std::atoi(argv[3]));
  if (cmd == "names" && argc == 3)
    return Floor(argv[2], -1);
  if (cmd == "rss" && argc >= 5 && std::strcmp(argv[3], "--") == 0)
    return Rss(argv[2], argv + 4);
  if (cmd == "drive")
    return Drive(argc - 2, argv + 2);
  return Usage();
}
