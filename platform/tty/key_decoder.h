// Turns the bytes a terminal sends into input events: keys as PC KeyCodes,
// the break key (not yet judged), mouse reports and pastes. Pure: bytes go in
// with Feed, time with Timeout, so it is tested without a terminal or a clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <pickfile/platform/shared_types.h>
#include <pickfile/platform/terminal.h>
#include <pickfile/platform/tty/paste_state.h>
#include <pickfile/platform/tty/pc_keys.h>  // AsciiKey
#include <pickfile/platform/tty/terminal_string.h>

namespace pickfile {

class KeyDecoder {
 public:
  // A sequence longer than this is not buffered whole; it is still read to
  // its end and dropped.
  static constexpr std::size_t kMaxSequence = 64;
  // The most Held() ever says, whatever the terminal sends.
  static constexpr std::size_t kMaxHeld =
      kMaxSequence + 8 + PasteCollector::kMaxText + PasteCollector::kEndMarker.size() + 4;

  // Feeds one byte; complete events are appended to out.
  void Feed(std::uint8_t byte, std::vector<InputEvent>& out);
  // The Esc wait ran out with nothing more: a lone Esc (or a cut-off
  // sequence or string, which is dropped) is settled, and a paste whose end
  // never came is delivered with what arrived.
  void Timeout(std::vector<InputEvent>& out);
  // True while bytes wait for more (the caller then waits ~50 ms at most):
  // inside a sequence, a string or a paste. A string of any length is read
  // to its end without being kept.
  bool Pending() const { return mode_ != Mode::Ground || !buf_.empty(); }
  // When the bytes fed next arrived (milliseconds, any origin). A terminal
  // string that has gone on for kMaxStringMs without its end is given up:
  // the bytes after that are input again, so a string that never ends cannot
  // hold the keyboard.
  void SetTime(std::uint64_t now_ms) { now_ms_ = now_ms; }
  static constexpr std::uint64_t kMaxStringMs = 1000;
  // The terminal's backspace key (terminfo kbs), taken as Backspace too.
  void SetBackspaceSequence(std::string seq) { kbs_ = std::move(seq); }
  // Bytes kept for what is unfinished.
  std::size_t Held() const { return buf_.size() + paste_.Held(); }

 private:
  enum class Mode : std::uint8_t { Ground, Paste, String };
  void FeedGround(std::uint8_t byte, std::vector<InputEvent>& out);
  void FeedPaste(std::uint8_t byte, std::vector<InputEvent>& out);
  void FeedString(std::uint8_t byte, std::vector<InputEvent>& out);
  void EndPaste(std::vector<InputEvent>& out);

  Mode mode_ = Mode::Ground;
  std::string buf_;
  std::string kbs_;
  PasteCollector paste_;
  TerminalString string_;
  std::uint64_t now_ms_ = 0;
  std::uint64_t string_since_ms_ = 0;
};

// How long a lone Esc waits for the rest of a sequence.
constexpr int kEscWaitMs = 50;

}  // namespace pickfile
