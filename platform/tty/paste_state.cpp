#include <pickfile/platform/tty/paste_state.h>

#include <pickfile/platform/tty/pc_keys.h>

namespace pickfile {

bool PasteCollector::Feed(std::uint8_t b) {
  if (b == static_cast<std::uint8_t>(kEndMarker[matched_])) {
    if (++matched_ < kEndMarker.size())
      return false;
    matched_ = 0;
    utf8_.clear();  // a character cut short by the marker is no character
    return true;
  }
  if (matched_ > 0) {
    // Not the end after all: what looked like it is text, and this byte may
    // start the marker afresh.
    const std::string_view part = kEndMarker.substr(0, matched_);
    matched_ = 0;
    for (char c : part)
      AddByte(static_cast<std::uint8_t>(c));
    return Feed(b);
  }
  AddByte(b);
  return false;
}

std::string PasteCollector::Take() {
  const std::string_view part = kEndMarker.substr(0, matched_);
  matched_ = 0;
  utf8_.clear();
  for (char c : part)
    AddByte(static_cast<std::uint8_t>(c));
  utf8_.clear();
  std::string text;
  text.swap(text_);
  return text;
}

void PasteCollector::AddByte(std::uint8_t b) {
  if (!utf8_.empty()) {
    if ((b & 0xC0) == 0x80) {
      utf8_ += static_cast<char>(b);
      if (utf8_.size() == Utf8SequenceLength(static_cast<std::uint8_t>(utf8_[0]))) {
        if (auto cp437 = WideCharacterByte(utf8_))
          Append(*cp437);
        utf8_.clear();
      }
      return;
    }
    utf8_.clear();  // cut short: left out
  }
  if (b < 0x80)
    Append(b);
  else if (Utf8SequenceLength(b) != 0)
    utf8_ = static_cast<char>(b);
}

void PasteCollector::Append(std::uint8_t b) {
  if (text_.size() < kMaxText)
    text_ += static_cast<char>(b);
}

}  // namespace pickfile
