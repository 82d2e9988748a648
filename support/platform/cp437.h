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
