#include <pickfile/platform/tty/tty_input.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <pickfile/platform/clock.h>

namespace pickfile {

namespace {

std::uint64_t NowMs() {
  return ActiveClock().NowMs();
}

}  // namespace

void TtyKeyReader::Deliver(std::vector<InputEvent>& events) {
  for (InputEvent& e : events) {
    if (e.kind == InputKind::Break) {
      // Judged now, which may be long before Read hands it on.
      BreakPressed();
      e.judged = true;
    }
    ready_.push_back(std::move(e));
  }
}

// Reads what the terminal has; false when it has gone away.
bool TtyKeyReader::ReadTerminal() {
  char buf[256];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n == 0)
    return false;  // end of input
  if (n < 0)
    return errno == EINTR || errno == EAGAIN;
  std::string bytes(buf, static_cast<std::size_t>(n));
  if (on_bytes)
    on_bytes(bytes);
  if (bytes.empty())
    return true;  // only replies: a lone Esc keeps its time
  std::vector<InputEvent> keys;
  decoder_.SetTime(NowMs());
  for (char c : bytes)
    decoder_.Feed(static_cast<std::uint8_t>(c), keys);
  Deliver(keys);
  last_byte_ms_ = NowMs();
  return true;
}

void TtyKeyReader::TakeSignals() {
  std::uint8_t sigs[64];
  ssize_t got = read(wake_fd_, sigs, sizeof sigs);
  if (got > 0)
    signals_.insert(signals_.end(), sigs, sigs + got);
}

void TtyKeyReader::NoteStop(short revents) {
  if (revents & POLLIN) {
    signals_.push_back(SIGTSTP);
    stop_noted_ = true;
  }
}

void TtyKeyReader::ActOnSignals() {
  while (!signals_.empty()) {
    int sig = signals_.front();
    signals_.pop_front();
    if (sig == SIGTSTP)
      stop_noted_ = false;
    InputEvent e = on_signal ? on_signal(sig) : InputEvent{};
    if (e.kind == InputKind::Terminate)
      ready_.push_front(e);  // ends the program: first
    else if (e.kind != InputKind::None)
      ready_.push_back(e);
  }
}

void TtyKeyReader::WaitOnce(int wait_ms) {
  pollfd fds[3] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  const bool stop = LookForStop();
  if (!stop)
    fds[2].fd = -1;  // poll passes over a negative descriptor
  int n = poll(fds, 3, wait_ms);
  if (n < 0) {
    if (errno != EINTR && errno != EAGAIN)
      lost_ = true;
    return;
  }
  // Signals first: a break the line discipline raised came before the keys
  // typed after it, which may already be waiting beside it. The pipe is
  // read even when poll did not report it: the handler of a signal that
  // came with the keys runs only as poll returns.
  if (stop)
    NoteStop(fds[2].revents);
  if (wake_fd_ >= 0)
    TakeSignals();
  if (!signals_.empty()) {
    ActOnSignals();
    // What a signal did may have taken the input poll saw (a stop's
    // give-back reads the terminal's last answers): a read on its word
    // alone could block, deaf to signals, until the next key.
    pollfd again{fd_, POLLIN, 0};
    fds[0].revents = poll(&again, 1, 0) < 0 ? 0 : again.revents;
  }
  if ((fds[0].revents & POLLNVAL) ||
      ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadTerminal()))
    lost_ = true;
}

InputEvent TtyKeyReader::Read(int timeout_ms) {
  const std::uint64_t start = NowMs();
  // Whether bytes already waiting were looked for since the Esc wait ran out.
  bool settle_looked = false;
  for (bool looked = false;; looked = true) {
    ActOnSignals();
    if (on_wake)
      on_wake();
    if (!ready_.empty()) {
      InputEvent e = ready_.front();
      ready_.pop_front();
      return e;
    }
    if (lost_)
      return {InputKind::Lost, 0, 0};
    const std::uint64_t now = NowMs();
    const std::int64_t since_byte = static_cast<std::int64_t>(now - last_byte_ms_);
    if (decoder_.Pending() && since_byte >= kEscWaitMs) {
      // Bytes that came while the program was busy belong to what waits:
      // the rest of a long string must not be typed as keys.
      if (!settle_looked) {
        settle_looked = true;
        WaitOnce(0);
        continue;
      }
      std::vector<InputEvent> keys;
      decoder_.Timeout(keys);
      Deliver(keys);
      continue;
    }
    settle_looked = false;
    std::int64_t wait = -1;
    if (timeout_ms >= 0) {
      wait = std::max<std::int64_t>(0, timeout_ms - static_cast<std::int64_t>(now - start));
      if (wait == 0 && looked)
        return {};
    }
    if (decoder_.Pending()) {
      std::int64_t esc_left = kEscWaitMs - since_byte;
      wait = wait < 0 ? esc_left : std::min(wait, esc_left);
    }
    WaitOnce(static_cast<int>(wait));
  }
}

TtyKeyReader::WriteResult TtyKeyReader::Write(int out_fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    if (lost_)
      return {WriteEnd::Lost, done};
    ssize_t w = write(out_fd, data.data() + done, data.size() - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR)
      continue;
    if (w == 0 || errno != EAGAIN) {
      lost_ = true;  // a write that takes nothing would be retried for ever
      continue;
    }
    // Full. A terminal that reads nothing must not keep the program from
    // ending: once it is to end, what is left is given up.
    if (end_flag_ && *end_flag_)
      return {WriteEnd::Ended, done};
    // Wait for room, and meanwhile for keys and signals.
    pollfd fds[4] = {
        {out_fd, POLLOUT, 0}, {fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    const bool stop = LookForStop();
    if (!stop)
      fds[3].fd = -1;
    if (poll(fds, 4, -1) < 0) {
      if (errno != EINTR && errno != EAGAIN)
        lost_ = true;
      continue;
    }
    if ((fds[1].revents & POLLNVAL) ||
        ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadTerminal()))
      lost_ = true;
    if (wake_fd_ >= 0 && (fds[2].revents & POLLIN))
      TakeSignals();
    if (stop)
      NoteStop(fds[3].revents);
  }
  return {WriteEnd::Done, done};
}

}  // namespace pickfile
