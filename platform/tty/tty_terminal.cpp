#include <pickfile/platform/tty/tty_terminal.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/printable_text.h>
#include <pickfile/platform/signal_state.h>
#include <pickfile/platform/tty/cursor_style_reply.h>
#include <pickfile/platform/tty/tty_input.h>
#include <pickfile/platform/tty/tty_modes.h>
#include <pickfile/platform/tty/tty_render.h>
#include <pickfile/platform/video_bios.h>

namespace pickfile {

namespace {

constexpr int kMinCols = bios::kTextCols;
constexpr int kMinRows = bios::kTextRows;
constexpr cc_t kBreakByte = 0x1C;  // Ctrl+\ .

// How long the way out waits for the terminal to take the undo of its
// modes: one that reads nothing must not keep the program from ending.
constexpr int kLeaveMs = 400;
constexpr int kStuckLeaveMs = 100;  // it has already stopped reading
// The start-up question's answers are looked for this long; a terminal that
// answered within kFastReplyMs is asked again at the end, and its answer
// awaited up to kDrainMs. An end that comes before the start-up answer waits
// up to kStartReplyMs for it, so that it is not typed into the shell.
constexpr std::uint64_t kReplyWindowMs = 1000;
constexpr std::uint64_t kFastReplyMs = 100;
constexpr std::uint64_t kDrainMs = 500;
constexpr std::uint64_t kStartReplyMs = 200;
constexpr char kCancel = 0x18;  // CAN: ends a sequence a cut-off write left open

// Signals the main loop handles: the handler writes the number into the
// self-pipe, and Read acts on it. SIGINT is judged as a break in the handler
// itself; SIGTERM and SIGHUP also raise the end flag. SIGTSTP has no handler:
// it is held pending while the terminal is ours (see Suspend).
constexpr int kPipedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGCONT};
// Signals whose default action ends the process at once. A fault or an abort
// gives the terminal back in the handler (write and tcsetattr are safe
// there) and goes on to the disposition found; one sent from outside ends
// the read (FatalSignal). SIGPROF and SIGVTALRM stay with whoever profiles us.
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,   SIGQUIT,
                                 SIGTRAP, SIGSYS,  SIGXCPU, SIGXFSZ, SIGUSR1,  SIGUSR2,
                                 SIGALRM, SIGPIPE, SIGIO,   SIGPWR,  SIGSTKFLT};
// Blocked for good on the way out: a key typed then, read by the user's own
// line discipline (^C, ^\, ^Z), must not kill or stop the process before it
// ends, nor a write from the background stop it.
constexpr int kEndBlocked[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};

// What the handlers touch is in g_signals (signal_state.h), set before they
// are installed.

// The monotonic clock itself, not the clock seam: the waits here bound real
// system calls, and this is safe in a signal handler.
std::uint64_t MonoMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

// Writes to the non-blocking output within budget_ms. Async-signal-safe.
bool WriteWithin(int fd, const char* p, std::size_t n, int budget_ms) {
  const std::uint64_t end = MonoMs() + static_cast<std::uint64_t>(budget_ms);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR)
      continue;
    if (w == 0 || errno != EAGAIN)
      return false;
    std::uint64_t now = MonoMs();
    if (now >= end)
      return false;
    pollfd pfd{fd, POLLOUT, 0};
    poll(&pfd, 1, static_cast<int>(end - now));
  }
  return true;
}

// The user's line discipline back, last. Async-signal-safe.
void ResetLine(bool output_whole) {
  if (output_whole) {
    // What we sent goes out first (a serial line drains), then unread input
    // is dropped, so stray keys do not reach the shell.
    tcsetattr(g_signals.in_fd, TCSAFLUSH, &g_signals.saved);
  } else {
    // Output the terminal does not take cannot be waited for.
    tcsetattr(g_signals.in_fd, TCSANOW, &g_signals.saved);
    tcflush(g_signals.in_fd, TCIFLUSH);
  }
  if (g_signals.shared_out_flags >= 0)
    fcntl(g_signals.out_fd, F_SETFL, g_signals.shared_out_flags);
  // Cleared last: a fatal signal arriving midway restores once more, rather
  // than finding the work done and leaving the terminal half given back.
  g_signals.taken = 0;
}

// The way out of a signal handler: nothing allocated, no answer awaited,
// the write bounded, and a CAN first in case the interrupted code was
// inside a sequence.
void EmergencyGiveBack() {
  if (!g_signals.taken)
    return;
  const int at = g_signals.leave_at;
  bool whole = WriteWithin(g_signals.out_fd, g_signals.leave[at], g_signals.leave_len[at] + 1,
                           g_signals.output_stuck ? kStuckLeaveMs : kLeaveMs);
  ResetLine(whole);
}

void BlockEndSignals(int except) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndBlocked)
    if (sig != except)
      sigaddset(&set, sig);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  if (!g_signals.end_blocked) {
    g_signals.mask_before_end = before;
    g_signals.end_blocked = 1;
  }
}

void UnblockEndSignals() {
  if (!g_signals.end_blocked)
    return;
  g_signals.end_blocked = 0;
  pthread_sigmask(SIG_SETMASK, &g_signals.mask_before_end, nullptr);
}

void WakeWith(int sig) {
  auto b = static_cast<unsigned char>(sig);
  ssize_t r = write(g_signals.wake_fd, &b, 1);
  (void)r;
}

// A break press that a signal made known. It is judged at the press, with
// BreakArmed as it is now, and read as SIGINT; before the keyboard services
// are there to judge it, it is read as SIGQUIT and judged when it is read.
void PipeBreak() {
  if (GetBreakHandler()) {
    BreakPressed();
    WakeWith(SIGINT);
  } else {
    WakeWith(SIGQUIT);
  }
}

void PipeSignal(int sig) {
  int saved_errno = errno;
  if (sig == SIGTERM || sig == SIGHUP)
    g_signals.end_signal = sig;
  if (sig == SIGINT)
    PipeBreak();
  else
    WakeWith(sig);
  errno = saved_errno;
}

bool IsHandler(const struct sigaction& sa) {
  return (sa.sa_flags & SA_SIGINFO) ? sa.sa_sigaction != nullptr
                                    : sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN;
}

// Whether the signal comes again by itself once its handler returns: a fault
// of the instruction itself, which runs again, or abort's SIGABRT, which
// abort raises once more after a handler returned.
bool Recurs(int sig, const siginfo_t* info) {
  if (sig == SIGABRT)
    return info && info->si_pid == getpid();
  const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
  return fault && info && info->si_code > 0;  // sent by the kernel, not by kill
}

void FatalSignal(int sig, siginfo_t* info, void* context);

struct sigaction FatalAction() {
  struct sigaction sa {};
  sa.sa_sigaction = FatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
  return sa;
}

// A fatal signal goes on to whoever had it before us, as it would have
// without us, once the terminal is given back and the disposition we found
// put back: a host program's own handler is called; a fault or an abort is
// left to come again as the handler returns, into the default action. Any
// other signal whose default would end the process, which would not come
// again, ends the read instead, as SIGTERM does: the terminal is given back
// by the main code, the program chooses what follows, and the handler stays
// for the next one.
void FatalSignal(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  const struct sigaction& prior = g_signals.previous[sig];
  if (!IsHandler(prior) && !Recurs(sig, info)) {
    if (sig == SIGQUIT) {
      g_signals.quit_ends = 1;  // the quit handler stays as it is
    } else {
      struct sigaction ours = FatalAction();
      sigaction(sig, &ours, nullptr);
    }
    g_signals.end_signal = sig;
    WakeWith(sig);
    errno = saved_errno;
    return;
  }
  EmergencyGiveBack();
  sigaction(sig, &prior, nullptr);
  if (IsHandler(prior)) {
    if (prior.sa_flags & SA_SIGINFO)
      prior.sa_sigaction(sig, info, context);
    else
      prior.sa_handler(sig);
  }
  errno = saved_errno;
}

bool IsFatal(int sig) {
  return std::find(std::begin(kFatalSignals), std::end(kFatalSignals), sig) !=
         std::end(kFatalSignals);
}

// SIGQUIT. Until raw mode is in (at the start, and on the way back from a
// stop) the line discipline turns the quit key, Ctrl+\, into SIGQUIT: that
// is the break key pressed, not a reason to dump core. Once the terminal is
// raw no key sends it, and it ends the program as the other fatal signals do.
void QuitSignal(int sig, siginfo_t* info, void* context) {
  // The fatal path returns too where the signal waits (a host's handler that
  // returns, or the default action held until the handler is done).
  int saved_errno = errno;
  if (g_signals.taken)
    FatalSignal(sig, info, context);
  else
    PipeBreak();
  errno = saved_errno;
}

void InstallQuit() {
  if (g_signals.quit_ours)
    return;
  struct sigaction sa {};
  sa.sa_sigaction = QuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
  sigaction(SIGQUIT, &sa, &g_signals.previous[SIGQUIT]);
  g_signals.quit_ours = true;
  // Ignored from the start, it stays ignored: then the key does nothing.
  if (g_signals.previous[SIGQUIT].sa_handler == SIG_IGN &&
      !(g_signals.previous[SIGQUIT].sa_flags & SA_SIGINFO))
    sigaction(SIGQUIT, &g_signals.previous[SIGQUIT], nullptr);
}

void PutBackQuit() {
  if (!g_signals.quit_ours)
    return;
  sigaction(SIGQUIT, &g_signals.previous[SIGQUIT], nullptr);
  g_signals.quit_ours = false;
}

// The signal pipe and the quit key taken as the break, from the first moment
// the terminal is ours; both go again when the start is refused.
class StartGuard {
 public:
  bool Open() {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
      return false;
    g_signals.wake_fd = wake_[1];
    InstallQuit();
    return true;
  }
  int ReadEnd() const { return wake_[0]; }
  int WriteEnd() const { return wake_[1]; }
  void Keep() { kept_ = true; }
  ~StartGuard() {
    if (kept_ || wake_[0] < 0)
      return;
    PutBackQuit();
    g_signals.wake_fd = -1;
    close(wake_[0]);
    close(wake_[1]);
  }

 private:
  int wake_[2] = {-1, -1};
  bool kept_ = false;
};

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, &g_signals.previous[sig]);
}

void InstallFatal(int sig) {
  struct sigaction sa = FatalAction();
  sigaction(sig, &sa, &g_signals.previous[sig]);
  // A signal the process was started to ignore stays ignored.
  if (g_signals.previous[sig].sa_handler == SIG_IGN &&
      !(g_signals.previous[sig].sa_flags & SA_SIGINFO))
    sigaction(sig, &g_signals.previous[sig], nullptr);
}

// What a terminal of this size lacks, in words.
std::string SizeNeeded(int cols, int rows) {
  return "the screen needs at least " + std::to_string(kMinCols) + " columns and " +
         std::to_string(kMinRows) + " rows; this terminal has " + std::to_string(cols) +
         " columns and " + std::to_string(rows) + " rows";
}

bool WindowSize(int fd, int& cols, int& rows) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
    return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

termios RawMode(termios t, bool break_signal) {
  // Every key arrives as its byte: no signals from Ctrl+C, Ctrl+Z or Ctrl+\,
  // no flow control on Ctrl+S and Ctrl+Q, no Ctrl+V quoting, Enter stays 0Dh.
  t.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (break_signal) {
    // But Ctrl+\, which the line discipline turns into SIGINT the moment it
    // is pressed, as the PC's keyboard interrupt took the break key. No other
    // key makes a signal, and none flushes what is queued.
    t.c_lflag |= ISIG | NOFLSH;
    t.c_cc[VINTR] = kBreakByte;
    t.c_cc[VQUIT] = _POSIX_VDISABLE;
    t.c_cc[VSUSP] = _POSIX_VDISABLE;
  }
  return t;
}

// An output of our own that never blocks, so a write waits for the terminal
// in poll, beside the signals. It is a new open file description of the same
// terminal: the caller's, which the shell shares, keeps its blocking mode.
// Where the terminal has no name to open, the shared description is made
// non-blocking while the terminal is ours, and put back as it was.
int OwnOutput(int fd) {
  char name[256];
  struct stat shared {
  }, own_st{};
  if (ttyname_r(fd, name, sizeof name) == 0 && fstat(fd, &shared) == 0) {
    int own = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (own >= 0 && fstat(own, &own_st) == 0 && own_st.st_rdev == shared.st_rdev)
      return own;
    if (own >= 0)
      close(own);
  }
  g_signals.shared_out_flags = fcntl(fd, F_GETFL);
  return fd;
}

bool MouseWanted(const TtyOptions& options) {
  const char* off = std::getenv("PICKFILE_NO_MOUSE");
  return options.mouse && !(off && *off && std::strcmp(off, "0") != 0);
}

class TtyTerminal final : public Terminal {
 public:
  TtyTerminal(int in_fd, int out_fd, int wake_r, TermCaps caps, int cols, int rows, bool mouse)
      : in_fd_(in_fd), out_fd_(out_fd), renderer_(std::move(caps)), reader_(in_fd, wake_r) {
    renderer_.Resize(cols, rows);
    reader_.SetBackspaceSequence(renderer_.Caps().kbs);
    reader_.SetEndFlag(&g_signals.end_signal);
    reader_.on_signal = [this](int sig) { return OnSignal(sig); };
    reader_.on_bytes = [this](std::string& bytes) { TakeReplies(bytes); };
    reader_.on_wake = [this] { SendDueModes(); };
    for (TermMode& m : ScreenModes(renderer_.Caps()))
      modes_.Push(std::move(m));
    for (TermMode& m : InputModes(renderer_.Caps(), mouse))
      modes_.Push(std::move(m));
    linux_console_ = renderer_.Caps().name == "linux";
    PublishLeave();
  }

  // Raw mode and every mode on; the first time, the keyboard question too.
  void Take() {
    HoldStops();
    tcsetattr(in_fd_, TCSANOW, &raw_);
    if (g_signals.shared_out_flags >= 0)
      fcntl(out_fd_, F_SETFL, g_signals.shared_out_flags | O_NONBLOCK);
    g_signals.taken = 1;
    g_signals.output_cut = 0;
    std::string enter = modes_.Enter();
    if (!asked_) {
      // The cursor's style is asked where the program changes it, first, so
      // that the device attributes, which every terminal answers, come last.
      if (!renderer_.Caps().ss.empty())
        enter += kCursorStyleQuery;
      enter += kKeyboardQuery;
      asked_ = true;
      asked_ms_ = MonoMs();
    }
    Send(enter);
  }

  void InstallHandlers() {
    for (int sig : kPipedSignals)
      Install(sig, PipeSignal, SA_RESTART);
    for (int sig : kFatalSignals)
      sig == SIGQUIT ? InstallQuit() : InstallFatal(sig);
    handlers_ = true;
  }

  void SetRawMode(const termios& raw) { raw_ = raw; }
  void SetStopFd(int fd) { stop_fd_ = fd; }
  // The host's locale, put back when the terminal is closed.
  void KeepLocale(std::string before) { locale_before_ = std::move(before); }
  const std::string& LocaleBefore() const { return locale_before_; }

  // The descriptors this terminal opened itself, closed with it.
  void OwnDescriptors(std::vector<int> fds) { own_fds_ = std::move(fds); }
  void CloseDescriptors() {
    for (int fd : own_fds_)
      close(fd);
    own_fds_.clear();
  }

  void Present(const Cell* cells, int cols, int rows, const CursorState& cursor) override {
    last_.assign(cells, cells + static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    last_cols_ = cols;
    last_rows_ = rows;
    last_cursor_ = cursor;
    if (!too_small_)
      renderer_.Render(cells, cols, rows, cursor, out_);
    Flush();
  }

  void NoteScroll(const ScrollHint& hint) override {
    if (g_signals.taken && !too_small_)
      renderer_.Scroll(hint, out_);
  }

  InputEvent Read(int timeout_ms) override {
    Flush();
    const std::uint64_t end = MonoMs() + static_cast<std::uint64_t>(std::max(timeout_ms, 0));
    for (;;) {
      InputEvent e = reader_.Read(timeout_ms);
      // A click on the notice of a terminal too small is not aimed at the
      // picture it stands in for.
      if (e.kind != InputKind::Mouse || !too_small_)
        return e;
      if (timeout_ms >= 0)
        timeout_ms = static_cast<int>(end - std::min(end, MonoMs()));
    }
  }

  void ToneOn(unsigned hz) override {
    if (tone_on_)
      return;  // already sounding: a bell cannot change its pitch
    tone_on_ = true;
    // The Linux console sounds its bell at a pitch and length of our choosing.
    if (linux_console_)
      out_ += "\033[10;" + std::to_string(hz) + "]\033[11;100]";
    out_ += renderer_.Caps().bel.empty() ? std::string("\a") : renderer_.Caps().bel;
    Flush();
  }

  void ToneOff() override { tone_on_ = false; }

  void Restore() override {
    GiveBack();
    ReleaseStops();
    if (!handlers_)
      return;
    handlers_ = false;
    for (int sig : kPipedSignals)
      sigaction(sig, &g_signals.previous[sig], nullptr);
    for (int sig : kFatalSignals)
      sig == SIGQUIT ? PutBackQuit() : (void)sigaction(sig, &g_signals.previous[sig], nullptr);
  }

 private:
  InputEvent OnSignal(int sig) {
    switch (sig) {
      case SIGINT:
        return InputEvent::JudgedBreak();  // judged by the handler
      case SIGQUIT:
        if (g_signals.quit_ends) {  // sent while the terminal was raw: an end
          g_signals.quit_ends = 0;
          return {InputKind::Terminate, 0, sig};
        }
        return {InputKind::Break, kKeyBreak};  // pressed before anyone could judge it
      case SIGTERM:
      case SIGHUP:
        return {InputKind::Terminate, 0, sig};
      case SIGWINCH:
        Repaint();
        break;
      case SIGTSTP:
        Suspend();
        break;
      case SIGCONT:
        Resume();
        break;
      default:
        // A fatal signal the handler did not leave to come again.
        if (IsFatal(sig))
          return {InputKind::Terminate, 0, sig};
        break;
    }
    return {};
  }

  // Draws everything again from the last cells, at the terminal's new size.
  // A terminal made smaller than the picture says, in place of it, what size
  // it needs, as the start would; the picture comes back whole once the
  // terminal has grown back. The program goes on meanwhile.
  void Repaint() {
    if (!g_signals.taken)
      return;
    int cols = 0, rows = 0;
    if (WindowSize(out_fd_, cols, rows)) {
      renderer_.Resize(cols, rows);
      too_small_ = cols < kMinCols || rows < kMinRows;
    } else {
      renderer_.Invalidate();  // a size not known: the picture as before
      too_small_ = false;
    }
    if (too_small_) {
      std::string why = SizeNeeded(cols, rows);
      why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));  // a sentence
      renderer_.Notice(why + ".", out_);
    } else if (!last_.empty()) {
      renderer_.Render(last_.data(), last_cols_, last_rows_, last_cursor_, out_);
    }
    Flush();
  }

  // A stop asked for from outside. While the terminal is ours SIGTSTP is
  // blocked, so the stop waits pending (the stop descriptor shows it); here
  // the terminal is given back and the same signal let through with its
  // default action, so it stops the process itself: nothing sends it again.
  // Once it is through we run again, either continued or never stopped (the
  // kernel drops the stop for an orphaned process group, and no SIGCONT
  // follows), so the terminal is taken back here; SIGCONT does it again.
  void Suspend() {
    GiveBack();
    struct sigaction prior {
    }, stop{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &prior);
    const sigset_t tstp = StopSet();
    pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);  // the pending stop takes effect
    pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &prior, nullptr);
    Resume();
  }

  static sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    return set;
  }

  // Stops wait while the terminal is ours, on the picking thread (the
  // library's own workers block every signal). A host that holds them
  // itself keeps them held, and they are not looked for.
  void HoldStops() {
    if (stops_held_)
      return;
    const sigset_t tstp = StopSet();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &tstp, &before);
    stops_held_ = true;
    stops_were_held_ = sigismember(&before, SIGTSTP) == 1;
    reader_.SetStopFd(stops_were_held_ ? -1 : stop_fd_);
  }

  // The mask as it was; a stop that came meanwhile goes on to the host's
  // disposition. Not on the program's way out, whose end signals stay
  // blocked (BlockEndSignals).
  void ReleaseStops() {
    if (!stops_held_)
      return;
    stops_held_ = false;
    reader_.SetStopFd(-1);
    if (stops_were_held_ || g_signals.end_blocked)
      return;
    const sigset_t tstp = StopSet();
    pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
  }

  // Continued after a stop: whoever had the terminal meanwhile may have
  // changed its modes, so they are all set again and the picture redrawn,
  // once. A SIGCONT that follows no stop of ours (or the one after a stop
  // already taken back) finds the terminal ours and sends nothing: the
  // kitty keyboard flags are pushed once for each pop.
  void Resume() {
    if (g_signals.taken)
      return;
    Take();
    Repaint();
  }

  // The terminal given back from the main code: the undo of every mode, then
  // the line discipline. Where the terminal answers questions quickly, one
  // follows the undo, and its answer shows that the terminal has read
  // everything before the user's line discipline is back: a ^C that then
  // makes the kernel flush unread output can no longer take the undo with it.
  void GiveBack() {
    out_.clear();
    if (!g_signals.taken)
      return;
    if (g_signals.output_stuck) {
      EmergencyGiveBack();
      return;
    }
    // An end that comes before the start-up answers waits a moment for them,
    // so that none is typed into the shell and the cursor's style is known.
    const std::uint64_t now = MonoMs();
    if (asked_ && replies_.device_attributes == 0 && now - asked_ms_ < kReplyWindowMs)
      AwaitReply(std::min(kStartReplyMs, asked_ms_ + kReplyWindowMs - now), true);
    std::string leave = g_signals.output_cut ? std::string(1, kCancel) : std::string();
    leave += modes_.Leave();
    if (answers_fast_)
      leave += kDeviceAttributesQuery;
    bool whole = WriteWithin(out_fd_, leave.data(), leave.size(), kLeaveMs);
    if (whole && answers_fast_)
      AwaitReply(kDrainMs, false);
    ResetLine(whole);
  }

  // Reads the terminal until a device-attributes answer came, or wait_ms
  // passed; the start-up answers are taken as they would be in a read
  // (`start_up`), and whatever else comes is dropped, as the reset would
  // drop it.
  void AwaitReply(std::uint64_t wait_ms, bool start_up) {
    const std::uint64_t end = MonoMs() + wait_ms;
    std::string got;
    QueryReplies seen;
    for (std::uint64_t now = MonoMs(); seen.device_attributes == 0 && now < end; now = MonoMs()) {
      pollfd pfd{in_fd_, POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(end - now)) <= 0)
        continue;
      char buf[256];
      ssize_t n = read(in_fd_, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
        return;  // gone
      if (n > 0)
        got.append(buf, static_cast<std::size_t>(n));
      if (start_up) {
        TakeReplies(got);
        seen = replies_;
      } else {
        TakeQueryReplies(got, seen);
      }
      // Keep only a tail that may be the start of an answer.
      got.erase(0, std::min(got.size(), got.rfind('\033')));
    }
  }

  // Replies to the start-up question, taken out of the input before it is
  // decoded. Runs inside reads: what the answer asks for is sent later, by
  // SendDueModes.
  void TakeReplies(std::string& bytes) {
    if (!asked_ || replies_.device_attributes > 0 || MonoMs() - asked_ms_ > kReplyWindowMs) {
      style_reply_.Release(bytes);
      return;
    }
    const int had_style = style_reply_.Style();
    style_reply_.Take(bytes);
    if (style_reply_.Style() != had_style) {
      // Put back at every way out in place of terminfo's Se.
      modes_.Replace(DrawingMode(renderer_.Caps(), CursorStyleSequence(style_reply_.Style())));
      PublishLeave();
    }
    const bool had_kitty = replies_.kitty;
    TakeQueryReplies(bytes, replies_);
    if (replies_.kitty && !had_kitty)
      kitty_due_ = true;
    if (replies_.device_attributes > 0)
      answers_fast_ = MonoMs() - asked_ms_ <= kFastReplyMs;
  }

  // The terminal has the kitty keyboard protocol: it takes the place of
  // modifyOtherKeys.
  void SendDueModes() {
    if (!kitty_due_ || !g_signals.taken)
      return;
    kitty_due_ = false;
    const std::string withdrawn = modes_.Withdraw(kModeModifyOtherKeys);
    TermMode kitty = KittyKeysMode();
    std::string change = withdrawn + kitty.on;
    modes_.Push(std::move(kitty));
    // While the change is on its way a signal's undo covers both sides of it:
    // a pop of flags never pushed and a reset of modifyOtherKeys cost
    // nothing, flags left pushed would outlive the program.
    PublishLeave(withdrawn);
    Send(change);
    PublishLeave();
  }

  // The handlers' copy of the undo (after `also`), switched to whole.
  void PublishLeave(std::string_view also = {}) {
    const std::string leave = std::string(also) + modes_.Leave();
    const int next = 1 - g_signals.leave_at;
    const std::size_t n = std::min(leave.size(), kLeaveMax - 1);
    g_signals.leave[next][0] = kCancel;
    std::memcpy(g_signals.leave[next] + 1, leave.data(), n);
    g_signals.leave_len[next] = n;
    g_signals.leave_at = next;
  }

  void Send(std::string_view s) {
    if (g_signals.output_stuck)
      return;
    TtyKeyReader::WriteResult r = reader_.Write(out_fd_, s);
    if (r.written > 0 && r.written < s.size())
      g_signals.output_cut = 1;
    if (r.end == TtyKeyReader::WriteEnd::Lost)
      reader_.MarkLost();
    if (r.end != TtyKeyReader::WriteEnd::Done)
      g_signals.output_stuck = 1;
  }

  void Flush() {
    SendDueModes();
    if (out_.empty())
      return;
    if (g_signals.taken)
      Send(out_);
    out_.clear();
  }

  int in_fd_, out_fd_;
  std::vector<int> own_fds_;
  int stop_fd_ = -1;
  bool stops_held_ = false;
  bool stops_were_held_ = false;
  TtyRenderer renderer_;
  TtyKeyReader reader_;
  termios raw_{};
  ModeStack modes_;
  QueryReplies replies_;
  CursorStyleReply style_reply_;
  bool asked_ = false;
  std::uint64_t asked_ms_ = 0;
  bool answers_fast_ = false;
  bool kitty_due_ = false;
  std::string out_;  // what the next write sends, built whole first
  std::vector<Cell> last_;
  int last_cols_ = 0, last_rows_ = 0;
  CursorState last_cursor_;
  bool tone_on_ = false;
  bool too_small_ = false;  // the terminal shows what size it needs
  bool linux_console_ = false;
  bool handlers_ = false;
  std::string locale_before_;
};

// The exit chain's last step: the program is ending.
void RestoreTerminal() {
  BlockEndSignals(0);
  if (g_signals.tty)
    g_signals.tty->Restore();
}

// An uncaught exception: the exit chain runs (the terminal last), then the
// runtime's own handler reports it and aborts.
void OnTerminate() {
  RunExitChain();
  EmergencyGiveBack();
  if (g_signals.previous_terminate)
    g_signals.previous_terminate();
  std::abort();
}

// The locale as it was before the terminal was opened, put back unless
// released.
class LocaleGuard {
 public:
  LocaleGuard() {
    if (const char* now = std::setlocale(LC_ALL, nullptr))
      before_ = now;
  }
  ~LocaleGuard() {
    if (!released_ && !before_.empty())
      std::setlocale(LC_ALL, before_.c_str());
  }
  LocaleGuard(const LocaleGuard&) = delete;
  LocaleGuard& operator=(const LocaleGuard&) = delete;
  std::string Release() {
    released_ = true;
    return before_;
  }

 private:
  std::string before_;
  bool released_ = false;
};

// The message may quote TERM or a device path, which come from outside.
TtyStart Refuse(const std::string& why, int fd_to_close = -1) {
  if (fd_to_close >= 0)
    close(fd_to_close);
  return {nullptr, PrintableText(why)};
}

}  // namespace

TtyStart OpenTtyTerminal(const TtyOptions& options) {
  // The handlers and the emergency undo serve one terminal.
  if (g_signals.tty)
    return Refuse("the terminal is already in use by another pick");
  int in_fd = STDIN_FILENO, out_fd = STDOUT_FILENO, own_fd = -1;
  if (!options.device.empty()) {
    // O_NOCTTY: opening a terminal must not make it ours to be hung up on.
    own_fd = open(options.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (own_fd < 0)
      return Refuse("cannot open the terminal " + options.device + ": " + std::strerror(errno));
    in_fd = out_fd = own_fd;
    if (!isatty(own_fd))
      return Refuse(options.device + " is not a terminal", own_fd);
  } else if (!isatty(in_fd) || !isatty(out_fd)) {
    return Refuse("standard input and output must be a terminal");
  }
  StartGuard guard;
  if (!guard.Open())
    return Refuse(std::string("cannot make a signal pipe: ") + std::strerror(errno), own_fd);
  // The host's locale comes back when the terminal is closed, or at once
  // if it cannot be opened.
  LocaleGuard locale;
  std::setlocale(LC_ALL, "");
  // We draw in UTF-8 whatever the locale says; a bare C locale would only
  // turn our own character handling into question marks.
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");

  const char* term = std::getenv("TERM");
  if (!term || !*term)
    return Refuse("TERM is not set, so the terminal type is not known", own_fd);
  if (std::strcmp(term, "dumb") == 0)
    return Refuse(std::string("the terminal type '") + term + "' cannot show a full screen",
                  own_fd);
  TermCaps caps;
  std::string error;
  if (!LoadTermCaps(term, out_fd, caps, error))
    return Refuse(error, own_fd);
  int cols = caps.cols, rows = caps.rows;
  WindowSize(out_fd, cols, rows);
  if (cols < kMinCols || rows < kMinRows)
    return Refuse(SizeNeeded(cols, rows), own_fd);
  termios saved{};
  if (tcgetattr(in_fd, &saved) != 0)
    return Refuse(std::string("cannot read the terminal's settings: ") + std::strerror(errno),
                  own_fd);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // Never read: readable while a stop is pending.
  const int stop_fd = signalfd(-1, &tstp, SFD_NONBLOCK | SFD_CLOEXEC);
  // What an earlier terminal left in the handlers' state goes.
  g_signals.shared_out_flags = -1;
  g_signals.end_signal = 0;
  g_signals.quit_ends = 0;
  g_signals.output_stuck = 0;
  g_signals.output_cut = 0;
  g_signals.taken = 0;
  UnblockEndSignals();
  std::vector<int> own_fds = {guard.ReadEnd(), guard.WriteEnd()};
  if (stop_fd >= 0)
    own_fds.push_back(stop_fd);
  if (own_fd >= 0)
    own_fds.push_back(own_fd);
  else if (out_fd = OwnOutput(out_fd); out_fd != STDOUT_FILENO)
    own_fds.push_back(out_fd);

  auto* t = new TtyTerminal(in_fd, out_fd, guard.ReadEnd(), std::move(caps), cols, rows,
                            MouseWanted(options));
  t->SetRawMode(RawMode(saved, options.break_signal));
  t->OwnDescriptors(std::move(own_fds));
  t->SetStopFd(stop_fd);
  t->KeepLocale(locale.Release());
  guard.Keep();
  g_signals.in_fd = in_fd;
  g_signals.out_fd = out_fd;
  g_signals.saved = saved;
  g_signals.tty = t;
  SetTerminalRestore(RestoreTerminal);
  g_signals.previous_terminate = std::set_terminate(OnTerminate);
  t->InstallHandlers();
  t->Take();
  return {t, {}};
}

void CloseTtyTerminal(Terminal* terminal) {
  if (!terminal || terminal != g_signals.tty)
    return;
  auto* t = static_cast<TtyTerminal*>(g_signals.tty);
  t->Restore();  // the handlers too, before the pipe they write to goes
  SetTerminalRestore(nullptr);
  std::set_terminate(g_signals.previous_terminate);
  g_signals.previous_terminate = nullptr;
  g_signals.wake_fd = -1;
  g_signals.tty = nullptr;
  t->CloseDescriptors();
  if (!t->LocaleBefore().empty())
    std::setlocale(LC_ALL, t->LocaleBefore().c_str());
  delete t;
}

Terminal* StartTtyTerminal() {
  TtyOptions options;
  options.break_signal = true;
  TtyStart start = OpenTtyTerminal(options);
  if (!start.terminal)
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, start.error.c_str());
  return start.terminal;
}

}  // namespace pickfile
