#include <pickfile/platform/tty/tty_terminal.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <pickfile/platform/exit_chain.h>
#include <pickfile/platform/tty/tty_input.h>
#include <pickfile/platform/tty/tty_render.h>

namespace pickfile {

namespace {

constexpr int kMinCols = 80;
constexpr int kMinRows = 25;

// Signals the main loop handles: the handler only writes the number into
// the self-pipe, and Read acts on it.
constexpr int kPipedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH, SIGTSTP, SIGCONT};
// Signals whose default action ends the process at once: the terminal is
// given back with write and tcsetattr (both safe in a handler), then the
// signal goes on. SIGPROF and SIGVTALRM stay with whoever profiles us.
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,   SIGQUIT,
                                 SIGTRAP, SIGSYS,  SIGXCPU, SIGXFSZ, SIGUSR1,  SIGUSR2,
                                 SIGALRM, SIGPIPE, SIGIO,   SIGPWR,  SIGSTKFLT};

// What the handlers touch, set before they are installed.
int g_wake_fd = -1;
int g_in_fd = -1;
int g_out_fd = -1;
termios g_saved{};
const char* g_leave = nullptr;
std::size_t g_leave_len = 0;
volatile sig_atomic_t g_taken = 0;  // raw mode and the alternate screen are on

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<std::size_t>(w);
    } else if (w < 0 && errno == EAGAIN) {
      pollfd pfd{fd, POLLOUT, 0};
      poll(&pfd, 1, 100);
    } else if (w == 0 || errno != EINTR) {
      return false;  // a write that takes nothing would be retried for ever
    }
  }
  return true;
}

// Async-signal-safe: the emergency path uses it as it is.
void GiveBack() {
  if (!g_taken)
    return;
  WriteAll(g_out_fd, g_leave, g_leave_len);
  // TCSAFLUSH drops unread input, so stray keys do not reach the shell.
  tcsetattr(g_in_fd, TCSAFLUSH, &g_saved);
  // Cleared last: a fatal signal arriving midway restores once more, rather
  // than finding the work done and leaving the terminal half given back.
  g_taken = 0;
}

void PipeSignal(int sig) {
  int saved_errno = errno;
  auto b = static_cast<unsigned char>(sig);
  ssize_t r = write(g_wake_fd, &b, 1);
  (void)r;
  errno = saved_errno;
}

// The handlers found at start-up, put back on the way out; the fatal ones
// also pass each signal on to them.
struct sigaction g_previous[NSIG] = {};

bool IsHandler(const struct sigaction& sa) {
  return (sa.sa_flags & SA_SIGINFO) ? sa.sa_sigaction != nullptr
                                    : sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN;
}

// The terminal goes back first; then the signal goes on to whoever had it
// before us: the default action ends the process, a host program's own
// handler runs as it would have without us.
void FatalSignal(int sig, siginfo_t* info, void* context) {
  GiveBack();
  const struct sigaction& prior = g_previous[sig];
  sigaction(sig, &prior, nullptr);
  if (!IsHandler(prior))
    raise(sig);
  else if (prior.sa_flags & SA_SIGINFO)
    prior.sa_sigaction(sig, info, context);
  else
    prior.sa_handler(sig);
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, &g_previous[sig]);
}

void InstallFatal(int sig) {
  struct sigaction sa {};
  sa.sa_sigaction = FatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER;
  sigaction(sig, &sa, &g_previous[sig]);
  // A signal the process was started to ignore stays ignored.
  if (g_previous[sig].sa_handler == SIG_IGN && !(g_previous[sig].sa_flags & SA_SIGINFO))
    sigaction(sig, &g_previous[sig], nullptr);
}

bool WindowSize(int fd, int& cols, int& rows) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
    return false;
  cols = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

termios RawMode(termios t) {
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
  return t;
}

class TtyTerminal final : public Terminal {
 public:
  TtyTerminal(int in_fd, int out_fd, int wake_r, TermCaps caps, int cols, int rows)
      : in_fd_(in_fd), out_fd_(out_fd), renderer_(std::move(caps)), reader_(in_fd, wake_r) {
    renderer_.Resize(cols, rows);
    reader_.SetBackspaceSequence(renderer_.Caps().kbs);
    reader_.on_signal = [this](int sig) { return OnSignal(sig); };
    leave_ = renderer_.LeaveSequence();
    linux_console_ = renderer_.Caps().name == "linux";
  }

  const std::string& LeaveString() const { return leave_; }

  void Take() {
    tcsetattr(in_fd_, TCSANOW, &raw_);
    std::string enter = renderer_.EnterSequence();
    g_taken = 1;
    Send(enter);
  }

  void InstallHandlers() {
    for (int sig : kPipedSignals)
      Install(sig, PipeSignal, SA_RESTART);
    for (int sig : kFatalSignals)
      InstallFatal(sig);
    handlers_ = true;
  }

  void SetRawMode(const termios& raw) { raw_ = raw; }

  void Present(const Cell* cells, int cols, int rows, const CursorState& cursor) override {
    last_.assign(cells, cells + static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    last_cols_ = cols;
    last_rows_ = rows;
    last_cursor_ = cursor;
    renderer_.Render(cells, cols, rows, cursor, out_);
    Flush();
  }

  void NoteScroll(const ScrollHint& hint) override {
    if (g_taken)
      renderer_.Scroll(hint, out_);
  }

  InputEvent Read(int timeout_ms) override {
    Flush();
    return reader_.Read(timeout_ms);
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
    out_.clear();
    GiveBack();
    if (!handlers_)
      return;
    handlers_ = false;
    for (int sig : kPipedSignals)
      sigaction(sig, &g_previous[sig], nullptr);
    for (int sig : kFatalSignals)
      sigaction(sig, &g_previous[sig], nullptr);
  }

 private:
  InputEvent OnSignal(int sig) {
    switch (sig) {
      case SIGINT:
        return {InputKind::Break, kKeyBreak, 0};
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
        break;
    }
    return {};
  }

  // Draws everything again from the last cells, at the terminal's new size:
  // what fits when it is small, the whole picture when it has grown back.
  void Repaint() {
    if (!g_taken)
      return;
    int cols = 0, rows = 0;
    if (WindowSize(out_fd_, cols, rows))
      renderer_.Resize(cols, rows);
    else
      renderer_.Invalidate();
    if (!last_.empty())
      renderer_.Render(last_.data(), last_cols_, last_rows_, last_cursor_, out_);
    Flush();
  }

  // A stop asked for from outside: give the terminal back and stop. Once
  // raise returns we run again, either continued or never stopped (the
  // kernel drops the stop for an orphaned process group, and no SIGCONT
  // follows), so the terminal is taken back here; SIGCONT does it again.
  void Suspend() {
    out_.clear();
    GiveBack();
    struct sigaction ours {
    }, stop{};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    Resume();
  }

  // Continued after a stop: whoever had the terminal meanwhile may have
  // changed its modes, so they are all set again and the picture redrawn.
  void Resume() {
    Take();
    Repaint();
  }

  void Send(const std::string& s) {
    if (!WriteAll(out_fd_, s.data(), s.size()))
      reader_.MarkLost();
  }

  void Flush() {
    if (out_.empty())
      return;
    if (g_taken)
      Send(out_);
    out_.clear();
  }

  int in_fd_, out_fd_;
  TtyRenderer renderer_;
  TtyKeyReader reader_;
  termios raw_{};
  std::string leave_;
  std::string out_;  // what the next write sends, built whole first
  std::vector<Cell> last_;
  int last_cols_ = 0, last_rows_ = 0;
  CursorState last_cursor_;
  bool tone_on_ = false;
  bool linux_console_ = false;
  bool handlers_ = false;
};

TtyTerminal* g_terminal = nullptr;
std::terminate_handler g_previous_terminate = nullptr;

void RestoreTerminal() {
  if (g_terminal)
    g_terminal->Restore();
}

// An uncaught exception: the exit chain runs (the terminal last), then the
// runtime's own handler reports it and aborts.
void OnTerminate() {
  RunExitChain();
  GiveBack();
  if (g_previous_terminate)
    g_previous_terminate();
  std::abort();
}

// The message may quote TERM, which comes from outside: its control bytes
// are shown as '?' rather than sent to the terminal.
std::string Printable(std::string why) {
  for (char& c : why)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = '?';
  return why;
}

TtyStart Refuse(std::string why, int fd_to_close = -1) {
  if (fd_to_close >= 0)
    close(fd_to_close);
  return {nullptr, Printable(std::move(why))};
}

}  // namespace

TtyStart OpenTtyTerminal(const TtyOptions& options) {
  if (g_terminal) {
    // Given back by an earlier call: taken again as it was set up.
    if (!g_taken) {
      SetTerminalRestore(RestoreTerminal);
      g_terminal->InstallHandlers();
      g_terminal->Take();
    }
    return {g_terminal, {}};
  }
  int in_fd = STDIN_FILENO, out_fd = STDOUT_FILENO, own_fd = -1;
  if (!options.device.empty()) {
    // O_NOCTTY: opening a terminal must not make it ours to be hung up on.
    own_fd = open(options.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (own_fd < 0)
      return Refuse("cannot open the terminal " + options.device + ": " + std::strerror(errno));
    in_fd = out_fd = own_fd;
    if (!isatty(own_fd))
      return Refuse(options.device + " is not a terminal", own_fd);
  } else if (!isatty(in_fd) || !isatty(out_fd)) {
    return Refuse("standard input and output must be a terminal");
  }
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
    return Refuse("the screen needs at least " + std::to_string(kMinCols) + " columns and " +
                      std::to_string(kMinRows) + " rows; this terminal has " +
                      std::to_string(cols) + " columns and " + std::to_string(rows) + " rows",
                  own_fd);
  termios saved{};
  if (tcgetattr(in_fd, &saved) != 0)
    return Refuse(std::string("cannot read the terminal's settings: ") + std::strerror(errno),
                  own_fd);
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
    return Refuse(std::string("cannot make a signal pipe: ") + std::strerror(errno), own_fd);

  auto* t = new TtyTerminal(in_fd, out_fd, wake[0], std::move(caps), cols, rows);
  t->SetRawMode(RawMode(saved));
  g_wake_fd = wake[1];
  g_in_fd = in_fd;
  g_out_fd = out_fd;
  g_saved = saved;
  g_leave = t->LeaveString().data();
  g_leave_len = t->LeaveString().size();
  g_terminal = t;
  SetTerminalRestore(RestoreTerminal);
  g_previous_terminate = std::set_terminate(OnTerminate);
  t->InstallHandlers();
  t->Take();
  return {t, {}};
}

Terminal* StartTtyTerminal() {
  TtyStart start = OpenTtyTerminal();
  if (!start.terminal)
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, start.error.c_str());
  return start.terminal;
}

}  // namespace pickfile
