// The strings a terminal sends in reply or of its own accord (ECMA-48 8.3.89
// OSC ESC ], 8.3.27 DCS ESC P, 8.3.128 SOS ESC X, 8.3.94 PM ESC ^, 8.3.2 APC
// ESC _), each ended by ST (ESC \) or, as xterm allows, BEL. No key sends one:
// they are read to their end and dropped, nothing of them kept.
#pragma once

#include <cstdint>

namespace pickfile {

class TerminalString {
 public:
  enum Outcome : std::uint8_t {
    Inside,       // the string goes on
    Ended,        // ST, BEL, or CAN or SUB (which cancel it)
    Interrupted,  // ESC and this byte, other than ST: the string ended
                  // unfinished before the ESC, which starts something new
  };

  // The string starts with its introducer (the byte after ESC). Its bytes
  // are only counted as seen, so a string of any length costs nothing.
  void Start(std::uint8_t introducer);
  Outcome Feed(std::uint8_t b);
  std::uint8_t Introducer() const { return introducer_; }
  // Nothing came after the introducer: it may have been Alt with that key.
  bool Empty() const { return empty_; }

 private:
  std::uint8_t introducer_ = 0;
  bool empty_ = true;
  bool esc_ = false;
};

// True for the byte after ESC that starts such a string.
bool IsStringIntroducer(std::uint8_t b);

}  // namespace pickfile
