#include "internal/alias_numbers.h"

#include <algorithm>
#include <iterator>

#include <pickfile/platform/ascii_case.h>

namespace pickfile {

namespace {

std::size_t DigitsOf(std::uint32_t n) {
  std::size_t d = 1;
  for (; n >= 10; n /= 10)
    ++d;
  return d;
}

// The largest number of d digits.
std::uint32_t LastOfDigits(std::size_t d) {
  std::uint32_t last = 9;
  for (std::size_t i = 1; i < d; ++i)
    last = last * 10 + 9;
  return last;
}

}  // namespace

AliasNumbers::Runs& AliasNumbers::SpaceOf(std::string_view base,
                                          std::string_view ext,
                                          std::size_t digits) {
  // Neither part holds a dot, so the key names one space only.
  std::string key(base);
  key += '.';
  key += ext;
  key += static_cast<char>('0' + digits);
  return spaces_[key];
}

std::uint32_t AliasNumbers::FirstFree(const Runs& r, std::uint32_t n) {
  auto after = r.upper_bound(n);
  if (after == r.begin())
    return n;
  auto run = std::prev(after);
  // Runs never touch, so the number after a run is free.
  return run->second >= n ? run->second + 1 : n;
}

void AliasNumbers::Take(Runs& r, std::uint32_t n) {
  auto after = r.upper_bound(n);
  bool joins_next = after != r.end() && after->first == n + 1;
  if (after != r.begin()) {
    auto run = std::prev(after);
    if (run->second >= n)
      return;  // taken already
    if (run->second + 1 == n) {
      run->second = joins_next ? after->second : n;
      if (joins_next)
        r.erase(after);
      return;
    }
  }
  if (joins_next) {
    std::uint32_t last = after->second;
    r.erase(after);
    r.emplace(n, last);
  } else {
    r.emplace(n, n);
  }
}

void AliasNumbers::Note(std::string_view dos_name) {
  std::string_view base = dos_name.substr(0, dos_name.find('.'));
  std::string_view ext = base.size() < dos_name.size() ? dos_name.substr(base.size() + 1) : "";
  std::size_t tilde = base.rfind('~');
  if (tilde == std::string_view::npos)
    return;
  std::string_view digits = base.substr(tilde + 1);
  // An alias's number has no leading zero and at most seven digits.
  if (digits.empty() || digits.size() > 7 || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return;
  std::uint32_t n = 0;
  for (char c : digits)
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  std::string folded_base(base.substr(0, tilde)), folded_ext(ext);
  std::transform(folded_base.begin(), folded_base.end(), folded_base.begin(),
                 [](char c) { return AsciiUpper(c); });
  std::transform(folded_ext.begin(), folded_ext.end(), folded_ext.begin(),
                 [](char c) { return AsciiUpper(c); });
  Take(SpaceOf(folded_base, folded_ext, digits.size()), n);
}

std::uint32_t AliasNumbers::Claim(const AliasParts& p, Cursor& c) {
  std::uint32_t n = c.next;
  for (;;) {
    std::size_t d = DigitsOf(n);
    if (c.digits != d) {
      c.digits = d;
      c.space = &SpaceOf(p.Base().substr(0, KeptBase(p, n)), p.Ext(), d);
    }
    Runs& space = *c.space;
    std::uint32_t last = std::min(LastOfDigits(d), kMaxAliasNumber);
    std::uint32_t m = FirstFree(space, n);
    if (m <= last) {
      Take(space, m);
      c.next = m < kMaxAliasNumber ? m + 1 : m;
      return m;
    }
    // Past the last number an alias can carry the name stays as it is; no
    // directory grows that far within the heap.
    if (last >= kMaxAliasNumber) {
      c.next = kMaxAliasNumber;
      return kMaxAliasNumber;
    }
    n = last + 1;
  }
}

}  // namespace pickfile
