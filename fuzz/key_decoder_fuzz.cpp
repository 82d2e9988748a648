// Arbitrary terminal bytes through the key decoder. Input: one byte that
// stands for "the Esc wait ran out" wherever it occurs later, one byte that
// picks the terminal's backspace sequence, then the bytes the terminal sends.
// Every key delivered must be a form the PC keyboard service can deliver,
// every mouse report name a cell and every paste be text within its cap; the
// decoder must hold no more than its bound at any time and nothing after a
// timeout; once settled, a complete sequence and the plain key after it must
// both arrive; and a second decoder fed the same bytes must deliver the same.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <pickfile/platform/tty/key_decoder.h>
#include "fuzz_check.h"

using namespace pickfile;

namespace {

constexpr std::array<const char*, 4> kBackspaceSequences = {"", "\x7f", "\x08", "\x1b[3;5~"};

// The keypad with Num Lock on: the navigation key's scan code, a digit or sign.
constexpr std::pair<char, std::uint8_t> kKeypad[] = {
    {'7', 0x47}, {'8', 0x48}, {'9', 0x49}, {'4', 0x4B}, {'5', 0x4C},
    {'6', 0x4D}, {'1', 0x4F}, {'2', 0x50}, {'3', 0x51}, {'0', 0x52},
    {'.', 0x53}, {'*', 0x37}, {'+', 0x4E}, {'-', 0x4A}, {'/', 0x35}};

// Scan codes that come with character 0: extended keys, Alt combinations,
// NUL (03h) and Shift+Tab (0Fh).
bool ExtendedScan(std::uint8_t scan) {
  constexpr std::uint8_t kAltOthers[] = {0x01, 0x0E, 0x1A, 0x1B, 0x1C, 0x27, 0x28,
                                         0x29, 0x2B, 0x33, 0x34, 0x35, 0xA5};
  for (std::uint8_t s : kAltOthers)
    if (scan == s)
      return true;  // Alt with Esc, Backspace, Enter, Tab and punctuation
  if (scan == 0x03 || scan == 0x0F)
    return true;
  if (scan >= 0x10 && scan <= 0x19)
    return true;  // Alt+Q..P
  if (scan >= 0x1E && scan <= 0x26)
    return true;  // Alt+A..L
  if (scan >= 0x2C && scan <= 0x32)
    return true;  // Alt+Z..M
  if (scan >= 0x3B && scan <= 0x44)
    return true;  // F1..F10
  if (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E)
    return true;  // cursor block
  if (scan >= 0x54 && scan <= 0x71)
    return true;  // Shift, Ctrl, Alt + F1..F10
  if (scan >= 0x73 && scan <= 0xA3)
    return true;  // Ctrl/Alt cursor keys, Alt digits, F11, F12
  return false;
}

// Control characters that come with the scan code of a key other than their
// letter: Backspace, Tab, Enter and Ctrl+Enter, Esc, Ctrl+[ ] ^ _ and
// Ctrl+Backspace.
constexpr std::pair<std::uint8_t, std::uint8_t> kControlScans[] = {
    {0x08, 0x0E}, {0x09, 0x0F}, {0x0A, 0x1C}, {0x0D, 0x1C}, {0x1B, 0x01},
    {0x1B, 0x1A}, {0x1D, 0x1B}, {0x1E, 0x07}, {0x1F, 0x0C}, {0x7F, 0x0E}};

bool ValidMouse(const MouseEvent& m) {
  return m.row >= 1 && m.col >= 1 && m.row <= 10000 && m.col <= 10000 &&
         m.action <= MouseAction::WheelRight && m.button <= MouseButton::Other;
}

bool ValidKey(const InputEvent& k) {
  if (k.kind == InputKind::Break)
    return k.key == kKeyBreak;
  if (k.kind == InputKind::Mouse)
    return ValidMouse(k.mouse);
  if (k.kind == InputKind::Paste)
    return !k.text.empty() && k.text.size() <= PasteCollector::kMaxText;
  if (k.kind != InputKind::Key)
    return false;
  std::uint8_t ch = CharOf(k.key), scan = ScanOf(k.key);
  if (ch == 0)
    return ExtendedScan(scan);
  if (ch >= 0x80)
    return scan == 0;  // a CP437 character typed
  for (auto [c, s] : kControlScans)
    if (c == ch && s == scan)
      return true;
  if (ch >= 0x01 && ch <= 0x1A)
    return scan == ScanOf(AsciiKey(static_cast<char>('a' + ch - 1)));  // Ctrl+letter
  if (ch < 0x20 || ch == 0x7F)
    return false;  // the break key decodes otherwise
  if (scan == ScanOf(AsciiKey(static_cast<char>(ch))))
    return true;
  for (auto [c, s] : kKeypad)
    if (c == ch && s == scan)
      return true;
  return false;
}

// Complete sequences of every kind, each with the plain key after it.
struct Tail {
  const char* bytes;
  std::size_t events;  // the "b" included
};
constexpr Tail kTails[] = {
    {"\x1b[Ab", 2},
    {"\x1b[27;5;109~b", 2},
    {"\x1b[109;5ub", 2},
    {"\x1b[<0;1;1Mb", 2},
    {"\x1b[200~x\r\x1b[201~b", 2},
    {"\x1b]0;t\x07"
     "b",
     1},
    {"\x1bP1$r0m\x1b\\b", 1},
    {"\x1b[M !!b", 1},
    {"\x1b\rb", 2},
};

// A settled decoder takes each complete sequence whole and then "b" at once.
void CheckTails(KeyDecoder& d, const std::string& bytes) {
  for (const Tail& t : kTails) {
    std::vector<InputEvent> out;
    for (const char* p = t.bytes; *p; ++p)
      d.Feed(static_cast<std::uint8_t>(*p), out);
    FUZZ_CHECK(
        !d.Pending() && out.size() == t.events && out.back() == InputEvent(InputKind::Key, 0x3062),
        "\"%s\" after \"%s\" gave %zu events", Printable(t.bytes).c_str(), Printable(bytes).c_str(),
        out.size());
  }
}

// Which byte's Feed delivered a key (its index in the input), or -1 for a
// timeout, and that byte.
struct Origin {
  long at;
  std::uint8_t byte;
};

std::vector<InputEvent> Decode(const std::string& kbs,
                               std::uint8_t tick,
                               const std::string& bytes,
                               bool check,
                               std::vector<Origin>* origins = nullptr) {
  KeyDecoder d;
  d.SetBackspaceSequence(kbs);
  std::vector<InputEvent> out;
  auto note = [&](std::size_t from, long at, std::uint8_t byte) {
    if (origins)
      for (std::size_t i = from; i < out.size(); ++i)
        origins->push_back({at, byte});
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    const std::size_t before = out.size();
    if (b == tick) {
      d.Timeout(out);
      note(before, -1, b);
      FUZZ_CHECK(!d.Pending(), "bytes still held after a timeout");
      continue;
    }
    bool idle = !d.Pending();
    d.Feed(b, out);
    note(before, static_cast<long>(i), b);
    FUZZ_CHECK(d.Held() <= KeyDecoder::kMaxHeld, "%zu bytes held", d.Held());
    // With nothing waiting, a printable ASCII byte is its own key at once.
    if (check && idle && b >= 0x20 && b < 0x7F && kbs != std::string(1, static_cast<char>(b))) {
      FUZZ_CHECK(out.size() == before + 1 && out.back().key == AsciiKey(static_cast<char>(b)) &&
                     !d.Pending(),
                 "byte %02X alone did not give its key", b);
    }
  }
  const std::size_t before = out.size();
  d.Timeout(out);
  note(before, -1, 0);
  FUZZ_CHECK(!d.Pending(), "bytes still held after the final timeout");
  if (check)
    CheckTails(d, bytes);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  std::uint8_t tick = in.Byte();
  std::string kbs = kBackspaceSequences[in.Byte() % kBackspaceSequences.size()];
  std::string bytes = in.Rest();

  std::vector<Origin> origins;
  std::vector<InputEvent> keys = Decode(kbs, tick, bytes, true, &origins);
  FUZZ_CHECK(origins.size() == keys.size(), "keys without an origin");
  for (const InputEvent& k : keys)
    FUZZ_CHECK(ValidKey(k), "not a PC key form: kind %d key %04X from \"%s\"", int(k.kind), k.key,
               Printable(bytes).c_str());
  // A sequence is never taken apart into Esc and the bytes after it: the "["
  // or "O" that follows ESC never settles it as Esc, and no byte delivers Esc
  // together with a "[" or "O" key.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].key != kKeyEsc || origins[i].at < 0)
      continue;
    FUZZ_CHECK(origins[i].byte != '[' && origins[i].byte != 'O',
               "Esc delivered by \"%c\" in \"%s\"", origins[i].byte, Printable(bytes).c_str());
    if (i + 1 < keys.size() && origins[i + 1].at == origins[i].at)
      FUZZ_CHECK(keys[i + 1].key != 0x1A5B && keys[i + 1].key != 0x184F,
                 "Esc and %04X delivered together from \"%s\"", keys[i + 1].key,
                 Printable(bytes).c_str());
  }
  // Every key takes at least one byte.
  FUZZ_CHECK(keys.size() <= bytes.size(), "%zu keys from %zu bytes", keys.size(), bytes.size());
  FUZZ_CHECK(Decode(kbs, tick, bytes, false) == keys, "decoding is not deterministic");
  return 0;
}
