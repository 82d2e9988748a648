#include <pickfile/platform/cp437.h>

#include <gtest/gtest.h>

#include <string>

namespace pickfile {

namespace {

// The two forms agree from 20h up (7Fh aside) and part below it: a message
// shows a control byte as its glyph, a host name keeps it as the byte.
TEST(Cp437ToUtf8Test, GlyphsAndHostBytesPartOnlyOnControls) {
  struct Case {
    std::string cp, glyphs, host;
  };
  const Case cases[] = {
      {"", "", ""},
      {"README.TXT", "README.TXT", "README.TXT"},
      {"\x81"
       "BER.\x94",
       "\xC3\xBC"
       "BER.\xC3\xB6",
       "\xC3\xBC"
       "BER.\xC3\xB6"},                                              // üBER.ö
      {"\xB0\xFF", "\xE2\x96\x91\xC2\xA0", "\xE2\x96\x91\xC2\xA0"},  // ░ and nbsp
      {"A\x01"
       "B",
       "A\xE2\x98\xBA"
       "B",
       "A\x01"
       "B"},  // ☺
      {std::string("\0", 1), " ", std::string("\0", 1)},
      {"\x7F", "\xE2\x8C\x82", "\x7F"},  // ⌂
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUtf8(c.cp), c.glyphs) << testing::PrintToString(c.cp);
    EXPECT_EQ(Cp437ToUtf8(c.cp, Cp437Controls::AsHostBytes), c.host)
        << testing::PrintToString(c.cp);
  }
}

}  // namespace

}  // namespace pickfile
