// Turns the bytes a terminal sends into PC KeyCodes. Pure: bytes go in with
// Feed, time with Timeout, so it is tested without a terminal or a clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <pickfile/platform/shared_types.h>

namespace pickfile {

struct DecodedKey {
  enum Kind : std::uint8_t { Key, Break } kind = Key;
  KeyCode key = 0;
  friend bool operator==(const DecodedKey&, const DecodedKey&) = default;
};

class KeyDecoder {
 public:
  // Feeds one byte; complete keys are appended to out.
  void Feed(std::uint8_t byte, std::vector<DecodedKey>& out);
  // The Esc wait ran out with nothing more: a lone Esc (or a cut-off
  // sequence, which is dropped) is settled.
  void Timeout(std::vector<DecodedKey>& out);
  // True while bytes wait for more (the caller then waits ~50 ms at most).
  bool Pending() const { return !buf_.empty(); }
  // The terminal's backspace key (terminfo kbs), taken as Backspace too.
  void SetBackspaceSequence(std::string seq) { kbs_ = std::move(seq); }

 private:
  std::string buf_;
  std::string kbs_;
};

// The KeyCode a US keyboard gives for a printable ASCII character.
KeyCode AsciiKey(char c);

// How long a lone Esc waits for the rest of a sequence.
constexpr int kEscWaitMs = 50;

}  // namespace pickfile
