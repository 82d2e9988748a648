// Code page 437 and Unicode, both ways.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pickfile {

// The glyph of each CP437 byte, 00h to 1Fh and 7Fh as their PC glyphs; 00h is
// shown as a blank.
char32_t Cp437ToUnicode(std::uint8_t b);
// The CP437 byte of a code point, if it has one (ASCII maps to itself).
std::optional<std::uint8_t> UnicodeToCp437(char32_t c);
// Code page 437 text in UTF-8. As glyphs, every byte is the character the
// screen draws for it, so a message names what the list showed; as host
// bytes, the bytes below 80h stay as they are, for a host name holds them so.
enum class Cp437Controls { AsGlyphs, AsHostBytes };
std::string Cp437ToUtf8(std::string_view cp, Cp437Controls controls = Cp437Controls::AsGlyphs);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t c);
// Decodes one UTF-8 sequence at the start of s; the length used (1 to 4) and
// the code point, or nullopt with length 1 when s does not start a valid one.
struct Utf8Step {
  std::optional<char32_t> cp;
  std::size_t length;
};
Utf8Step DecodeUtf8(std::string_view s);

}  // namespace pickfile
