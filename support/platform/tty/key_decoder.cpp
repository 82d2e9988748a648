#include <pickfile/platform/tty/key_decoder.h>

#include <array>
#include <string_view>

#include <pickfile/platform/cp437.h>

namespace pickfile {

// Terminal input forms follow xterm's "Control Sequences" (ctlseqs: PC-Style
// Function Keys, VT220-Style Function Keys), the Linux console's
// console_codes(4) and rxvt's key table; the PC codes are those of the IBM
// enhanced keyboard as INT 16h delivers them.

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr KeyCode kKeyBackTab = 0x0F00;
// A sequence longer than this is not buffered whole; it is still read to its
// end and dropped.
constexpr std::size_t kMaxSequence = 64;

// The keys terminals send as escape sequences.
enum Ext : std::uint8_t {
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kEnd,
  kIns,
  kDel,
  kPgUp,
  kPgDn,
  kBegin,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kBackTab,
  kExtCount
};

// Modifier bits, as xterm encodes them in its parameter (value - 1).
enum Mod : unsigned { kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8 };

// The one table of PC codes: each key plain, with Shift, with Ctrl, with Alt.
struct Modded {
  KeyCode plain, shift, ctrl, alt;
};
constexpr std::array<Modded, kExtCount> kModded = {{
    {0x4800, 0x4800, 0x8D00, 0x9800},                      // Up
    {0x5000, 0x5000, 0x9100, 0xA000},                      // Down
    {0x4D00, 0x4D00, 0x7400, 0x9D00},                      // Right
    {0x4B00, 0x4B00, 0x7300, 0x9B00},                      // Left
    {0x4700, 0x4700, 0x7700, 0x9700},                      // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},                      // End
    {0x5200, 0x5200, 0x9200, 0xA200},                      // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},                      // Del
    {0x4900, 0x4900, 0x8400, 0x9900},                      // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},                      // PgDn
    {0x4C00, 0x4C00, 0x8F00, 0x4C00},                      // keypad 5 without Num Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},                      // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},                      // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},                      // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},                      // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},                      // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},                      // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},                      // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},                      // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},                      // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},                      // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},                      // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},                      // F12
    {kKeyBackTab, kKeyBackTab, kKeyBackTab, kKeyBackTab},  // Shift+Tab
}};

KeyCode PcCode(Ext key, unsigned mods) {
  const Modded& m = kModded[key];
  if (mods & (kAlt | kMeta))
    return m.alt;
  if (mods & kCtrl)
    return m.ctrl;
  if (mods & kShift)
    return m.shift;
  return m.plain;
}

// xterm's modifier parameter: 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8.
unsigned XtermMods(unsigned param) {
  return param >= 2 ? (param - 1) & 0x0F : 0;
}

// Final letters of CSI (ESC [) and SS3 (ESC O) forms.
struct LetterForm {
  char final;
  Ext key;
  unsigned mods;
};
constexpr LetterForm kCsiLetters[] = {
    {'A', kUp, 0},           {'B', kDown, 0},      {'C', kRight, 0},
    {'D', kLeft, 0},         {'H', kHome, 0},      {'F', kEnd, 0},  // xterm Home, End
    {'E', kBegin, 0},        {'G', kBegin, 0},  // keypad 5: xterm, Linux console
    {'P', kF1, 0},           {'Q', kF2, 0},        {'R', kF3, 0},
    {'S', kF4, 0},                                  // xterm CSI 1;m P..S
    {'Z', kBackTab, kShift},                        // back tab
    {'a', kUp, kShift},      {'b', kDown, kShift},  // rxvt Shift+arrows
    {'c', kRight, kShift},   {'d', kLeft, kShift},
};
constexpr LetterForm kSs3Letters[] = {
    // application cursor keys
    {'A', kUp, 0},
    {'B', kDown, 0},
    {'C', kRight, 0},
    {'D', kLeft, 0},
    {'H', kHome, 0},
    {'F', kEnd, 0},
    {'E', kBegin, 0},
    // xterm F1..F4
    {'P', kF1, 0},
    {'Q', kF2, 0},
    {'R', kF3, 0},
    {'S', kF4, 0},
    // rxvt Ctrl+arrows
    {'a', kUp, kCtrl},
    {'b', kDown, kCtrl},
    {'c', kRight, kCtrl},
    {'d', kLeft, kCtrl},
};

// CSI n ~ (VT220 style; xterm adds ;m for modifiers).
struct TildeForm {
  unsigned number;
  Ext key;
  unsigned mods;
};
constexpr TildeForm kTildeForms[] = {
    {1, kHome, 0},
    {2, kIns, 0},
    {3, kDel, 0},
    {4, kEnd, 0},  // Linux console Home, End
    {5, kPgUp, 0},
    {6, kPgDn, 0},
    {7, kHome, 0},
    {8, kEnd, 0},  // rxvt Home, End
    {11, kF1, 0},
    {12, kF2, 0},
    {13, kF3, 0},
    {14, kF4, 0},
    {15, kF5, 0},
    {17, kF6, 0},
    {18, kF7, 0},
    {19, kF8, 0},
    {20, kF9, 0},
    {21, kF10, 0},
    {23, kF11, 0},
    {24, kF12, 0},
    // F13..F20: what rxvt and the Linux console send for Shift+F3..F10.
    {25, kF3, kShift},
    {26, kF4, kShift},
    {28, kF5, kShift},
    {29, kF6, kShift},
    {31, kF7, kShift},
    {32, kF8, kShift},
    {33, kF9, kShift},
    {34, kF10, kShift},
};
// rxvt ends a modified tilde key with another final byte.
constexpr std::pair<char, unsigned> kTildeFinals[] = {{'~', 0},
                                                      {'$', kShift},
                                                      {'^', kCtrl},
                                                      {'@', kCtrl | kShift}};

// The Linux console's F1..F5: ESC [ [ A..E.
constexpr std::string_view kLinuxFnFinals = "ABCDE";

// The application keypad (ESC O x), taken as the PC keypad with Num Lock on.
constexpr std::pair<char, KeyCode> kKeypad[] = {
    {'w', 0x4737}, {'x', 0x4838}, {'y', 0x4939},  // 7 8 9
    {'t', 0x4B34}, {'u', 0x4C35}, {'v', 0x4D36},  // 4 5 6
    {'q', 0x4F31}, {'r', 0x5032}, {'s', 0x5133},  // 1 2 3
    {'p', 0x5230}, {'n', 0x532E},                 // 0 .
    {'M', 0x1C0D}, {'j', 0x372A}, {'k', 0x4E2B},  // Enter * +
    {'m', 0x4A2D}, {'o', 0x352F},                 // - /
};

// Control bytes that are not Ctrl+letter.
constexpr std::pair<std::uint8_t, KeyCode> kControlKeys[] = {
    {0x00, 0x0300},  // Ctrl+@, Ctrl+Space
    {0x08, kKeyBackspace}, {0x09, kKeyTab}, {0x0A, 0x240A},
    {0x0D, kKeyEnter},     {0x1D, 0x1B1D},  // Ctrl+]
    {0x1E, 0x071E},                         // Ctrl+^
    {0x1F, 0x0C1F},                         // Ctrl+_
    {0x7F, kKeyBackspace},
};
constexpr std::uint8_t kBreakByte = 0x1C;  // Ctrl+backslash

DecodedKey Key(KeyCode k) {
  return DecodedKey{DecodedKey::Key, k};
}

template <typename Table, typename Id>
const auto* Find(const Table& table, Id id) {
  for (const auto& row : table)
    if (row.first == id)
      return &row;
  return static_cast<decltype(&table[0])>(nullptr);
}

std::optional<DecodedKey> SingleByte(std::uint8_t b) {
  if (b == kBreakByte)
    return DecodedKey{DecodedKey::Break, kKeyBreak};
  if (const auto* row = Find(kControlKeys, b))
    return Key(row->second);
  if (b >= 0x01 && b <= 0x1A)
    return Key(MakeKey(ScanOf(AsciiKey(static_cast<char>('a' + b - 1))), b));
  if (b >= 0x20 && b < 0x7F)
    return Key(AsciiKey(static_cast<char>(b)));
  return std::nullopt;  // other control bytes have no key
}

// Alt with a main-block key: ESC and the key's character.
std::optional<DecodedKey> AltKey(std::uint8_t c) {
  if (c >= 'A' && c <= 'Z')
    c = static_cast<std::uint8_t>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z')
    return Key(MakeKey(ScanOf(AsciiKey(static_cast<char>(c))), 0));
  if (c >= '1' && c <= '9')
    return Key(MakeKey(static_cast<std::uint8_t>(0x78 + c - '1'), 0));
  if (c == '0')
    return Key(0x8100);
  if (c == '-')
    return Key(0x8200);
  if (c == '=')
    return Key(0x8300);
  return std::nullopt;
}

// Numeric parameters "n;m"; anything else (private markers, sub-parameters)
// makes the sequence one we do not know.
struct Params {
  std::array<unsigned, 4> v{};
  int count = 0;
  bool ok = true;
};
Params ParseParams(std::string_view s) {
  Params p;
  if (s.empty())
    return p;
  p.count = 1;
  for (char c : s) {
    if (c == ';') {
      if (p.count == static_cast<int>(p.v.size()))
        return p.ok = false, p;
      ++p.count;
    } else if (c >= '0' && c <= '9') {
      unsigned& v = p.v[p.count - 1];
      v = v > 100000 ? v : v * 10 + static_cast<unsigned>(c - '0');
    } else {
      p.ok = false;
      return p;
    }
  }
  return p;
}

std::optional<DecodedKey> ToKey(Ext key, unsigned mods) {
  KeyCode k = PcCode(key, mods);
  return k ? std::optional(Key(k)) : std::nullopt;
}

std::optional<DecodedKey> LetterKey(const LetterForm* forms,
                                    std::size_t n,
                                    char final,
                                    const Params& p,
                                    unsigned mods) {
  for (std::size_t i = 0; i < n; ++i) {
    if (forms[i].final != final)
      continue;
    // "CSI 1;5 D" is the usual form; "CSI 5 D" and "SS3 5 D" are older ones.
    unsigned param = p.count >= 2 ? p.v[1] : p.count == 1 ? p.v[0] : 1;
    return ToKey(forms[i].key, mods | forms[i].mods | XtermMods(param));
  }
  return std::nullopt;
}

std::optional<DecodedKey> CsiKey(std::string_view params, char final, unsigned mods) {
  Params p = ParseParams(params);
  if (!p.ok)
    return std::nullopt;
  for (auto [tilde_final, tilde_mods] : kTildeFinals) {
    if (final != tilde_final)
      continue;
    if (p.count == 0)
      return std::nullopt;
    for (const TildeForm& f : kTildeForms)
      if (f.number == p.v[0])
        return ToKey(f.key, mods | tilde_mods | f.mods | (p.count >= 2 ? XtermMods(p.v[1]) : 0));
    return std::nullopt;
  }
  return LetterKey(kCsiLetters, std::size(kCsiLetters), final, p, mods);
}

std::optional<DecodedKey> Ss3Key(std::string_view params, char final, unsigned mods) {
  Params p = ParseParams(params);
  if (!p.ok)
    return std::nullopt;
  if (const auto* row = Find(kKeypad, final))
    return Key(row->second);
  return LetterKey(kSs3Letters, std::size(kSs3Letters), final, p, mods);
}

// What the bytes at the front of the buffer amount to: more is needed, or
// `used` bytes make a key (or nothing, when they are dropped).
struct Step {
  bool more = false;
  std::size_t used = 0;
  std::optional<DecodedKey> key;
};
Step More() {
  return {true, 0, std::nullopt};
}
Step Done(std::size_t used, std::optional<DecodedKey> key = std::nullopt) {
  return {false, used, key};
}

bool IsParam(std::uint8_t c) {
  return c >= 0x30 && c <= 0x3F;
}
bool IsIntermediate(std::uint8_t c) {
  return c >= 0x20 && c <= 0x2F && c != '$';
}
bool IsFinal(std::uint8_t c) {
  return (c >= 0x40 && c <= 0x7E) || c == '$';
}

std::uint8_t At(std::string_view s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

// A control sequence from `start` (just past ESC [ or ESC O): parameters,
// intermediates, one final byte. A control byte inside abandons it; the
// control byte is then read on its own.
Step ControlSequence(std::string_view s, std::size_t start, bool ss3, unsigned mods) {
  std::size_t i = start;
  if (!ss3 && i < s.size() && s[i] == '[') {  // Linux console F1..F5
    if (i + 1 == s.size())
      return More();
    std::uint8_t c = At(s, i + 1);
    if (c < 0x20)
      return Done(i + 1);
    std::size_t fn = kLinuxFnFinals.find(static_cast<char>(c));
    return Done(i + 2, fn == std::string_view::npos ? std::nullopt
                                                    : ToKey(static_cast<Ext>(kF1 + fn), mods));
  }
  while (i < s.size() && IsParam(At(s, i)))
    ++i;
  std::size_t params_end = i;
  while (i < s.size() && IsIntermediate(At(s, i)))
    ++i;
  if (i == s.size())
    return More();
  std::uint8_t c = At(s, i);
  if (!IsFinal(c))
    return Done(i);
  std::string_view params = s.substr(start, params_end - start);
  bool plain = params_end == i;  // no intermediates: ours are all plain
  auto key = !plain ? std::nullopt
             : ss3  ? Ss3Key(params, static_cast<char>(c), mods)
                    : CsiKey(params, static_cast<char>(c), mods);
  return Done(i + 1, key);
}

std::size_t Utf8Length(std::uint8_t lead) {
  if ((lead & 0xE0) == 0xC0)
    return 2;
  if ((lead & 0xF0) == 0xE0)
    return 3;
  if ((lead & 0xF8) == 0xF0)
    return 4;
  return 0;
}

// A typed character beyond ASCII: its CP437 byte with scan code 0, or nothing.
Step Utf8Char(std::string_view s) {
  std::size_t len = Utf8Length(At(s, 0));
  if (len == 0)
    return Done(1);
  for (std::size_t i = 1; i < len && i < s.size(); ++i)
    if ((At(s, i) & 0xC0) != 0x80)
      return Done(i);
  if (s.size() < len)
    return More();
  Utf8Step step = DecodeUtf8(s.substr(0, len));
  if (!step.cp)
    return Done(len);
  auto b = UnicodeToCp437(*step.cp);
  if (!b || *b < 0x80)
    return Done(len);
  return Done(len, Key(MakeKey(0, *b)));
}

Step Escape(std::string_view s) {
  if (s.size() == 1)
    return More();
  std::uint8_t c = At(s, 1);
  if (c == kEsc) {
    // rxvt sends Alt with a cursor or function key as ESC and the key's sequence.
    if (s.size() == 2)
      return More();
    if (s[2] == '[' || s[2] == 'O')
      return ControlSequence(s, 3, s[2] == 'O', kAlt);
    return Done(1, Key(kKeyEsc));
  }
  if (c == '[' || c == 'O')
    return ControlSequence(s, 2, c == 'O', 0);
  if (c == '\t')
    return Done(2, Key(kKeyBackTab));  // the Linux console's back tab
  // Esc, then a key that cannot continue a sequence: both are keys.
  if (c < 0x20 || c >= 0x7F)
    return Done(1, Key(kKeyEsc));
  return Done(2, AltKey(c));
}

Step Classify(std::string_view s, std::string_view kbs) {
  std::uint8_t b = At(s, 0);
  if (b != kEsc) {
    if (b >= 0x80)
      return Utf8Char(s);
    if (kbs.size() == 1 && static_cast<std::uint8_t>(kbs[0]) == b)
      return Done(1, Key(kKeyBackspace));
    return Done(1, SingleByte(b));
  }
  Step step = Escape(s);
  if (!step.more && kbs.size() > 1 && s.substr(0, step.used) == kbs)
    step.key = Key(kKeyBackspace);
  return step;
}

}  // namespace

void KeyDecoder::Feed(std::uint8_t byte, std::vector<DecodedKey>& out) {
  buf_ += static_cast<char>(byte);
  while (!buf_.empty()) {
    Step step = Classify(buf_, kbs_);
    if (step.more) {
      if (buf_.size() > kMaxSequence) {
        // Keep reading it to its end, but as a sequence nobody knows ('?').
        std::size_t intro = buf_.find_first_of("[O", 1);
        if (intro == std::string::npos)
          buf_.clear();
        else
          buf_.resize(intro + 1), buf_ += '?';
      }
      return;
    }
    if (step.key)
      out.push_back(*step.key);
    buf_.erase(0, step.used);
  }
}

void KeyDecoder::Timeout(std::vector<DecodedKey>& out) {
  // Esc pressed alone; Esc twice; Alt with the key that starts a sequence.
  while (buf_.size() >= 2 && At(buf_, 0) == kEsc && At(buf_, 1) == kEsc) {
    out.push_back(Key(kKeyEsc));
    buf_.erase(0, 1);
  }
  if (buf_.size() == 1 && At(buf_, 0) == kEsc) {
    out.push_back(Key(kKeyEsc));
  } else if (buf_.size() == 2 && At(buf_, 0) == kEsc) {
    if (auto k = AltKey(At(buf_, 1)))
      out.push_back(*k);
  }
  // Anything else waiting was cut off and is dropped.
  buf_.clear();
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
