// Messages quote host paths and TERM: no control character of any kind may
// reach the user's terminal through them, and every other character does.
#include <pickfile/platform/printable_text.h>

#include <gtest/gtest.h>

#include <string>

namespace pickfile {

namespace {

TEST(PrintableText, ControlsOfEveryKindBecomeQuestionMarks) {
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"plain and wide characters stay", "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac.txt",
       "r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac.txt"},
      {"C0 controls and DEL",
       "a\x1b[31m\r\n\x7f"
       "b",
       "a?[31m???b"},
      {"raw 9Bh, an 8-bit CSI",
       "x\x9b"
       "2J",
       "x?2J"},
      {"every raw C1 byte", "\x80\x85\x8d\x90\x9d\x9f", "??????"},
      {"C1 as UTF-8 (U+009B), one mark for the character",
       "x\xc2\x9b"
       "2J",
       "x?2J"},
      {"the first and last C1 as UTF-8", "\xc2\x80\xc2\x9f", "??"},
      {"U+00A0 and above are characters", "\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9"},
      {"a 9Bh inside a UTF-8 character is part of it", "\xc3\x9b", "\xc3\x9b"},
      {"an overlong ESC is no character", "\xc0\x9b", "\xc0?"},
      {"other stray bytes stay as they are", "\xe9t\xe9", "\xe9t\xe9"},
      {"a cut-off character: its stray C1 byte too", "\xe2\x82\x1b", "\xe2??"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrintableText(c.in), c.out) << c.what;
}

}  // namespace

}  // namespace pickfile
