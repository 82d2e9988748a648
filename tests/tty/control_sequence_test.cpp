// The control-sequence tokenizer: markers, parameters and sub-parameters,
// intermediates and the final byte, and where a sequence stops.
#include <pickfile/platform/tty/control_sequence.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pickfile {

namespace {

// Scans the text after its two-byte introducer.
SequenceScan Scan(const std::string& s, bool dollar_final = true) {
  // Scanning starts at offset 2, past ESC and '[' or 'O', but the used count still includes those
  // two bytes.
  return ScanControlSequence(s, 2, dollar_final);
}

std::vector<std::vector<std::uint32_t>> Params(const ControlSequence& q) {
  std::vector<std::vector<std::uint32_t>> out;
  for (int i = 0; i < q.count; ++i) {
    const CsiParam& p = q.params[static_cast<std::size_t>(i)];
    // Only the first p.subs entries of the parameter are copied; the rest of p.sub is not part of
    // the sequence.
    out.emplace_back(p.sub.begin(), p.sub.begin() + p.subs);
  }
  return out;
}

TEST(ControlSequence, SplitsIntoMarkerParametersAndFinal) {
  // An empty place still counts and reads as 0: ";5" gives two parameters, 0 and 5, and "97::99"
  // gives one with the values 97, 0 and 99.
  const struct {
    const char* bytes;
    char marker;
    std::vector<std::vector<std::uint32_t>> params;
    char final;
  } cases[] = {
      {"\x1b[A", 0, {}, 'A'},
      {"\x1b[1;5D", 0, {{1}, {5}}, 'D'},
      {"\x1b[<0;10;20M", '<', {{0}, {10}, {20}}, 'M'},
      {"\x1b[?2004h", '?', {{2004}}, 'h'},
      {"\x1b[>41;380;0c", '>', {{41}, {380}, {0}}, 'c'},
      {"\x1b[=1;1u", '=', {{1}, {1}}, 'u'},
      {"\x1b[97:65:97;6:1u", 0, {{97, 65, 97}, {6, 1}}, 'u'},
      {"\x1b[;5H", 0, {{0}, {5}}, 'H'},
      {"\x1b[97::99u", 0, {{97, 0, 99}}, 'u'},
  };
  for (const auto& c : cases) {
    SequenceScan r = Scan(c.bytes);
    // The message skips the ESC, so a failure does not send a live control sequence to the
    // terminal running the tests.
    ASSERT_EQ(r.outcome, SequenceScan::Complete) << c.bytes + 1;
    EXPECT_EQ(r.used, std::string(c.bytes).size()) << c.bytes + 1;
    EXPECT_EQ(r.seq.marker, c.marker) << c.bytes + 1;
    EXPECT_EQ(Params(r.seq), c.params) << c.bytes + 1;
    EXPECT_EQ(r.seq.final, c.final) << c.bytes + 1;
    EXPECT_FALSE(r.seq.malformed) << c.bytes + 1;
  }
}

TEST(ControlSequence, TellsGivenValuesFromAbsentOnes) {
  SequenceScan r = Scan("\x1b[;5H");
  // The stored value is 0 either way, so the given flag is what lets Value return the caller's
  // default of 1 for the empty first parameter.
  EXPECT_FALSE(r.seq.params[0].given);
  EXPECT_EQ(r.seq.Value(0, 1), 1u);
  EXPECT_EQ(r.seq.Value(1, 1), 5u);
  EXPECT_EQ(r.seq.Value(7, 9), 9u);  // past the last parameter
  EXPECT_EQ(r.seq.Sub(1, 1), 0u);
}

TEST(ControlSequence, MarksWhatNoSequenceOfOursHas) {
  // In turn: a marker after a digit, nine parameters, and five values in one parameter.
  for (const char* bytes : {"\x1b[1?2h", "\x1b[1;2;3;4;5;6;7;8;9u", "\x1b[1:2:3:4:5u"})
    EXPECT_TRUE(Scan(bytes).seq.malformed) << bytes + 1;
  // A value too large for any key stays put rather than wrapping around.
  EXPECT_EQ(Scan("\x1b[99999999999999999999u").seq.Value(0), 999999999u);
}

TEST(ControlSequence, WaitsForItsFinalAndStopsAtAControlByte) {
  EXPECT_EQ(Scan("\x1b[1;").outcome, SequenceScan::More);
  EXPECT_EQ(Scan("\x1b[<0;1").outcome, SequenceScan::More);
  SequenceScan cut = Scan("\x1b[12\r");
  EXPECT_EQ(cut.outcome, SequenceScan::Cut);
  // ESC, '[', '1' and '2' make four; the CR is left out of the count.
  EXPECT_EQ(cut.used, 4u);  // the CR is read on its own
}

TEST(ControlSequence, DollarEndsRxvtKeysOnlyAndIsAnIntermediateElsewhere) {
  // With dollar_final on in these three scans, the text with the single parameter 23 ends at '$',
  // while the two replies with two parameters read on to 'y'.
  SequenceScan rxvt = Scan("\x1b[23$");
  EXPECT_EQ(rxvt.outcome, SequenceScan::Complete);
  EXPECT_EQ(rxvt.seq.final, '$');
  for (const char* reply : {"\x1b[?2004;1$y", "\x1b[4;2$y"}) {
    SequenceScan r = Scan(reply);
    EXPECT_EQ(r.outcome, SequenceScan::Complete) << reply + 1;
    EXPECT_EQ(r.seq.final, 'y') << reply + 1;
    EXPECT_EQ(r.seq.intermediate, '$') << reply + 1;
  }
  // With dollar_final off, '$' is an intermediate even after a single parameter.
  SequenceScan ss3 = Scan("\x1bO2$y", false);
  EXPECT_EQ(ss3.seq.final, 'y');
  EXPECT_EQ(ss3.seq.intermediates, 1);
}

}  // namespace

}  // namespace pickfile
