/*
 * Turns terminal bytes and piped signal numbers into one queue of input events. Read hands out
 * queued events first and otherwise sleeps in WaitOnce, which fills the queue through ReadTerminal
 * and Deliver or through on_signal. The decoder keeps unfinished sequences between calls, and
 * last_byte_ms_ tells Read when to settle them.
 */
#include <pickfile/platform/tty/tty_input.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace pickfile {

namespace {

// Monotonic, so setting the system clock cannot stretch or cut a wait.
std::int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

void TtyKeyReader::Deliver(const std::vector<DecodedKey>& keys) {
  for (const DecodedKey& k : keys) {
    switch (k.kind) {
      case DecodedKey::Key:
        ready_.push_back({InputKind::Key, k.key, 0});
        break;
      case DecodedKey::Break:
        ready_.push_back({InputKind::Break, kKeyBreak, 0});
        break;
      case DecodedKey::Mouse:
        ready_.push_back(InputEvent(k.mouse));
        break;
      case DecodedKey::Paste:
        ready_.push_back(InputEvent::Pasted(k.text));
        break;
    }
  }
}

// Reads what the terminal has; false when it has gone away.
bool TtyKeyReader::ReadTerminal() {
  std::uint8_t buf[256];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n == 0)
    return false;  // end of input
  // An interrupted or empty read is no loss; Read just polls again.
  if (n < 0)
    return errno == EINTR || errno == EAGAIN;
  std::vector<DecodedKey> keys;
  for (ssize_t i = 0; i < n; ++i)
    decoder_.Feed(buf[i], keys);
  Deliver(keys);
  last_byte_ms_ = NowMs();
  return true;
}

void TtyKeyReader::WaitOnce(int wait_ms) {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  int n = poll(fds, wake_fd_ >= 0 ? 2 : 1, wait_ms);
  if (n < 0) {
    if (errno != EINTR && errno != EAGAIN)
      lost_ = true;
    return;
  }
  if (wake_fd_ >= 0 && (fds[1].revents & POLLIN)) {
    std::uint8_t sigs[64];
    ssize_t got = read(wake_fd_, sigs, sizeof sigs);
    for (ssize_t i = 0; i < got; ++i) {
      InputEvent e = on_signal ? on_signal(sigs[i]) : InputEvent{};
      if (e.kind == InputKind::Terminate)
        ready_.push_front(e);  // ends the program: first
      else if (e.kind != InputKind::None)
        ready_.push_back(e);
    }
  }
  // A hangup still goes through read, so bytes left in the terminal can be decoded before the end
  // is seen.
  if ((fds[0].revents & POLLNVAL) ||
      ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadTerminal()))
    lost_ = true;
}

InputEvent TtyKeyReader::Read(int timeout_ms) {
  const std::int64_t start = NowMs();
  // looked lets a timeout of 0 poll once before giving up.
  for (bool looked = false;; looked = true) {
    if (!ready_.empty()) {
      InputEvent e = ready_.front();
      ready_.pop_front();
      return e;
    }
    // Checked after the queue, so keys read before the loss still come out.
    if (lost_)
      return {InputKind::Lost, 0, 0};
    const std::int64_t now = NowMs();
    if (decoder_.Pending() && now - last_byte_ms_ >= kEscWaitMs) {
      std::vector<DecodedKey> keys;
      decoder_.Timeout(keys);
      Deliver(keys);
      continue;
    }
    std::int64_t wait = -1;
    if (timeout_ms >= 0) {
      wait = std::max<std::int64_t>(0, timeout_ms - (now - start));
      if (wait == 0 && looked)
        return {};
    }
    if (decoder_.Pending()) {
      // Above 0 here, as older bytes were settled above: 20 ms after an Esc with 200 ms left, the
      // wait is min(200, 30) = 30.
      std::int64_t esc_left = kEscWaitMs - (now - last_byte_ms_);
      wait = wait < 0 ? esc_left : std::min(wait, esc_left);
    }
    WaitOnce(static_cast<int>(wait));
  }
}

}  // namespace pickfile
