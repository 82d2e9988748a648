#include <pickfile/platform/tty/cursor_style_reply.h>

#include <cstddef>
#include <string>

namespace pickfile {

namespace {

constexpr std::string_view kReplyStart = "\033P";
// What every status reply starts with; '#' stands for a digit.
constexpr std::string_view kReplyHead = "\033P#$r";
// The fewest bytes held as a cut-off reply: ESC P alone may be Alt+P.
constexpr std::size_t kLeastHeld = kReplyStart.size() + 1;
constexpr std::string_view kStyleFinal = " q";
constexpr std::string_view kSt = "\033\\";
constexpr char kBel = 0x07;
// A style reply is "ESC P 1 $ r 2 SP q ESC \": past this, a string that has
// not ended is not one.
constexpr std::size_t kMaxReply = 16;

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

// The DECSCUSR parameter of a reply's text, or -1.
int StyleOf(std::string_view text) {
  if (!text.ends_with(kStyleFinal) || text.size() != kStyleFinal.size() + 1 || !Digit(text[0]))
    return -1;
  int style = text[0] - '0';
  return style <= 6 ? style : -1;
}

enum class Scan { NotReply, Cut, Whole };

// Looks at bytes from a DCS introducer: a status reply ("DCS digit $ r text
// ST", ST or BEL), its start cut off at the end of the bytes, or neither.
// For a whole one, `length` and `text` are set.
Scan ScanReply(std::string_view s, std::size_t& length, std::string_view& text) {
  for (std::size_t i = 0; i < kReplyHead.size(); ++i) {
    if (i >= s.size())
      return s.size() >= kLeastHeld ? Scan::Cut : Scan::NotReply;
    if (kReplyHead[i] == '#' ? !Digit(s[i]) : s[i] != kReplyHead[i])
      return Scan::NotReply;
  }
  const std::size_t body = kReplyHead.size();
  for (std::size_t i = body; i < s.size() && i < kMaxReply; ++i) {
    if (s[i] == kBel || (s[i] == kSt[0] && i + 1 < s.size() && s[i + 1] == kSt[1])) {
      text = s.substr(body, i - body);
      length = i + (s[i] == kBel ? 1 : kSt.size());
      return Scan::Whole;
    }
  }
  return s.size() < kMaxReply ? Scan::Cut : Scan::NotReply;
}

}  // namespace

void CursorStyleReply::Take(std::string& bytes) {
  Release(bytes);
  for (std::size_t at = 0; (at = bytes.find(kReplyStart, at)) != std::string::npos;) {
    std::size_t length = 0;
    std::string_view text;
    switch (ScanReply(std::string_view(bytes).substr(at), length, text)) {
      case Scan::NotReply:
        ++at;
        break;
      case Scan::Cut:
        held_ = bytes.substr(at);
        bytes.erase(at);
        return;
      case Scan::Whole:
        if (int style = StyleOf(text); style >= 0)
          style_ = style;
        bytes.erase(at, length);
        break;
    }
  }
}

void CursorStyleReply::Release(std::string& bytes) {
  if (held_.empty())
    return;
  bytes.insert(0, held_);
  held_.clear();
}

std::string CursorStyleSequence(int style) {
  return "\033[" + std::to_string(style) + " q";
}

}  // namespace pickfile
