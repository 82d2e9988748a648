// What the fuzz targets share: a check that aborts (so libFuzzer keeps the
// input and the replay test fails), a cursor over the input bytes, and the
// shape of a DOS name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#define FUZZ_CHECK(cond, ...)                                                         \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "%s:%d: check failed: %s\n  ", __FILE__, __LINE__, #cond); \
      std::fprintf(stderr, __VA_ARGS__);                                              \
      std::fprintf(stderr, "\n");                                                     \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

// Takes bytes off the front of the input; past the end it yields zeros.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  std::size_t Left() const { return size_ - pos_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t Word() {
    std::uint16_t lo = Byte();
    return static_cast<std::uint16_t>(lo | Byte() << 8);
  }
  std::string Bytes(std::size_t n) {
    n = n < Left() ? n : Left();
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::string Rest() { return Bytes(Left()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// A text with its control bytes shown as \xNN, for failure messages.
// The text with a to z and A to Z swapped: DOS folds them, so it must not matter.
inline std::string FlipCase(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

inline std::string Printable(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// A character that may stand in a DOS name: a letter, a digit, one of
// ! # $ % & ' ( ) - @ ^ _ { } ~ and the backquote, or a code page byte 80h-FFh.
inline bool DosNameChar(unsigned char c) {
  if (c >= 0x80)
    return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
    return true;
  return std::string_view("!#$%&'()-@^_{}~`").find(static_cast<char>(c)) != std::string_view::npos;
}

// 1 to 8 name characters, then optionally "." and 1 to 3 more.
inline bool Shaped83(std::string_view s) {
  std::size_t dot = s.find('.');
  std::string_view base = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? "" : s.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3)
    return false;
  if (dot != std::string_view::npos && ext.empty())
    return false;
  for (unsigned char c : base)
    if (!DosNameChar(c))
      return false;
  for (unsigned char c : ext)
    if (!DosNameChar(c))
      return false;
  return true;
}
