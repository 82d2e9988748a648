// The PC side of key decoding: the KeyCodes the IBM enhanced keyboard gives
// through INT 16h on a US layout, for each key and modifier. Which bytes a
// terminal sends for a key is the decoder's business; this says what the PC
// would have delivered for it. KeyCode 0000h is the break key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <pickfile/platform/shared_types.h>

namespace pickfile {

// The keys that have no character of their own.
enum class NamedKey : std::uint8_t {
  Up,
  Down,
  Right,
  Left,
  Home,
  End,
  Ins,
  Del,
  PgUp,
  PgDn,
  Begin,  // keypad 5 without Num Lock
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  BackTab,
};

// Modifier bits, as xterm and the kitty keyboard protocol encode them in a
// parameter (value - 1). Meta (xterm) and Super (kitty) count as Alt.
enum KeyMod : unsigned { ModShift = 1, ModAlt = 2, ModCtrl = 4, ModMeta = 8 };
// The modifiers of a parameter; 0 or 1 (absent) is none. Higher bits (kitty's
// Hyper, Meta, Caps Lock, Num Lock) are left out.
unsigned ModsOfParam(std::uint32_t param);

// A named key with modifiers: Alt wins over Ctrl, Ctrl over Shift.
KeyCode NamedKeyCode(NamedKey key, unsigned mods);

// The KeyCode a US keyboard gives for a printable ASCII character.
KeyCode AsciiKey(char c);

// A byte below 20h or 7Fh as a plain terminal sends it: Ctrl+letter, Enter,
// Tab, Backspace, the break key (Ctrl+\). Nothing for bytes no key sends.
std::optional<KeyCode> ControlByteKey(std::uint8_t b);

// Alt with a main-block key, named by the character it types unshifted (a
// letter in either case): its PC Alt code, or nothing where the PC has none.
// Enter (0Dh) and Backspace (08h, 7Fh) count as their keys.
std::optional<KeyCode> AltKey(std::uint8_t c);

// A key named by its Unicode character with modifiers, as the extended
// keyboard protocols report it (xterm's modifyOtherKeys, the kitty keyboard
// protocol): Enter, Tab, Backspace and Esc by their control codes, every other
// key by the character it types. Nothing where the PC has no code.
std::optional<KeyCode> CharacterKey(std::uint32_t code, unsigned mods);

// The length of the UTF-8 sequence a byte starts (2 to 4), or 0 when it
// starts none (ASCII, a continuation byte, a byte UTF-8 never uses).
std::size_t Utf8SequenceLength(std::uint8_t lead);
// A character beyond ASCII, whole in `utf8`: the CP437 byte (80h to FFh) the
// PC types for it, or nothing (not a character, or none in CP437 but a
// control glyph).
std::optional<std::uint8_t> WideCharacterByte(std::string_view utf8);

}  // namespace pickfile
