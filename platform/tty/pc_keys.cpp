#include <pickfile/platform/tty/pc_keys.h>

#include <array>
#include <utility>

#include <pickfile/platform/cp437.h>
#include <pickfile/platform/tty/table_lookup.h>

namespace pickfile {

// The codes are those of the IBM enhanced keyboard as INT 16h function 10h
// delivers them (IBM PS/2 and PC BIOS Interface Technical Reference, the
// keyboard scan code and character tables), on a US layout.

namespace {

// Each named key plain, with Shift, with Ctrl, with Alt.
struct Modded {
  KeyCode plain, shift, ctrl, alt;
};
constexpr std::array<Modded, 24> kModded = {{
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x4C00, 0x4C00, 0x8F00, 0x4C00},  // keypad 5 without Num Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x0F00, 0x0F00, 0x0F00, 0x0F00},  // Shift+Tab
}};

// Control bytes that are not Ctrl+letter: Ctrl+@ and Ctrl+Space (NUL),
// Backspace, Tab, Ctrl+J, Enter, Esc, Ctrl+backslash (the break key), Ctrl+],
// Ctrl+^, Ctrl+_ and Backspace again (DEL).
constexpr std::pair<std::uint8_t, KeyCode> kControlBytes[] = {
    {0x00, 0x0300},    {0x08, kKeyBackspace}, {0x09, kKeyTab},       {0x0A, 0x240A},
    {0x0D, kKeyEnter}, {0x1B, kKeyEsc},       {0x1C, kKeyBreak},     {0x1D, 0x1B1D},
    {0x1E, 0x071E},    {0x1F, 0x0C1F},        {0x7F, kKeyBackspace},
};

// Alt with a key that is not a letter, by its unshifted character.
constexpr std::pair<std::uint8_t, KeyCode> kAltKeys[] = {
    {'1', 0x7800},  {'2', 0x7900},  {'3', 0x7A00}, {'4', 0x7B00},  {'5', 0x7C00},  {'6', 0x7D00},
    {'7', 0x7E00},  {'8', 0x7F00},  {'9', 0x8000}, {'0', 0x8100},  {'-', 0x8200},  {'=', 0x8300},
    {'[', 0x1A00},  {']', 0x1B00},  {';', 0x2700}, {'\'', 0x2800}, {'`', 0x2900},  {'\\', 0x2B00},
    {',', 0x3300},  {'.', 0x3400},  {'/', 0x3500}, {' ', 0x3920},  {0x0D, 0x1C00}, {0x08, 0x0E00},
    {0x7F, 0x0E00}, {0x1B, 0x0100},
};

// Ctrl with a key that is not a letter, by the character it types, unshifted
// or shifted (terminals report either).
constexpr std::pair<std::uint8_t, KeyCode> kCtrlKeys[] = {
    {'[', 0x1A1B}, {']', 0x1B1D}, {'\\', kKeyBreak}, {' ', 0x0300}, {'2', 0x0300},
    {'@', 0x0300}, {'6', 0x071E}, {'^', 0x071E},     {'-', 0x0C1F}, {'_', 0x0C1F},
};

// Enter, Tab, Backspace and Esc with modifiers: plain, Shift, Ctrl, Alt.
struct ControlKey {
  std::uint32_t code;
  Modded codes;
};
constexpr ControlKey kControlKeys[] = {
    {0x0D, {kKeyEnter, kKeyEnter, 0x1C0A, 0x1C00}},
    {0x09, {kKeyTab, 0x0F00, 0x9400, 0xA500}},
    {0x08, {kKeyBackspace, kKeyBackspace, 0x0E7F, 0x0E00}},
    {0x7F, {kKeyBackspace, kKeyBackspace, 0x0E7F, 0x0E00}},
    {0x1B, {kKeyEsc, kKeyEsc, kKeyEsc, 0x0100}},
};

KeyCode Pick(const Modded& m, unsigned mods) {
  if (mods & (ModAlt | ModMeta))
    return m.alt;
  if (mods & ModCtrl)
    return m.ctrl;
  if (mods & ModShift)
    return m.shift;
  return m.plain;
}

constexpr std::uint8_t Lower(std::uint8_t c) {
  return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}
constexpr bool IsLetter(std::uint8_t c) {
  return Lower(c) >= 'a' && Lower(c) <= 'z';
}

std::optional<KeyCode> CtrlKey(std::uint8_t c) {
  if (IsLetter(c)) {
    const std::uint8_t l = Lower(c);
    return MakeKey(ScanOf(AsciiKey(static_cast<char>(l))), static_cast<std::uint8_t>(l - 'a' + 1));
  }
  if (const auto* row = FindRow(kCtrlKeys, c))
    return row->second;
  return std::nullopt;
}

std::optional<std::uint8_t> WideByte(char32_t cp) {
  auto b = UnicodeToCp437(cp);
  if (!b || *b < 0x80)
    return std::nullopt;
  return b;
}

// A character beyond ASCII: its CP437 byte with scan code 0, typed alone.
std::optional<KeyCode> WideCharacterKey(std::uint32_t code, unsigned mods) {
  if (mods & (ModAlt | ModMeta | ModCtrl) || code > 0x10FFFF)
    return std::nullopt;
  auto b = WideByte(static_cast<char32_t>(code));
  return b ? std::optional(MakeKey(0, *b)) : std::nullopt;
}

}  // namespace

unsigned ModsOfParam(std::uint32_t param) {
  return param >= 2 ? (param - 1) & 0x0F : 0;
}

KeyCode NamedKeyCode(NamedKey key, unsigned mods) {
  return Pick(kModded[static_cast<std::size_t>(key)], mods);
}

std::optional<KeyCode> ControlByteKey(std::uint8_t b) {
  if (const auto* row = FindRow(kControlBytes, b))
    return row->second;
  if (b >= 0x01 && b <= 0x1A)
    return CtrlKey(static_cast<std::uint8_t>('a' + b - 1));
  return std::nullopt;
}

std::optional<KeyCode> AltKey(std::uint8_t c) {
  if (IsLetter(c))
    return MakeKey(ScanOf(AsciiKey(static_cast<char>(Lower(c)))), 0);
  if (const auto* row = FindRow(kAltKeys, c))
    return row->second;
  return std::nullopt;
}

std::optional<KeyCode> CharacterKey(std::uint32_t code, unsigned mods) {
  for (const ControlKey& k : kControlKeys)
    if (k.code == code)
      return Pick(k.codes, mods);
  if (code < 0x20 || code == 0x7F)
    return std::nullopt;
  if (code > 0x7F)
    return WideCharacterKey(code, mods);
  auto c = static_cast<std::uint8_t>(code);
  if (mods & (ModAlt | ModMeta))
    return AltKey(c);
  if (mods & ModCtrl)
    return CtrlKey(c);
  if ((mods & ModShift) && c >= 'a' && c <= 'z')
    c = static_cast<std::uint8_t>(c - 'a' + 'A');
  return AsciiKey(static_cast<char>(c));
}

std::size_t Utf8SequenceLength(std::uint8_t lead) {
  if ((lead & 0xE0) == 0xC0)
    return 2;
  if ((lead & 0xF0) == 0xE0)
    return 3;
  if ((lead & 0xF8) == 0xF0)
    return 4;
  return 0;
}

std::optional<std::uint8_t> WideCharacterByte(std::string_view utf8) {
  Utf8Step step = DecodeUtf8(utf8);
  if (!step.cp || step.length != utf8.size())
    return std::nullopt;
  return WideByte(*step.cp);
}

KeyCode AsciiKey(char c) {
  // Scan codes of the US keyboard's main block, indexed by ASCII 20h..7Eh.
  static constexpr std::array<std::uint8_t, 95> kScan = {
      0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A,
      0x0B, 0x09, 0x0D,  //  !"#$%&'()*+
      0x33, 0x0C, 0x34, 0x35, 0x0B, 0x02, 0x03, 0x04, 0x05,
      0x06, 0x07, 0x08,                                      // ,-./012345678 (to 7)
      0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,  // 89:;<=>?@
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
      0x24, 0x25, 0x26,  // A-L
      0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16,
      0x2F, 0x11, 0x2D,                                // M-X
      0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,  // YZ[\]^_`
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
      0x24, 0x25, 0x26,  // a-l
      0x32, 0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16,
      0x2F, 0x11, 0x2D,                    // m-x
      0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,  // yz{|}~
  };
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u <= 0x7E)
    return MakeKey(kScan[u - 0x20], u);
  return MakeKey(0, u);
}

}  // namespace pickfile
