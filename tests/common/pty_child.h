// A child process on a pty of its own, the test as its terminal: what the
// child writes is collected, keys are typed to it, and the questions it asks
// the terminal (device attributes, the kitty keyboard flags, the cursor's
// style) are answered or not, as the terminal under test would.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pickfile {

// The monotonic clock in milliseconds, for the deadlines of a test's waits.
std::int64_t NowMs();

struct PtyChild {
  pid_t pid = -1;
  int master = -1;
  // The test's own hold on the child's terminal (its open file description,
  // shared with the child's standard input and output), when asked for; the
  // test closes it.
  int slave = -1;
  std::string output;
  // How the terminal answers, while the test reads.
  bool answers_attributes = true;  // "CSI c" gets "CSI ? 62;22 c"
  bool answers_kitty = false;      // "CSI ? u" gets "CSI ? 0 u"
  // What the cursor's style question (DECRQSS for DECSCUSR) gets; nothing
  // when empty.
  std::string cursor_style_reply;
  int attribute_questions = 0;  // "CSI c" seen so far

  // Reads until `text` has come after `from` (true) or the child's side
  // closed or the time ran out (false).
  bool ReadUntil(std::string_view text, std::size_t from = 0, int timeout_ms = 5000);
  void Type(std::string_view keys) const;
  // Waits for the end: the exit code, or 128 + the signal that ended it; -1
  // when it had not ended within timeout_ms (it is then killed). With
  // `read` false the terminal reads nothing meanwhile.
  int Wait(int timeout_ms = 5000, bool read = true);

 private:
  bool ReadSome();
  void Answer();
  std::size_t asked_up_to_ = 0;
};

// Runs body in a child on a new pty of the given size with TERM set (unset
// when term is nullptr); the child ends with body's answer.
PtyChild SpawnOnPty(const char* term,
                    int cols,
                    int rows,
                    const std::function<int()>& body,
                    bool keep_slave = false);

}  // namespace pickfile
