#include <pickfile/platform/tty/key_forms.h>

#include <string_view>
#include <utility>

#include <pickfile/platform/tty/pc_keys.h>
#include <pickfile/platform/tty/table_lookup.h>

namespace pickfile {

// The forms follow xterm's "Control Sequences" (ctlseqs: PC-Style Function
// Keys, VT220-Style Function Keys, and modifyOtherKeys' CSI 27 ; m ; k ~), the
// kitty keyboard protocol ("Comprehensive keyboard handling in terminals":
// CSI code ; mods u and its functional key table), the Linux console's
// console_codes(4) and rxvt's key table.

namespace {

// Final letters of CSI (ESC [) and SS3 (ESC O) forms.
struct LetterForm {
  char final;
  NamedKey key;
  unsigned mods;
};
constexpr LetterForm kCsiLetters[] = {
    // xterm's cursor keys, Home and End
    {'A', NamedKey::Up, 0},
    {'B', NamedKey::Down, 0},
    {'C', NamedKey::Right, 0},
    {'D', NamedKey::Left, 0},
    {'H', NamedKey::Home, 0},
    {'F', NamedKey::End, 0},
    // keypad 5: xterm, the Linux console
    {'E', NamedKey::Begin, 0},
    {'G', NamedKey::Begin, 0},
    // xterm's CSI 1 ; m P..S
    {'P', NamedKey::F1, 0},
    {'Q', NamedKey::F2, 0},
    {'R', NamedKey::F3, 0},
    {'S', NamedKey::F4, 0},
    // back tab
    {'Z', NamedKey::BackTab, ModShift},
    // rxvt's Shift+arrows
    {'a', NamedKey::Up, ModShift},
    {'b', NamedKey::Down, ModShift},
    {'c', NamedKey::Right, ModShift},
    {'d', NamedKey::Left, ModShift},
};
constexpr LetterForm kSs3Letters[] = {
    // application cursor keys, Home and End
    {'A', NamedKey::Up, 0},
    {'B', NamedKey::Down, 0},
    {'C', NamedKey::Right, 0},
    {'D', NamedKey::Left, 0},
    {'H', NamedKey::Home, 0},
    {'F', NamedKey::End, 0},
    {'E', NamedKey::Begin, 0},
    // xterm's F1..F4
    {'P', NamedKey::F1, 0},
    {'Q', NamedKey::F2, 0},
    {'R', NamedKey::F3, 0},
    {'S', NamedKey::F4, 0},
    // rxvt's Ctrl+arrows
    {'a', NamedKey::Up, ModCtrl},
    {'b', NamedKey::Down, ModCtrl},
    {'c', NamedKey::Right, ModCtrl},
    {'d', NamedKey::Left, ModCtrl},
};

// CSI n ~ (VT220 style; xterm and kitty add ;m for modifiers).
struct TildeForm {
  std::uint32_t number;
  NamedKey key;
  unsigned mods;
};
constexpr TildeForm kTildeForms[] = {
    {1, NamedKey::Home, 0},
    {2, NamedKey::Ins, 0},
    {3, NamedKey::Del, 0},
    {4, NamedKey::End, 0},  // Linux console Home, End
    {5, NamedKey::PgUp, 0},
    {6, NamedKey::PgDn, 0},
    {7, NamedKey::Home, 0},
    {8, NamedKey::End, 0},  // rxvt Home, End
    {11, NamedKey::F1, 0},
    {12, NamedKey::F2, 0},
    {13, NamedKey::F3, 0},
    {14, NamedKey::F4, 0},
    {15, NamedKey::F5, 0},
    {17, NamedKey::F6, 0},
    {18, NamedKey::F7, 0},
    {19, NamedKey::F8, 0},
    {20, NamedKey::F9, 0},
    {21, NamedKey::F10, 0},
    {23, NamedKey::F11, 0},
    {24, NamedKey::F12, 0},
    // F13..F20: what rxvt and the Linux console send for Shift+F3..F10.
    {25, NamedKey::F3, ModShift},
    {26, NamedKey::F4, ModShift},
    {28, NamedKey::F5, ModShift},
    {29, NamedKey::F6, ModShift},
    {31, NamedKey::F7, ModShift},
    {32, NamedKey::F8, ModShift},
    {33, NamedKey::F9, ModShift},
    {34, NamedKey::F10, ModShift},
    {57427, NamedKey::Begin, 0},  // kitty KP_BEGIN
};
// rxvt ends a modified tilde key with another final byte.
constexpr std::pair<char, unsigned> kTildeFinals[] = {{'~', 0},
                                                      {'$', ModShift},
                                                      {'^', ModCtrl},
                                                      {'@', ModCtrl | ModShift}};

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

// The kitty protocol's keypad keys (KP_0 57399 to KP_SEPARATOR 57416) as the
// PC keypad with Num Lock on, and its keypad navigation keys (KP_LEFT 57417 to
// KP_DELETE 57426) as the PC's, which take modifiers.
constexpr std::pair<std::uint32_t, KeyCode> kKittyKeypad[] = {
    {57399, 0x5230}, {57400, 0x4F31}, {57401, 0x5032}, {57402, 0x5133},  // 0 1 2 3
    {57403, 0x4B34}, {57404, 0x4C35}, {57405, 0x4D36}, {57406, 0x4737},  // 4 5 6 7
    {57407, 0x4838}, {57408, 0x4939}, {57409, 0x532E}, {57410, 0x352F},  // 8 9 . /
    {57411, 0x372A}, {57412, 0x4A2D}, {57413, 0x4E2B}, {57414, 0x1C0D},  // * - + Enter
    {57415, 0x0D3D}, {57416, 0x332C},                                    // = ,
};
constexpr std::pair<std::uint32_t, NamedKey> kKittyKeypadNamed[] = {
    {57417, NamedKey::Left}, {57418, NamedKey::Right}, {57419, NamedKey::Up},
    {57420, NamedKey::Down}, {57421, NamedKey::PgUp},  {57422, NamedKey::PgDn},
    {57423, NamedKey::Home}, {57424, NamedKey::End},   {57425, NamedKey::Ins},
    {57426, NamedKey::Del},
};

// modifyOtherKeys reports a key as CSI 27 ; modifiers ; character ~.
constexpr std::uint32_t kModifyOtherKeys = 27;
// The kitty protocol reports a release as event type 3, the second
// sub-parameter of the modifiers; a release is no key.
constexpr std::uint32_t kReleaseEvent = 3;

bool Released(const ControlSequence& seq, int mods_param) {
  return seq.Sub(mods_param, 1) == kReleaseEvent;
}

template <std::size_t N>
std::optional<KeyCode> LetterKey(const LetterForm (&forms)[N],
                                 const ControlSequence& seq,
                                 unsigned mods) {
  for (const LetterForm& form : forms) {
    if (form.final != seq.final)
      continue;
    // "CSI 1;5 D" is the usual form; "CSI 5 D" and "SS3 5 D" are older ones.
    // Two parameters with a first other than 1 are a report (the cursor
    // position's CSI row ; col R), not a key.
    if (seq.count >= 2 && seq.Value(0, 1) != 1)
      return std::nullopt;
    const int mods_param = seq.count >= 2 ? 1 : 0;
    if (Released(seq, mods_param))
      return std::nullopt;
    return NamedKeyCode(form.key, mods | form.mods | ModsOfParam(seq.Value(mods_param, 1)));
  }
  return std::nullopt;
}

std::optional<KeyCode> TildeKey(const ControlSequence& seq, unsigned final_mods, unsigned mods) {
  if (seq.count == 0 || Released(seq, 1))
    return std::nullopt;
  const std::uint32_t n = seq.Value(0);
  if (n == kModifyOtherKeys && seq.count >= 3 && final_mods == 0)
    return CharacterKey(seq.Value(2), mods | ModsOfParam(seq.Value(1, 1)));
  for (const TildeForm& f : kTildeForms)
    if (f.number == n)
      return NamedKeyCode(f.key, mods | final_mods | f.mods | ModsOfParam(seq.Value(1, 1)));
  return std::nullopt;
}

// CSI code ; modifiers u: kitty's form, and xterm's with formatOtherKeys.
std::optional<KeyCode> CsiUKey(const ControlSequence& seq, unsigned mods) {
  if (seq.count == 0 || !seq.params[0].given || Released(seq, 1))
    return std::nullopt;
  const std::uint32_t code = seq.Value(0);
  mods |= ModsOfParam(seq.Value(1, 1));
  if (const auto* row = FindRow(kKittyKeypad, code))
    return row->second;
  if (const auto* row = FindRow(kKittyKeypadNamed, code))
    return NamedKeyCode(row->second, mods);
  return CharacterKey(code, mods);
}

}  // namespace

std::optional<KeyCode> CsiKey(const ControlSequence& seq, unsigned mods) {
  if (seq.marker != 0 || seq.malformed || seq.intermediates != 0)
    return std::nullopt;  // replies (CSI ? ... c) and sequences no key sends
  if (seq.final == 'u')
    return CsiUKey(seq, mods);
  for (auto [tilde_final, tilde_mods] : kTildeFinals)
    if (seq.final == tilde_final)
      return TildeKey(seq, tilde_mods, mods);
  return LetterKey(kCsiLetters, seq, mods);
}

std::optional<KeyCode> Ss3Key(const ControlSequence& seq, unsigned mods) {
  if (seq.marker != 0 || seq.malformed || seq.intermediates != 0)
    return std::nullopt;
  if (const auto* row = FindRow(kKeypad, seq.final))
    return row->second;
  return LetterKey(kSs3Letters, seq, mods);
}

std::optional<KeyCode> LinuxFunctionKey(char final, unsigned mods) {
  const std::size_t fn = kLinuxFnFinals.find(final);
  if (fn == std::string_view::npos)
    return std::nullopt;
  return NamedKeyCode(static_cast<NamedKey>(static_cast<std::size_t>(NamedKey::F1) + fn), mods);
}

}  // namespace pickfile
