// The one case fold: a to z and A to Z only, as DOS folds names. Every other
// byte, the code page's own letters included, stands as it is.
#pragma once

#include <string_view>

namespace pickfile {

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}
constexpr unsigned char AsciiUpper(unsigned char c) {
  return static_cast<unsigned char>(AsciiUpper(static_cast<char>(c)));
}
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Whether two texts are equal with a to z folded.
constexpr bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
      return false;
  }
  return true;
}

}  // namespace pickfile
