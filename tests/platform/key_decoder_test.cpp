/*
 * Feeds raw terminal bytes to a KeyDecoder and checks the key codes that come out. Two tables
 * drive the parameterized tests: one of input that must be settled by its own last byte, one of
 * input that must stay pending until Timeout. The separate tests at the end cover what a table row
 * can't show, such as state kept between calls, very long input and a changed backspace sequence.
 * In these codes the high byte is the scan code and the low byte the character, so 1E61h is scan
 * code 1Eh with 'a' (61h).
 */
#include <pickfile/platform/tty/key_decoder.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace pickfile {

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in DecodedKey's own namespace, outside the unnamed one below.
void PrintTo(const DecodedKey& k, std::ostream* os) {
  char buf[16];
  // Padding to four digits keeps both bytes readable: Tab prints as 0F09, not F09.
  std::snprintf(buf, sizeof buf, "%04X", k.key);
  *os << (k.kind == DecodedKey::Break ? "Break" : buf);
}

namespace {

DecodedKey K(KeyCode k) {
  return {DecodedKey::Key, k};
}
// PrintTo shows a break by its kind alone, so the 0 here never appears in a failure message.
const DecodedKey kBrk{DecodedKey::Break, 0};

struct Case {
  // Becomes part of the GoogleTest test name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  const char* name;
  // A std::string can carry a zero byte, but a plain literal would stop at it; the "nul" row
  // therefore builds its string by length. Some rows split their literals because a hex escape
  // takes every hex digit after it: "\x1ba" would be read as one escape, not as ESC and 'a'.
  std::string bytes;
  // Empty when the input must yield no key at all.
  std::vector<DecodedKey> keys;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Returns just the keys this call completed. The decoder is the caller's and keeps an unfinished
// sequence, so a later call can go on with it; Timeout is left to the caller.
std::vector<DecodedKey> FeedAll(KeyDecoder& d, const std::string& bytes) {
  std::vector<DecodedKey> out;
  // Where char is signed, \xc3 is -61; the cast makes it the byte value 195.
  for (char c : bytes)
    d.Feed(static_cast<std::uint8_t>(c), out);
  return out;
}

// Complete keys: each is decoded as soon as its last byte arrives, with
// nothing left waiting for the Esc timeout.
const Case kComplete[] = {
    // Printable ASCII with the US keyboard's scan codes.
    {"a", "a", {K(0x1E61)}},
    {"A", "A", {K(0x1E41)}},
    {"one", "1", {K(0x0231)}},
    {"space", " ", {K(0x3920)}},
    {"minus", "-", {K(0x0C2D)}},
    {"equals", "=", {K(0x0D3D)}},
    {"bracket", "[", {K(0x1A5B)}},
    {"semicolon", ";", {K(0x273B)}},
    {"quote", "'", {K(0x2827)}},
    {"comma", ",", {K(0x332C)}},
    {"period", ".", {K(0x342E)}},
    {"slash", "/", {K(0x352F)}},
    {"backslash", "\\", {K(0x2B5C)}},
    {"backquote", "`", {K(0x2960)}},
    {"shifted",
     "!_{:\"<>?|~",
     {K(0x0221), K(0x0C5F), K(0x1A7B), K(0x273A), K(0x2822), K(0x333C), K(0x343E), K(0x353F),
      K(0x2B7C), K(0x297E)}},
    // Control keys, raw.
    {"ctrl_a", "\x01", {K(0x1E01)}},
    {"ctrl_c", "\x03", {K(0x2E03)}},
    {"ctrl_z", "\x1a", {K(0x2C1A)}},
    {"ctrl_q_s", "\x11\x13", {K(0x1011), K(0x1F13)}},
    {"ctrl_y_o_v", "\x19\x0f\x16", {K(0x1519), K(0x180F), K(0x2F16)}},
    {"enter", "\r", {K(0x1C0D)}},
    {"ctrl_j", "\n", {K(0x240A)}},
    {"tab", "\t", {K(0x0F09)}},
    {"backspace_del", "\x7f", {K(0x0E08)}},
    {"backspace_bs", "\x08", {K(0x0E08)}},
    {"nul", std::string(1, '\0'), {K(0x0300)}},
    {"break", "\x1c", {kBrk}},
    // xterm: CSI and SS3 cursor keys, SS3 F1..F4, CSI n ~.
    {"xterm_up", "\x1b[A", {K(0x4800)}},
    {"xterm_app_up", "\x1bOA", {K(0x4800)}},
    {"xterm_down_right_left", "\x1bOB\x1b[C\x1b[D", {K(0x5000), K(0x4D00), K(0x4B00)}},
    {"xterm_home", "\x1b[H", {K(0x4700)}},
    {"xterm_app_home", "\x1bOH", {K(0x4700)}},
    {"xterm_end", "\x1b[F", {K(0x4F00)}},
    {"xterm_app_end", "\x1bOF", {K(0x4F00)}},
    {"xterm_f1_f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {K(0x3B00), K(0x3C00), K(0x3D00), K(0x3E00)}},
    {"xterm_f5_f10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {K(0x3F00), K(0x4000), K(0x4100), K(0x4200), K(0x4300), K(0x4400)}},
    {"f11_f12", "\x1b[23~\x1b[24~", {K(0x8500), K(0x8600)}},
    {"ins_del_pgup_pgdn",
     "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {K(0x5200), K(0x5300), K(0x4900), K(0x5100)}},
    {"shift_tab", "\x1b[Z", {K(0x0F00)}},
    // xterm modifiers: CSI 1;m X and CSI n;m ~.
    {"ctrl_left_right", "\x1b[1;5D\x1b[1;5C", {K(0x7300), K(0x7400)}},
    {"ctrl_end_home", "\x1b[1;5F\x1b[1;5H", {K(0x7500), K(0x7700)}},
    {"ctrl_pgup_pgdn", "\x1b[5;5~\x1b[6;5~", {K(0x8400), K(0x7600)}},
    {"shift_ctrl_alt_f1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P", {K(0x5400), K(0x5E00), K(0x6800)}},
    {"shift_ctrl_alt_f10", "\x1b[21;2~\x1b[21;5~\x1b[21;3~", {K(0x5D00), K(0x6700), K(0x7100)}},
    {"shift_ctrl_f12", "\x1b[24;2~\x1b[24;5~", {K(0x8800), K(0x8A00)}},
    {"shift_up_is_up", "\x1b[1;2A", {K(0x4800)}},
    {"ctrl_shift_left_is_ctrl_left", "\x1b[1;6D", {K(0x7300)}},
    {"old_modifier_form", "\x1b[5D\x1bO5C", {K(0x7300), K(0x7400)}},
    // The Linux console.
    {"linux_home_end", "\x1b[1~\x1b[4~", {K(0x4700), K(0x4F00)}},
    {"linux_f1_f5",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {K(0x3B00), K(0x3C00), K(0x3D00), K(0x3E00), K(0x3F00)}},
    {"linux_shift_f3_f10", "\x1b[25~\x1b[34~", {K(0x5600), K(0x5D00)}},
    {"linux_back_tab", "\x1b\t", {K(0x0F00)}},
    {"linux_keypad_5", "\x1b[G", {K(0x4C00)}},
    // rxvt.
    {"rxvt_home_end", "\x1b[7~\x1b[8~", {K(0x4700), K(0x4F00)}},
    {"rxvt_f1_f4",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
     {K(0x3B00), K(0x3C00), K(0x3D00), K(0x3E00)}},
    {"rxvt_ctrl_arrows", "\x1bOd\x1bOc", {K(0x7300), K(0x7400)}},
    {"rxvt_shift_arrows", "\x1b[a\x1b[d", {K(0x4800), K(0x4B00)}},
    {"rxvt_ctrl_tilde",
     "\x1b[5^\x1b[6^\x1b[7^\x1b[8^",
     {K(0x8400), K(0x7600), K(0x7700), K(0x7500)}},
    {"rxvt_ctrl_f1", "\x1b[11^", {K(0x5E00)}},
    {"rxvt_shift_f11", "\x1b[23$", {K(0x8700)}},
    {"rxvt_alt_prefix", "\x1b\x1b[A\x1b\x1b[11~", {K(0x9800), K(0x6800)}},
    // The application keypad, as the PC's with Num Lock on.
    {"keypad_digits",
     "\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy",
     {K(0x5230), K(0x4F31), K(0x5032), K(0x5133), K(0x4B34), K(0x4C35), K(0x4D36), K(0x4737),
      K(0x4838), K(0x4939)}},
    {"keypad_others",
     "\x1bOn\x1bOM\x1bOj\x1bOk\x1bOm\x1bOo",
     {K(0x532E), K(0x1C0D), K(0x372A), K(0x4E2B), K(0x4A2D), K(0x352F)}},
    // Alt with a key: ESC and its character.
    {"alt_letters",
     "\x1b"
     "a\x1b"
     "A\x1bz",
     {K(0x1E00), K(0x1E00), K(0x2C00)}},
    {"alt_digits",
     "\x1b"
     "1\x1b"
     "9\x1b"
     "0",
     {K(0x7800), K(0x8000), K(0x8100)}},
    // UTF-8: the CP437 byte with scan code 0, or nothing.
    {"e_acute", "\xc3\xa9", {K(0x0082)}},
    {"c_cedilla_n_tilde", "\xc3\x87\xc3\xb1", {K(0x0080), K(0x00A4)}},
    {"half_and_shade", "\xc2\xbd\xe2\x96\x91", {K(0x00AB), K(0x00B0)}},
    {"euro_dropped",
     "\xe2\x82\xac"
     "a",
     {K(0x1E61)}},
    {"cyrillic_and_emoji_dropped", "\xd0\xb6\xf0\x9f\x98\x80", {}},
    {"smiley_has_only_a_control_form", "\xe2\x98\xba", {}},
    {"invalid_utf8_dropped",
     "\xff\x80\xc3"
     "a",
     {K(0x1E61)}},
    // Unknown sequences are read to their end and dropped whole.
    {"unknown_tilde", "\x1b[99~a", {K(0x1E61)}},
    {"unknown_final", "\x1b[1;5Xb", {K(0x3062)}},
    {"device_attributes_reply", "\x1b[?1;2c", {}},
    {"bracketed_paste_marker", "\x1b[200~", {}},
    {"sgr_mouse", "\x1b[<0;10;20M", {}},
    {"unknown_ss3", "\x1bOz", {}},
    {"unknown_alt", "\x1b#", {}},
    {"intermediate_byte", "\x1b[1 q", {}},
    // A control byte cuts a sequence short and counts on its own.
    {"break_inside_csi", "\x1b[1\x1c", {kBrk}},
    {"esc_restarts", "\x1b[\x1b[A", {K(0x4800)}},
    {"esc_then_enter", "\x1b\r", {K(0x011B), K(0x1C0D)}},
    {"esc_esc_letter", "\x1b\x1bx", {K(0x011B), K(0x2D00)}},
};

// A TEST_P runs for every table tied to its fixture, so each table needs a fixture of its own: the
// two make opposite demands on Pending.
class CompleteKeys : public ::testing::TestWithParam<Case> {};

TEST_P(CompleteKeys, DecodeWithoutWaiting) {
  KeyDecoder d;
  const Case& c = GetParam();
  EXPECT_EQ(FeedAll(d, c.bytes), c.keys);
  // Holds for dropped input too: an unknown sequence that left the decoder waiting would swallow
  // the start of the next key.
  EXPECT_FALSE(d.Pending());
}

INSTANTIATE_TEST_SUITE_P(Table, CompleteKeys, ::testing::ValuesIn(kComplete), [](const auto& row) {
  return std::string(row.param.name);
});

// Bytes that wait for more; the Esc timeout settles them.
const Case kSettled[] = {
    {"lone_esc", "\x1b", {K(0x011B)}},     {"two_escs", "\x1b\x1b", {K(0x011B), K(0x011B)}},
    {"alt_shift_o", "\x1bO", {K(0x1800)}}, {"cut_off_csi", "\x1b[1;", {}},
    {"cut_off_linux_fn", "\x1b[[", {}},    {"cut_off_utf8", "\xe2\x96", {}},
};

class SettledKeys : public ::testing::TestWithParam<Case> {};

TEST_P(SettledKeys, WaitThenSettleOnTimeout) {
  KeyDecoder d;
  const Case& c = GetParam();
  // No key may come out early, as the next byte can change the meaning. Two ESCs followed by "[A"
  // are the single key 9800h, but followed by the timeout they are 011Bh twice.
  EXPECT_TRUE(FeedAll(d, c.bytes).empty());
  EXPECT_TRUE(d.Pending());
  std::vector<DecodedKey> out;
  d.Timeout(out);
  // ESC O could still begin a function key, so only the timeout makes it 1800h. A cut-off CSI
  // gives nothing, rather than its bytes as typed characters.
  EXPECT_EQ(out, c.keys);
  EXPECT_FALSE(d.Pending());
}

INSTANTIATE_TEST_SUITE_P(Table, SettledKeys, ::testing::ValuesIn(kSettled), [](const auto& row) {
  return std::string(row.param.name);
});

// ESC [ 1 ; 5 D arrives in three calls and must give the same 7300h as in one; then the two bytes
// of a UTF-8 character are split the same way.
TEST(KeyDecoder, SequenceSplitAcrossFeedsWaitsForItsEnd) {
  KeyDecoder d;
  EXPECT_TRUE(FeedAll(d, "\x1b[1;").empty());
  EXPECT_TRUE(d.Pending());
  EXPECT_TRUE(FeedAll(d, "5").empty());
  EXPECT_EQ(FeedAll(d, "D"), std::vector{K(0x7300)});
  EXPECT_TRUE(FeedAll(d, "\xc3").empty());
  EXPECT_EQ(FeedAll(d, "\xa9"), std::vector{K(0x0082)});
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, EscapeAfterTimeoutStartsAfresh) {
  KeyDecoder d;
  std::vector<DecodedKey> out;
  d.Feed(0x1B, out);
  d.Timeout(out);
  // The timeout has used up the ESC, so '[' and 'A' are ordinary keys, not the rest of an Up. The
  // outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(FeedAll(d, "[A"), (std::vector{K(0x1A5B), K(0x1E41)}));
  // Timeout appended to the vector Feed was given; FeedAll filled one of its own, so the single
  // Esc is still alone here.
  EXPECT_EQ(out, std::vector{K(0x011B)});
  d.Timeout(out);  // nothing waiting: nothing happens
  EXPECT_EQ(out.size(), 1u);
}

// The sequence is 403 bytes: ESC [, 200 times "1;", and the final A. That A must end it without
// counting as Up or as a typed letter, and the next sequence must decode as usual.
TEST(KeyDecoder, OverlongSequenceIsStillReadToItsEndAndDropped) {
  KeyDecoder d;
  std::string overlong = "\x1b[";
  for (int i = 0; i < 200; ++i)
    overlong += "1;";
  EXPECT_TRUE(FeedAll(d, overlong + "A").empty());
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(FeedAll(d, "\x1b[B"), std::vector{K(0x5000)});
}

TEST(KeyDecoder, TerminalsBackspaceSequenceCountsAsBackspace) {
  KeyDecoder d;
  // Without this call the same bytes decode as Delete, 5300h. The setting adds a form of Backspace
  // and takes none away: 7Fh still gives 0E08h.
  d.SetBackspaceSequence("\x1b[3~");
  EXPECT_EQ(FeedAll(d, "\x1b[3~\x7f"), (std::vector{K(0x0E08), K(0x0E08)}));
}

}  // namespace

}  // namespace pickfile
