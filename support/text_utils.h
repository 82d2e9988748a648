// Pure text routines on counted texts: numbers as text, filling to a width,
// trimming, upper-casing and the case-folded comparison that orders the list.
#pragma once

#include <cstdint>
#include <string_view>

#include <pickfile/platform/shared_types.h>

namespace pickfile {

enum CmpResult : std::uint8_t { CmpLess = 0, CmpEqual = 1, CmpGreater = 2 };

Text LongToText(std::int32_t n);
// The same for 64-bit figures (sizes and disk space).
Text Int64ToText(std::int64_t n);

Text PadWith(std::string_view s, char ch, std::uint8_t width);
Text PadSpaces(std::string_view s, std::uint8_t width);
Text LeadWith(std::string_view s, char ch, std::uint8_t width);
Text LeadSpaces(std::string_view s, std::uint8_t width);

// A blank, for trimming, is any code 20h or below.
Text StripRight(std::string_view s);
Text StripBoth(std::string_view s);
Text UpperText(std::string_view s);

CmpResult CompareFolded(std::string_view a, std::string_view b);

// A figure too wide for its column, in the largest binary unit (K, M, G, T, P)
// in which it is at least 1, rounded to nearest: one decimal below 100, none
// from 100 up (9.5M, 932G, 1.8T). The unit is chosen after rounding: a value
// that would round to 1000 or more moves up a unit, so 999.99M is 1.0G and
// 1023.98G is 1.0T, and no more than three digits ever show (P has no unit
// above it). Figures below 1024 come back as plain digits.
Text CompactFigure(std::uint64_t n);

}  // namespace pickfile
