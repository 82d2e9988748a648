/*
 * Runs a function in a forked child on a new pty while the test plays the terminal at the master
 * end. What is read from the master gathers in output, and each read is followed by a search for
 * questions to answer. Replies therefore go out only while ReadUntil or Wait is reading. Wait
 * reaps the child and closes the master, so it comes last.
 */
#include "pty_child.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <utmp.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace pickfile {

std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void PtyChild::Answer() {
  static constexpr std::string_view kDa = "\033[c", kKitty = "\033[?u", kStyle = "\033P$q q\033\\";
  for (;;) {
    std::size_t at = std::string::npos;
    std::string_view asked;
    for (std::string_view q : {kDa, kKitty, kStyle}) {
      std::size_t found = output.find(q, asked_up_to_);
      // npos is the largest value, so a question that is absent never wins and the earliest one
      // present does.
      if (found < at)
        at = found, asked = q;
    }
    if (at == std::string::npos)
      return;
    // The search resumes just past the last question, not at the end of output, so one split
    // between two reads is still found whole.
    asked_up_to_ = at + asked.size();
    if (asked == kKitty && answers_kitty)
      Type("\033[?0u");
    if (asked == kStyle && !cursor_style_reply.empty())
      Type(cursor_style_reply);
    if (asked == kDa) {
      ++attribute_questions;
      if (answers_attributes)
        Type("\033[?62;22c");
    }
  }
}

bool PtyChild::ReadSome() {
  char buf[4096];
  ssize_t n = read(master, buf, sizeof buf);
  if (n > 0) {
    output.append(buf, static_cast<std::size_t>(n));
    Answer();
    return true;
  }
  return false;
}

bool PtyChild::ReadUntil(std::string_view text, std::size_t from, int timeout_ms) {
  const std::int64_t end = NowMs() + timeout_ms;
  while (output.find(text, from) == std::string::npos) {
    if (ReadSome())
      continue;
    // EAGAIN only means that nothing has come yet. On Linux the master gives EIO once every slave
    // descriptor is closed, so with a kept slave only the deadline ends a fruitless wait.
    if (errno != EAGAIN && errno != EINTR)
      return false;  // the child's side closed
    if (NowMs() > end)
      return false;
    usleep(2000);
  }
  return true;
}

void PtyChild::Type(std::string_view keys) const {
  ssize_t w = write(master, keys.data(), keys.size());
  (void)w;
}

int PtyChild::Wait(int timeout_ms, bool read_output) {
  const std::int64_t end = NowMs() + timeout_ms;
  int status = 0;
  pid_t got = 0;
  while ((got = waitpid(pid, &status, WNOHANG)) == 0 && NowMs() < end) {
    if (!read_output || !ReadSome())
      usleep(2000);
  }
  if (got == 0) {
    // got stays 0 after the kill, which is what selects -1 below.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  // Collects what the child wrote shortly before it ended, even when read_output is false.
  while (ReadSome()) {
  }
  close(master);
  master = -1;
  if (got == 0)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

PtyChild SpawnOnPty(const char* term,
                    int cols,
                    int rows,
                    const std::function<int()>& body,
                    bool keep_slave) {
  PtyChild c;
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&c.master, &c.slave, nullptr, nullptr, &ws) != 0)
    return c;
  c.pid = fork();
  if (c.pid == 0) {
    close(c.master);
    if (login_tty(c.slave) != 0)  // a session of its own, the pty its terminal
      _exit(126);
    if (term)
      setenv("TERM", term, 1);
    else
      unsetenv("TERM");
    // _exit keeps the child from running the test process's exit handlers.
    _exit(body());
  }
  if (!keep_slave) {
    close(c.slave);
    c.slave = -1;
  }
  fcntl(c.master, F_SETFL, O_NONBLOCK);
  return c;
}

}  // namespace pickfile
