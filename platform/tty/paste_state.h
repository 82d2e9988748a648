// The text of a bracketed paste (xterm ctlseqs, "Bracketed Paste Mode": the
// terminal sends ESC [ 200 ~, the text as typed, ESC [ 201 ~), gathered up to
// its end marker. Characters beyond ASCII become their CP437 bytes (those with
// none are left out); control bytes stay, for the receiver to judge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pickfile {

class PasteCollector {
 public:
  // More than a field can hold; the rest of a longer paste is read and left out.
  static constexpr std::size_t kMaxText = 4096;
  // The bytes that end a paste.
  static constexpr std::string_view kEndMarker = "\x1b[201~";

  // Takes one byte of the paste; true when it completed the end marker.
  bool Feed(std::uint8_t b);
  // Gives the text gathered so far and starts afresh. Bytes held back (a part
  // of the end marker or of a character) count as cut off: a marker part is
  // text, a part of a character is left out.
  std::string Take();
  // Bytes held in all, text included: never more than kMaxText plus a few.
  std::size_t Held() const { return text_.size() + utf8_.size() + matched_; }

 private:
  void AddByte(std::uint8_t b);
  void Append(std::uint8_t b);

  std::string text_;
  std::string utf8_;         // the start of a character beyond ASCII
  std::size_t matched_ = 0;  // bytes of kEndMarker seen so far
};

}  // namespace pickfile
