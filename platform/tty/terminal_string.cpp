/*
 * Follows a terminal string byte by byte with only its introducer and two flags: Start resets
 * them, then Feed takes each later byte until its answer is not Inside.
 */
#include <pickfile/platform/tty/terminal_string.h>

#include <string_view>

namespace pickfile {

namespace {
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::uint8_t kStFinal = '\\';  // ST is ESC backslash
constexpr std::string_view kIntroducers = "]PX^_";
}  // namespace

bool IsStringIntroducer(std::uint8_t b) {
  return kIntroducers.find(static_cast<char>(b)) != std::string_view::npos;
}

void TerminalString::Start(std::uint8_t introducer) {
  introducer_ = introducer;
  empty_ = true;
  esc_ = false;
}

TerminalString::Outcome TerminalString::Feed(std::uint8_t b) {
  if (esc_) {
    esc_ = false;
    return b == kStFinal ? Ended : Interrupted;
  }
  if (b == kEsc) {
    esc_ = true;
    return Inside;
  }
  if (b == kBel || b == kCan || b == kSub)
    return Ended;
  // An ESC or ending byte returns earlier, so ESC ] BEL leaves Empty() true.
  empty_ = false;
  return Inside;
}

}  // namespace pickfile
