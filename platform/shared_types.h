// The types every layer shares: counted texts, key codes, video attributes.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pickfile {

// A text of at most N code page 437 bytes, held as a length and the bytes.
// Assigning a longer value keeps the first N characters; comparison is byte by
// byte (unsigned), then by length, so a prefix sorts first.
template <std::size_t N>
class CountedString {
  static_assert(N >= 1 && N <= 255, "a counted text holds 1 to 255 characters");

 public:
  static constexpr std::size_t Capacity = N;

  constexpr CountedString() = default;
  constexpr CountedString(std::string_view s) { Assign(s); }  // NOLINT: implicit by design
  constexpr CountedString(const char* s) { Assign(std::string_view(s)); }  // NOLINT
  template <std::size_t M>
  constexpr CountedString(const CountedString<M>& other) {  // NOLINT
    Assign(other.View());
  }

  constexpr CountedString& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  constexpr CountedString& operator=(const char* s) {
    Assign(std::string_view(s));
    return *this;
  }
  template <std::size_t M>
  constexpr CountedString& operator=(const CountedString<M>& other) {
    Assign(other.View());
    return *this;
  }

  constexpr void Assign(std::string_view s) {
    len_ = static_cast<std::uint8_t>(std::min(s.size(), N));
    std::copy_n(s.data(), len_, chars_);
  }
  // Appends as much of s as still fits.
  constexpr void Append(std::string_view s) {
    std::size_t n = std::min(s.size(), N - len_);
    std::copy_n(s.data(), n, chars_ + len_);
    len_ = static_cast<std::uint8_t>(len_ + n);
  }
  constexpr void Append(char c) { Append(std::string_view(&c, 1)); }
  constexpr void Clear() { len_ = 0; }
  // Cuts to n characters (n no greater than the length).
  constexpr void Truncate(std::size_t n) {
    if (n < len_)
      len_ = static_cast<std::uint8_t>(n);
  }
  constexpr void Erase(std::size_t pos, std::size_t count) {
    if (pos >= len_)
      return;
    count = std::min(count, len_ - pos);
    std::copy(chars_ + pos + count, chars_ + len_, chars_ + pos);
    len_ = static_cast<std::uint8_t>(len_ - count);
  }
  // Inserts c at pos when there is room; returns whether it was inserted.
  constexpr bool Insert(std::size_t pos, char c) {
    if (len_ >= N || pos > len_)
      return false;
    std::copy_backward(chars_ + pos, chars_ + len_, chars_ + len_ + 1);
    chars_[pos] = c;
    ++len_;
    return true;
  }

  constexpr std::size_t Length() const { return len_; }
  constexpr bool Empty() const { return len_ == 0; }
  constexpr const char* Data() const { return chars_; }
  constexpr char* Data() { return chars_; }
  // 0-based access to a character as its unsigned byte.
  constexpr std::uint8_t operator[](std::size_t i) const {
    return static_cast<std::uint8_t>(chars_[i]);
  }
  constexpr char& At(std::size_t i) { return chars_[i]; }
  constexpr std::uint8_t Last() const { return static_cast<std::uint8_t>(chars_[len_ - 1]); }

  constexpr std::string_view View() const { return std::string_view(chars_, len_); }
  constexpr operator std::string_view() const { return View(); }  // NOLINT
  std::string Str() const { return std::string(chars_, len_); }

  template <std::size_t M>
  constexpr bool operator==(const CountedString<M>& o) const {
    return View() == o.View();
  }
  constexpr bool operator==(std::string_view o) const { return View() == o; }
  constexpr bool operator==(const char* o) const { return View() == std::string_view(o); }
  template <std::size_t M>
  constexpr std::strong_ordering operator<=>(const CountedString<M>& o) const {
    return View() <=> o.View();
  }

 private:
  std::uint8_t len_ = 0;
  char chars_[N] = {};
};

// The general text: joining texts stops at 255 characters.
using Text = CountedString<255>;

inline Text Join(std::string_view a, std::string_view b) {
  Text t(a);
  t.Append(b);
  return t;
}
template <std::size_t A, std::size_t B>
Text operator+(const CountedString<A>& a, const CountedString<B>& b) {
  return Join(a.View(), b.View());
}
template <std::size_t A>
Text operator+(const CountedString<A>& a, std::string_view b) {
  return Join(a.View(), b);
}
template <std::size_t A>
Text operator+(const CountedString<A>& a, const char* b) {
  return Join(a.View(), b);
}
template <std::size_t B>
Text operator+(std::string_view a, const CountedString<B>& b) {
  return Join(a, b.View());
}
template <std::size_t B>
Text operator+(const char* a, const CountedString<B>& b) {
  return Join(a, b.View());
}

// A key as the BIOS keyboard service delivers it: scan code high, character low.
using KeyCode = std::uint16_t;

constexpr std::uint8_t ScanOf(KeyCode k) {
  return static_cast<std::uint8_t>(k >> 8);
}
constexpr std::uint8_t CharOf(KeyCode k) {
  return static_cast<std::uint8_t>(k & 0xFF);
}
constexpr KeyCode MakeKey(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<KeyCode>(scan << 8 | ch);
}

constexpr KeyCode kKeyEnter = 0x1C0D;
constexpr KeyCode kKeyEsc = 0x011B;
constexpr KeyCode kKeyBreak = 0x0000;
constexpr KeyCode kKeyUp = 0x4800;
constexpr KeyCode kKeyDown = 0x5000;
constexpr KeyCode kKeyLeft = 0x4B00;
constexpr KeyCode kKeyRight = 0x4D00;
constexpr KeyCode kKeyHome = 0x4700;
constexpr KeyCode kKeyEnd = 0x4F00;
constexpr KeyCode kKeyPgUp = 0x4900;
constexpr KeyCode kKeyPgDn = 0x5100;
constexpr KeyCode kKeyIns = 0x5200;
constexpr KeyCode kKeyDel = 0x5300;
constexpr KeyCode kKeyCtrlLeft = 0x7300;
constexpr KeyCode kKeyCtrlRight = 0x7400;
constexpr KeyCode kKeyCtrlEnd = 0x7500;
constexpr KeyCode kKeyCtrlHome = 0x7700;
constexpr KeyCode kKeyBackspace = 0x0E08;
constexpr KeyCode kKeyTab = 0x0F09;

// A one-byte video attribute: foreground in the low nibble, background (and
// blink, bit 7) in the high nibble.
using TextAttr = std::uint8_t;

// One cell of the text screen: the code page 437 character, then its attribute.
struct Cell {
  std::uint8_t ch = ' ';
  TextAttr attr = 0x07;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

}  // namespace pickfile
