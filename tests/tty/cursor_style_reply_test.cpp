// The terminal's answer to the cursor-style question, taken out of what it
// sends however the reads cut it, and nothing typed taken with it.
#include <pickfile/platform/tty/cursor_style_reply.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pickfile {

namespace {

TEST(CursorStyleReply, IsTakenOutOfTheReadsAndNothingElseIs) {
  struct Case {
    std::vector<std::string> reads;
    std::string left;  // what all the reads leave for the decoder
    int style;
  } cases[] = {
      {{"\x1bP1$r5 q\x1b\\"}, "", 5},
      {{"\x1bP0$r6 q\x1b\\"}, "", 6},  // older xterms' status digit
      {{"\x1bP1$r2 q\x07"}, "", 2},    // ended by BEL
      {{"a\x1bP1$r4 q\x1b\\\x1b[?62c"}, "a\x1b[?62c", 4},
      {{"\x1bP0$r\x1b\\"}, "", -1},      // the style is not known to it
      {{"\x1bP1$r9 q\x1b\\"}, "", -1},   // no such style
      {{"\x1bP1$r0;1m\x1b\\"}, "", -1},  // a status reply, not of the style
      // Cut anywhere past "ESC P digit": held until the rest comes.
      {{"x\x1bP1", "$r3 q\x1b\\y"}, "xy", 3},
      {{"\x1bP1$r3 q\x1b", "\\"}, "", 3},
      {{"\x1bP1$r", "1", " q", "\x1b\\"}, "", 1},
      // ESC P alone may be Alt+P: it goes on at once.
      {{"\x1bP", "1$r3 q\x1b\\"}, "\x1bP1$r3 q\x1b\\", -1},
      // Other strings and keys stay as they came.
      {{"\x1bPq#0;2;0;0;0\x1b\\"}, "\x1bPq#0;2;0;0;0\x1b\\", -1},
      {{"\x1bP1$x"}, "\x1bP1$x", -1},
      {{"\x1bP1$r5 q and on for far too long"}, "\x1bP1$r5 q and on for far too long", -1},
  };
  for (const Case& c : cases) {
    CursorStyleReply reply;
    std::string left;
    for (std::string bytes : c.reads) {
      reply.Take(bytes);
      left += bytes;
    }
    EXPECT_EQ(left, c.left) << testing::PrintToString(c.reads);
    EXPECT_EQ(reply.Style(), c.style) << testing::PrintToString(c.reads);
  }
}

TEST(CursorStyleReply, AHeldStartIsGivenBackWhenRepliesAreNoLongerLookedFor) {
  CursorStyleReply reply;
  std::string bytes = "k\x1bP1$r";
  reply.Take(bytes);
  EXPECT_EQ(bytes, "k");
  std::string later = "z";
  reply.Release(later);
  EXPECT_EQ(later, "\x1bP1$rz");
  std::string after = "w";
  reply.Release(after);
  EXPECT_EQ(after, "w");
}

}  // namespace

}  // namespace pickfile
