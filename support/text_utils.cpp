#include <pickfile/support/text_utils.h>

#include <charconv>
#include <cstdio>

namespace pickfile {

namespace {
constexpr bool IsBlank(unsigned char c) {
  return c <= 0x20;
}
constexpr unsigned char Fold(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? c & 0xDF : c;
}
}  // namespace

Text LongToText(std::int32_t n) {
  return Int64ToText(n);
}

Text Int64ToText(std::int64_t n) {
  char buf[20];  // the longest is INT64_MIN's
  const char* end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  return Text(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

Text PadWith(std::string_view s, char ch, std::uint8_t width) {
  Text t(s);
  while (t.Length() < width)
    t.Append(ch);
  return t;
}

Text PadSpaces(std::string_view s, std::uint8_t width) {
  return PadWith(s, ' ', width);
}

Text LeadWith(std::string_view s, char ch, std::uint8_t width) {
  if (s.size() >= width)
    return Text(s);
  Text t;
  for (std::size_t i = s.size(); i < width; ++i)
    t.Append(ch);
  t.Append(s);
  return t;
}

Text LeadSpaces(std::string_view s, std::uint8_t width) {
  return LeadWith(s, ' ', width);
}

Text StripRight(std::string_view s) {
  while (!s.empty() && IsBlank(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  return Text(s);
}

Text StripBoth(std::string_view s) {
  while (!s.empty() && IsBlank(static_cast<unsigned char>(s.back())))
    s.remove_suffix(1);
  while (!s.empty() && IsBlank(static_cast<unsigned char>(s.front())))
    s.remove_prefix(1);
  return Text(s);
}

Text UpperText(std::string_view s) {
  Text t(s);
  for (std::size_t i = 0; i < t.Length(); ++i)
    t.At(i) = static_cast<char>(Fold(t[i]));
  return t;
}

CmpResult CompareFolded(std::string_view a, std::string_view b) {
  CmpResult by_length = a.size() < b.size()    ? CmpLess
                        : a.size() == b.size() ? CmpEqual
                                               : CmpGreater;
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = Fold(static_cast<unsigned char>(a[i]));
    unsigned char y = Fold(static_cast<unsigned char>(b[i]));
    if (x != y)
      return x > y ? CmpGreater : CmpLess;
  }
  return by_length;
}

Text CompactFigure(std::uint64_t n) {
  static constexpr char kUnits[] = "KMGTP";
  if (n < 1024)
    return Int64ToText(static_cast<std::int64_t>(n));
  int unit = 0;
  std::uint64_t scale = 1024;
  while (unit < 4 && n / scale >= 1024) {
    scale *= 1024;
    ++unit;
  }
  char buf[32];
  for (;;) {
    // Whole-number arithmetic: exact for every 64-bit figure, and a half
    // rounds up (10.25G is 10.3G), where a double would round it to even.
    const std::uint64_t whole = n / scale;
    const std::uint64_t rest = n % scale;
    const std::uint64_t tenths = whole * 10 + (rest * 10 + scale / 2) / scale;
    // One decimal below 100; a value that rounds up to 100 drops its decimal.
    if (tenths < 1000) {
      std::snprintf(buf, sizeof buf, "%llu.%llu%c", static_cast<unsigned long long>(tenths / 10),
                    static_cast<unsigned long long>(tenths % 10), kUnits[unit]);
      break;
    }
    const std::uint64_t rounded = whole + (rest >= scale - rest ? 1 : 0);
    // The unit is settled by the rounded value: one that reaches four digits
    // (999.97M, 1023.98G) reads as 1.0 of the next unit, never 1000M or 1024G.
    if (rounded < 1000 || unit == 4) {
      std::snprintf(buf, sizeof buf, "%llu%c", static_cast<unsigned long long>(rounded),
                    kUnits[unit]);
      break;
    }
    scale *= 1024;
    ++unit;
  }
  return Text(buf);
}

}  // namespace pickfile
