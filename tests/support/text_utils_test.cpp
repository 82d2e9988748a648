/*
 * Checks the text helpers: number formatting, padding, blank stripping, upper-casing, folded
 * comparison, short size figures and the fixed-capacity CountedString. The table tests list input
 * and expected output row by row and print the row's name or input when one fails. Results that
 * are Text go through S to become std::string before they are compared, so bytes such as NUL and
 * A0h count like the rest. The rows cluster at the edges: width 0, 254 and 255 characters, the
 * codes either side of the letters, and the sizes where rounding changes the digits or the unit.
 */
#include <pickfile/support/text_utils.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <pickfile/platform/shared_types.h>

namespace pickfile {

namespace {

std::string S(const Text& t) {
  return t.Str();
}

TEST(LongToText, ShortestDecimalForm) {
  struct Case {
    std::int32_t n;
    const char* text;
  };
  // The smallest value is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int,
  // so its negation would start from a wider type and narrowing inside braces is an error.
  const Case cases[] = {
      {0, "0"},
      {-5, "-5"},
      {7, "7"},
      {100, "100"},
      {2147483647, "2147483647"},
      {-2147483647 - 1, "-2147483648"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(LongToText(c.n)), c.text) << c.n;
}

TEST(Int64ToText, CarriesSizesPastThirtyTwoBits) {
  // 3000000000 lies above 2147483647, so a conversion that went through a signed 32-bit value
  // would print a different number.
  EXPECT_EQ(S(Int64ToText(3000000000LL)), "3000000000");
  EXPECT_EQ(S(Int64ToText(INT64_MIN)), "-9223372036854775808");
}

TEST(PadAndLead, FillToWidthAndNeverCut) {
  struct Case {
    const char* name;
    Text result;
    std::string expected;
  };
  // Pad fills on the right, lead on the left, and a text already at or over the width comes back
  // whole: "ABCDEF" padded to 3 stays six characters. The 255 rows reach the full capacity of
  // Text; from 254 characters exactly one fill character is added, which shows an off-by-one at
  // either end.
  const Case cases[] = {
      {"pad ABC to 5", PadSpaces("ABC", 5), "ABC  "},
      {"pad longer than width", PadSpaces("ABCDEF", 3), "ABCDEF"},
      {"pad to width 0", PadSpaces("AB", 0), "AB"},
      {"pad empty to 4", PadSpaces("", 4), "    "},
      {"pad with dashes", PadWith("X", '-', 3), "X--"},
      {"lead 42 to 7", LeadSpaces("42", 7), "     42"},
      {"lead exactly 7", LeadSpaces("1234567", 7), "1234567"},
      {"lead longer than width", LeadSpaces("12345678", 7), "12345678"},
      {"lead to width 0", LeadSpaces("AB", 0), "AB"},
      {"lead empty with dashes to 255", LeadWith("", '-', 255), std::string(255, '-')},
      {"lead 254 to 255", LeadWith(std::string(254, 'x'), '-', 255), "-" + std::string(254, 'x')},
      {"pad empty to 255", PadSpaces("", 255), std::string(255, ' ')},
      {"pad 254 to 255", PadWith(std::string(254, 'x'), '-', 255), std::string(254, 'x') + "-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(c.result), c.expected) << c.name;
}

TEST(Strip, BlanksAreCodesUpToSpace) {
  struct Case {
    const char* name;
    Text result;
    std::string expected;
  };
  // The NUL row passes an explicit length of 3, since a plain literal would end at the NUL and
  // leave nothing to strip. A0h is negative where char is signed, so a signed test against the
  // space would wrongly strip it; the A0h rows catch that.
  const Case cases[] = {
      {"right: blank, tab, CR, LF", StripRight("AB \t\r\n"), "AB"},
      {"right: NUL and 1Fh", StripRight(std::string("A\x1F\0", 3)), "A"},
      {"right: blanks only", StripRight("    "), ""},
      {"right: empty", StripRight(""), ""},
      {"right: leading blanks stay", StripRight("  A "), "  A"},
      {"right: trailing A0h stays", StripRight("A\xA0"), "A\xA0"},
      {"right: A0h then blank", StripRight("A\xA0 "), "A\xA0"},
      {"both: inner blank stays", StripBoth("  A B  "), "A B"},
      {"both: tabs and CR", StripBoth("\t\rA\n"), "A"},
      {"both: blanks only", StripBoth(" \t "), ""},
      {"both: A0h at both ends stays", StripBoth("\xA0 A \xA0"), "\xA0 A \xA0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(c.result), c.expected) << c.name;
}

TEST(UpperText, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(S(UpperText("abc")), "ABC");
  EXPECT_EQ(S(UpperText("a1.b_z{`@")), "A1.B_Z{`@");
  std::string high;
  // The loop counts in an int because an 8-bit counter could never exceed 0xFF and the loop would
  // not end.
  for (int c = 0x80; c <= 0xFF; ++c)
    high.push_back(static_cast<char>(c));
  EXPECT_EQ(S(UpperText(high)), high);
  std::string all;
  for (int c = 0; c < 0x80; ++c)
    all.push_back(static_cast<char>(c));
  Text up = UpperText(all);
  // The length is asserted before the indexing below. The text starts with code 0, so this also
  // shows that a NUL does not end it.
  ASSERT_EQ(up.Length(), all.size());
  for (int c = 0; c < 0x80; ++c) {
    // Position and code are the same number here, so c serves as both index and input. For 'a',
    // 61h - 20h gives 41h, 'A'; the neighbours 60h and 7Bh must come back as they are.
    int want = (c >= 'a' && c <= 'z') ? c - 0x20 : c;
    EXPECT_EQ(up[static_cast<std::size_t>(c)], want) << c;
  }
}

TEST(CompareFolded, ThreeWayWithLettersFolded) {
  struct Case {
    std::string a, b;
    CmpResult expected;
  };
  // The "_" rows fix the direction of the folding: 5Fh is above 'A' to 'Z' but below 'a' to 'z',
  // so folding to lower case would turn them round. In the README rows the seventh characters
  // decide, blank 20h against '.' 2Eh.
  const std::vector<Case> cases = {
      {"abc", "ABC", CmpEqual},
      {"AB", "ABC", CmpLess},
      {"ABC", "AB", CmpGreater},
      {"ABD", "abc", CmpGreater},
      {"abc", "ABD", CmpLess},
      {"_", "A", CmpGreater},  // 5Fh stands above the folded letters
      {"_", "a", CmpGreater},
      {"[", "z", CmpGreater},
      {"`", "Z", CmpGreater},
      {"{", "z", CmpGreater},
      {"9", "A", CmpLess},
      {" ", "!", CmpLess},  // the blank padding sorts below every name character
      {"", "", CmpEqual},
      {"", "A", CmpLess},
      {"A", "", CmpGreater},
      {"\x80", "z", CmpGreater},     // unsigned: code-page letters above ASCII
      {"\xE9", "\xC9", CmpGreater},  // and not folded
      {"README      ", "README.TXT  ", CmpLess},
      {"        .   ", "        ..  ", CmpLess},
      {"ABC     ", "ABCD    ", CmpLess},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareFolded(c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

TEST(CompactFigure, LargestUnitRoundedToNearest) {
  struct Case {
    std::uint64_t n;
    const char* text;
  };
  // A figure below 100 in its unit has one decimal, from 100 on none, and the choice is made after
  // rounding. 99.95M is 104805171.2 bytes, so 104805171 gives "99.9M" and 104805172 gives "100M".
  // 999.5K is exactly 1023488 bytes; it would round to 1000K, so it moves up to "1.0M".
  const Case cases[] = {
      {0, "0"},
      {1023, "1023"},
      {1024, "1.0K"},
      {10000000, "9.5M"},
      {10000000000ULL, "9.3G"},
      {10737418240ULL, "10.0G"},
      {11005853696ULL, "10.3G"},  // exactly 10.25G: a half rounds up
      {104805171, "99.9M"},       // just below 99.95M
      {104805172, "100M"},        // rounds up to 100: no decimal
      {105381887, "100M"},        // just below 100.5M
      {105381888, "101M"},        // exactly 100.5M
      {104815657, "100M"},        // 99.96M
      {1023487, "999K"},          // just below 999.5K
      {1023488, "1.0M"},          // exactly 999.5K: three digits would not do
      {1034240, "1.0M"},          // 1010K
      {1048575, "1.0M"},          // rounds to 1024K
      {1048576, "1.0M"},
      {1048575999, "1.0G"},        // rounds to 1000M
      {1099486461952ULL, "1.0T"},  // rounds to 1024G
      {1124000727777607679ULL, "998P"},
      {1125899906842623999ULL, "1000P"},  // no unit past P to move up to
      {1000000000000ULL, "931G"},
      {1000204886016ULL, "932G"},  // a "1 TB" disk
      {2000000000000ULL, "1.8T"},
      {1ULL << 50, "1.0P"},
      {UINT64_MAX, "16384P"},  // no unit past P
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(CompactFigure(c.n)), c.text) << c.n;
}

TEST(CompactFigure, FitsTheSevenCharacterSizeColumn) {
  // Every size from the first one that no longer fits as digits up to the
  // largest 64-bit size, sampled across every unit boundary.
  for (std::uint64_t n = 10000000; n < UINT64_MAX / 3; n = n * 3 + 7) {
    // The first n, 10000000, has eight digits, one too many for the column. Stopping below a third
    // of the maximum keeps n * 3 from wrapping round.
    EXPECT_LE(CompactFigure(n).Length(), 7u) << n;
  }
}

TEST(CountedString, AssignmentKeepsTheFirstCharacters) {
  CountedString<4> four = "ABCDEFG";
  EXPECT_EQ(four.Str(), "ABCD");
  CountedString<8> eight = "123456789";
  EXPECT_EQ(eight.Str(), "12345678");
  // A wider string may be assigned to a narrower one; the excess is cut without an error, as it is
  // for a literal.
  four = eight;
  EXPECT_EQ(four.Str(), "1234");
  CountedString<4> from_wider(eight);
  EXPECT_EQ(from_wider.Str(), "1234");
  Text big(std::string(300, 'x'));
  EXPECT_EQ(big.Length(), 255u);
}

TEST(CountedString, JoiningStopsAt255) {
  Text a(std::string(200, 'a'));
  Text b(std::string(100, 'b'));
  // 200 + 100 characters would be 300, so the join keeps all of a and the first 55 of b.
  Text joined = a + b;
  EXPECT_EQ(joined.Length(), 255u);
  EXPECT_EQ(joined.Str(), std::string(200, 'a') + std::string(55, 'b'));
  // Appending to a full string drops the new character and leaves the last one, 'b', in place.
  joined.Append('c');
  EXPECT_EQ(joined.Length(), 255u);
  EXPECT_EQ(joined.Last(), 'b');
  CountedString<12> small = "ABC";
  EXPECT_EQ((small + ".TXT").Str(), "ABC.TXT");
}

TEST(CountedString, ComparesUnsignedBytesThenLength) {
  EXPECT_LT(CountedString<4>("AB"), CountedString<4>("ABC"));  // a prefix sorts first
  EXPECT_LT(CountedString<4>("ABC"), CountedString<4>("ABD"));
  // The first differing byte decides before the length does: 'B' is above 'A' although "ABCD" is
  // longer.
  EXPECT_GT(CountedString<4>("B"), CountedString<4>("ABCD"));
  EXPECT_GT(CountedString<4>("\x80"), CountedString<4>("z"));  // bytes are unsigned
  EXPECT_GT(CountedString<4>("a"), CountedString<4>("B"));     // no folding here
  // Capacity takes no part in the comparison, only the characters held.
  EXPECT_EQ(CountedString<4>("AB"), CountedString<8>("AB"));
  EXPECT_NE(CountedString<4>("AB"), CountedString<4>("ab"));
  EXPECT_EQ(CountedString<4>("") <=> CountedString<4>(""), std::strong_ordering::equal);
}

}  // namespace

}  // namespace pickfile
