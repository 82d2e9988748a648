// Reading keys from a terminal: waits on the terminal and a self-pipe of
// signal numbers with poll (no CPU while waiting), decodes with KeyDecoder,
// and settles a lone Esc after kEscWaitMs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include <pickfile/platform/terminal.h>
#include <pickfile/platform/tty/key_decoder.h>

namespace pickfile {

class TtyKeyReader {
 public:
  // fd: the terminal; wake_fd: the read end of the signal pipe, or -1.
  TtyKeyReader(int fd, int wake_fd) : fd_(fd), wake_fd_(wake_fd) {}

  void SetBackspaceSequence(std::string kbs) { decoder_.SetBackspaceSequence(std::move(kbs)); }
  // Called for each signal that arrives while waiting; the event it answers
  // is delivered (a None answer keeps waiting).
  std::function<InputEvent(int signal)> on_signal;

  // Waits up to timeout_ms (negative: for ever; 0: only looks).
  InputEvent Read(int timeout_ms);
  // The terminal is known to be gone (a write failed): Read answers Lost.
  void MarkLost() { lost_ = true; }

 private:
  bool ReadTerminal();
  void WaitOnce(int wait_ms);
  void Deliver(const std::vector<DecodedKey>& keys);

  int fd_;
  int wake_fd_;
  KeyDecoder decoder_;
  std::deque<InputEvent> ready_;
  bool lost_ = false;
  std::int64_t last_byte_ms_ = 0;
};

}  // namespace pickfile
