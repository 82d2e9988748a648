// Reading keys from a terminal: waits on the terminal and a self-pipe of
// signal numbers with poll (no CPU while waiting), decodes with KeyDecoder,
// and settles a lone Esc after kEscWaitMs. Writing to it too: a write that
// the terminal cannot take yet waits in the same poll, so input, signals and
// the program's end are not held up by a terminal that stopped reading.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include <pickfile/platform/terminal.h>
#include <pickfile/platform/tty/key_decoder.h>

namespace pickfile {

class TtyKeyReader {
 public:
  // fd: the terminal; wake_fd: the read end of the signal pipe (non-blocking),
  // or -1.
  TtyKeyReader(int fd, int wake_fd) : fd_(fd), wake_fd_(wake_fd) {}

  void SetBackspaceSequence(std::string kbs) { decoder_.SetBackspaceSequence(std::move(kbs)); }
  // Called, inside Read, for each signal that arrived; the event it answers
  // is delivered (a None answer keeps waiting). A signal that arrives while
  // a write waits is kept until then.
  std::function<InputEvent(int signal)> on_signal;
  // Sees what each read from the terminal brought before it is decoded, and
  // may take replies to the program's questions out of it. It may run inside
  // Write.
  std::function<void(std::string& bytes)> on_bytes;
  // Called each time Read wakes, outside any read of the terminal: where
  // what on_bytes noted is acted on (it may write).
  std::function<void()> on_wake;
  // A flag a signal handler sets when the program is to end: a write that
  // waits for the terminal gives up at once.
  void SetEndFlag(const volatile sig_atomic_t* flag) { end_flag_ = flag; }
  // A descriptor that is readable while a stop (SIGTSTP) is pending, held
  // blocked (a signalfd that is never read): each time it becomes readable
  // on_signal gets SIGTSTP, and it is not looked at again until then.
  void SetStopFd(int fd) { stop_fd_ = fd; }

  // Waits up to timeout_ms (negative: for ever; 0: only looks).
  InputEvent Read(int timeout_ms);
  // The terminal is known to be gone (a write failed): Read answers Lost.
  void MarkLost() { lost_ = true; }

  enum class WriteEnd : std::uint8_t {
    Done,   // all of it was written
    Ended,  // the terminal took no more, and the end flag was set
    Lost,   // the terminal went away
  };
  struct WriteResult {
    WriteEnd end;
    std::size_t written;
  };
  // Writes data to out_fd, which must be non-blocking. While the terminal
  // takes no more, waits for room together with the terminal's input (read
  // and decoded, so keys wait for Read and breaks are judged as they come)
  // and the signal pipe.
  WriteResult Write(int out_fd, std::string_view data);

 private:
  bool ReadTerminal();
  void TakeSignals();
  void ActOnSignals();
  void WaitOnce(int wait_ms);
  void Deliver(std::vector<InputEvent>& events);

  // Whether the stop descriptor is to be looked at; a pending stop it
  // reported is noted in signals_.
  bool LookForStop() const { return stop_fd_ >= 0 && !stop_noted_; }
  void NoteStop(short revents);

  int fd_;
  int wake_fd_;
  int stop_fd_ = -1;
  bool stop_noted_ = false;
  const volatile sig_atomic_t* end_flag_ = nullptr;
  KeyDecoder decoder_;
  std::deque<InputEvent> ready_;
  std::deque<int> signals_;  // taken from the pipe, not yet acted on
  bool lost_ = false;
  std::uint64_t last_byte_ms_ = 0;
};

}  // namespace pickfile
