/*
 * Feeds byte strings to KeyDecoder one byte at a time and compares the events that come out with
 * the expected ones. The tables of Case rows run through two fixtures: CompleteKeys demands that
 * nothing is left waiting after the last byte, SettledKeys that nothing comes out until Timeout
 * settles the bytes. Single tests cover what a row cannot express, such as input split over
 * several feeds, the paste cap and the time limit on terminal strings. Each test builds its own
 * decoder, so no state carries over between rows.
 */
#include <pickfile/platform/tty/key_decoder.h>
#include <pickfile/testing/headless_terminal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace pickfile {

// GoogleTest finds this through the namespace of its argument, so it has to stand in pickfile
// itself and not in the unnamed namespace below. Without it a failed comparison would not show
// events in this readable form.
void PrintTo(const InputEvent& k, std::ostream* os) {
  char buf[64];
  switch (k.kind) {
    case InputKind::Key:
      // Four hex digits match the way the tables write keys: scan code in the high byte, character
      // in the low one, as in 1E61 for 'a' (61h).
      std::snprintf(buf, sizeof buf, "%04X", k.key);
      break;
    case InputKind::Break:
      std::snprintf(buf, sizeof buf, "Break");
      break;
    case InputKind::Mouse:
      // The three digits at the end are shift, alt and ctrl in that order, so "mods 101" means
      // shift and ctrl.
      std::snprintf(buf, sizeof buf, "Mouse(action %d button %d row %d col %d mods %d%d%d)",
                    int(k.mouse.action), int(k.mouse.button), k.mouse.row, k.mouse.col,
                    k.mouse.shift, k.mouse.alt, k.mouse.ctrl);
      break;
    case InputKind::Paste:
      *os << "Paste(";
      // The loop variable is unsigned so that a byte such as 82h prints as \x82; as a negative
      // char it would be widened to FFFFFF82.
      for (unsigned char c : k.text) {
        std::snprintf(buf, sizeof buf, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
        *os << buf;
      }
      *os << ")";
      // The text has already been written piece by piece, and buf still holds its last byte, which
      // the common line at the end would print again.
      return;
    case InputKind::None:
    case InputKind::Terminate:
    case InputKind::Lost:
      // Listing these kinds instead of using a default lets a compiler that warns about unhandled
      // enum values point here when a kind is added.
      std::snprintf(buf, sizeof buf, "kind %d", int(k.kind));  // never decoded
      break;
  }
  *os << buf;
}

namespace {

InputEvent K(KeyCode k) {
  return {InputKind::Key, k};
}
const InputEvent kBrk{InputKind::Break, 0};
const InputEvent kB = K(0x3062);  // the "b" that must still arrive after a sequence

// Takes the row first, while a mouse report on the wire has the column first: "<0;10;20M" is
// expected as M(..., 20, 10).
InputEvent M(MouseAction action, MouseButton button, int row, int col) {
  return InputEvent(MouseAt(action, row, col, button));
}
// The text is given as the decoder delivers it, in CP437 bytes and not in UTF-8.
InputEvent P(std::string text) {
  return InputEvent::Pasted(std::move(text));
}

// One row of a table: what is fed and which events must come out, in order. The name becomes part
// of the test's name.
struct Case {
  const char* name;
  // A std::string and not a char pointer, because the "nul" row feeds a zero byte, at which a C
  // string would end.
  std::string bytes;
  std::vector<InputEvent> keys;
};

// Prints only the row's name, which keeps raw escape bytes out of the test output. It stands in
// the unnamed namespace because Case does.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Returns only the events of this call, but the decoder keeps its state, so a sequence can be
// split over several calls. The cast keeps bytes from 80h up in 0 to 255 where char is signed.
std::vector<InputEvent> FeedAll(KeyDecoder& d, const std::string& bytes) {
  std::vector<InputEvent> out;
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
    {"stray_paste_end_marker", "\x1b[201~", {}},
    {"unknown_ss3", "\x1bOz", {}},
    {"unknown_alt", "\x1b#", {}},
    {"intermediate_byte", "\x1b[1 q", {}},
    // A control byte cuts a sequence short and counts on its own.
    {"break_inside_csi", "\x1b[1\x1c", {kBrk}},
    {"esc_restarts", "\x1b[\x1b[A", {K(0x4800)}},
    // Two ESCs in one burst are Alt+Esc, what terminals send for it; the key
    // after them is a key of its own.
    {"alt_esc_then_letter", "\x1b\x1bx", {K(0x0100), K(0x2D78)}},
    {"alt_esc_twice",
     "\x1b\x1b\x1b\x1b"
     "b",
     {K(0x0100), K(0x0100), kB}},
    {"alt_esc_then_alt_letter", "\x1b\x1b\x1bx", {K(0x0100), K(0x2D00)}},
    {"alt_esc_then_enter", "\x1b\x1b\r", {K(0x0100), K(0x1C0D)}},
    {"alt_esc_then_string", "\x1b\x1b\x1b]0;t\ab", {K(0x0100), kB}},
};

// Rows that must be finished with their last byte. The tables below for Alt, strings, extended
// keys, mouse and pastes reuse this fixture.
class CompleteKeys : public ::testing::TestWithParam<Case> {};

TEST_P(CompleteKeys, DecodeWithoutWaiting) {
  KeyDecoder d;
  const Case& c = GetParam();
  // For "\x1b[A" the first two bytes give nothing and the 'A' gives 4800. The whole list is
  // compared, so an extra event fails as well as a missing one.
  EXPECT_EQ(FeedAll(d, c.bytes), c.keys);
  // This matters most for rows that expect no event: an empty list alone could also mean that the
  // decoder is still waiting.
  EXPECT_FALSE(d.Pending());
}

// GoogleTest accepts only letters, digits and underscores here and wants the names within one
// table to differ, so a new row needs a name of that form.
std::string RowName(const ::testing::TestParamInfo<Case>& row) {
  return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Table, CompleteKeys, ::testing::ValuesIn(kComplete), RowName);

// Esc and another byte in one burst is Alt with that key: its PC Alt code, or
// nothing; never Esc followed by the key. The "b" after each must arrive.
const Case kAltKeys[] = {
    {"alt_enter", "\x1b\rb", {K(0x1C00), kB}},
    {"alt_backspace_del",
     "\x1b\x7f"
     "b",
     {K(0x0E00), kB}},
    {"alt_backspace_bs", "\x1b\bb", {K(0x0E00), kB}},
    {"alt_e_acute_has_no_code",
     "\x1b\xc3\xa9"
     "b",
     {kB}},
    {"alt_euro_has_no_code",
     "\x1b\xe2\x82\xac"
     "b",
     {kB}},
    {"alt_broken_utf8",
     "\x1b\xc3"
     "b",
     {kB}},
    {"alt_punctuation",
     "\x1b;\x1b,\x1b.\x1b/\x1b`\x1b'",
     {K(0x2700), K(0x3300), K(0x3400), K(0x3500), K(0x2900), K(0x2800)}},
    {"alt_minus_equals_backslash", "\x1b-\x1b=\x1b\\", {K(0x8200), K(0x8300), K(0x2B00)}},
    {"alt_space", "\x1b b", {K(0x3920), kB}},
    {"alt_shifted_symbol_has_no_code", "\x1b!b", {kB}},
    {"alt_control_byte_has_no_code",
     "\x1b\x01"
     "b",
     {kB}},
    {"esc_then_break_is_the_break",
     "\x1b\x1c"
     "b",
     {kBrk, kB}},
};
// Alt usually shows as the scan code with a zero character byte: Enter is 1C0D, Alt+Enter 1C00.
// Alt+Space keeps 3920. Where no code exists, the row expects only the "b", which shows that the
// key was swallowed whole.
INSTANTIATE_TEST_SUITE_P(Alt, CompleteKeys, ::testing::ValuesIn(kAltKeys), RowName);

// Strings terminals send, ended by BEL or ST, and mouse reports nobody asked
// for: read to their end and dropped; the key after them arrives.
const Case kTerminalStrings[] = {
    {"osc_title_bel", "\x1b]0;title\ab", {kB}},
    {"osc_title_st", "\x1b]0;title\x1b\\b", {kB}},
    {"osc_colour_reply_bel", "\x1b]11;rgb:ffff/ffff/dddd\ab", {kB}},
    {"osc_colour_reply_st", "\x1b]11;rgb:ffff/ffff/dddd\x1b\\b", {kB}},
    {"dcs_reply_st", "\x1bP1$r0m\x1b\\b", {kB}},
    {"dcs_reply_bel", "\x1bP1$r0m\ab", {kB}},
    {"apc_st", "\x1b_Gi=31;OK\x1b\\b", {kB}},
    {"apc_bel", "\x1b_Gi=31;OK\ab", {kB}},
    {"sos_st", "\x1bXsome text\x1b\\b", {kB}},
    {"pm_bel", "\x1b^private\ab", {kB}},
    {"string_with_utf8_and_controls", "\x1b]2;\xc3\xa9t\xc3\xa9\r\n\x1b\\b", {kB}},
    {"empty_string", "\x1b]\ab", {kB}},
    {"cancelled_by_can",
     "\x1b]0;ti\x18"
     "b",
     {kB}},
    {"cut_by_a_sequence", "\x1b]0;ti\x1b[Ab", {K(0x4800), kB}},
    {"alt_bracket_twice", "\x1b]\x1b]\x1b\\b", {K(0x1B00), kB}},
    {"x10_mouse", "\x1b[M !!b", {kB}},
    {"x10_mouse_high_bytes",
     "\x1b[M\xff\xc3\xa9"
     "b",
     {kB}},
    {"x10_mouse_bytes_like_a_sequence", "\x1b[M\x1b[Ab", {kB}},
    // Replies to queries, which are no keys.
    {"dec_mode_reply", "\x1b[?2004;1$yb", {kB}},
    {"ansi_mode_reply", "\x1b[4;2$yb", {kB}},
    {"cursor_position_report", "\x1b[12;40Rb", {kB}},
    {"kitty_flags_reply", "\x1b[?1ub", {kB}},
    {"secondary_attributes_reply", "\x1b[>41;380;0cb", {kB}},
};
// In "alt_bracket_twice" the first ESC ] is followed at once by another ESC ], so it counts as
// Alt+], 1B00; the second opens an empty string that ST closes. In
// "x10_mouse_bytes_like_a_sequence" the three bytes after ESC [ M are the report's data, so ESC [
// A there is no Up key.
INSTANTIATE_TEST_SUITE_P(Strings, CompleteKeys, ::testing::ValuesIn(kTerminalStrings), RowName);

// The extended keyboard protocols: xterm's modifyOtherKeys (CSI 27 ; m ; k ~,
// which tmux forwards with extended-keys) and the kitty protocol (CSI k ; m u).
const Case kExtendedKeys[] = {
    {"mok_ctrl_m", "\x1b[27;5;109~", {K(0x320D)}},
    {"mok_ctrl_bracket", "\x1b[27;5;91~", {K(0x1A1B)}},
    {"mok_ctrl_letters", "\x1b[27;5;97~\x1b[27;6;65~", {K(0x1E01), K(0x1E01)}},
    {"mok_alt_letter", "\x1b[27;3;120~", {K(0x2D00)}},
    {"mok_shift_letter", "\x1b[27;2;97~\x1b[27;2;65~", {K(0x1E41), K(0x1E41)}},
    {"mok_ctrl_backslash_is_the_break", "\x1b[27;5;92~", {kBrk}},
    {"mok_enter_forms",
     "\x1b[27;5;13~\x1b[27;3;13~\x1b[27;2;13~",
     {K(0x1C0A), K(0x1C00), K(0x1C0D)}},
    {"mok_esc", "\x1b[27;1;27~\x1b[27;3;27~", {K(0x011B), K(0x0100)}},
    {"mok_tab_forms", "\x1b[27;5;9~\x1b[27;3;9~\x1b[27;2;9~", {K(0x9400), K(0xA500), K(0x0F00)}},
    {"mok_ctrl_digits",
     "\x1b[27;5;50~\x1b[27;5;54~\x1b[27;5;45~",
     {K(0x0300), K(0x071E), K(0x0C1F)}},
    {"mok_ctrl_comma_has_no_code", "\x1b[27;5;44~b", {kB}},
    {"kitty_esc", "\x1b[27u", {K(0x011B)}},
    {"kitty_ctrl_m", "\x1b[109;5u", {K(0x320D)}},
    {"kitty_ctrl_bracket", "\x1b[91;5u", {K(0x1A1B)}},
    {"kitty_ctrl_c", "\x1b[99;5u", {K(0x2E03)}},
    {"kitty_ctrl_shift_letter", "\x1b[97;6u", {K(0x1E01)}},
    {"kitty_alt_letters_digits", "\x1b[97;3u\x1b[49;3u", {K(0x1E00), K(0x7800)}},
    {"kitty_alt_enter", "\x1b[13;3u", {K(0x1C00)}},
    {"kitty_ctrl_backspace", "\x1b[127;5u", {K(0x0E7F)}},
    {"kitty_shift_tab", "\x1b[9;2u", {K(0x0F00)}},
    {"kitty_ctrl_backslash_is_the_break", "\x1b[92;5u", {kBrk}},
    {"kitty_e_acute", "\x1b[233u", {K(0x0082)}},
    {"kitty_keypad_digits", "\x1b[57406u\x1b[57399u\x1b[57409u", {K(0x4737), K(0x5230), K(0x532E)}},
    {"kitty_keypad_signs",
     "\x1b[57411u\x1b[57413u\x1b[57412u\x1b[57410u\x1b[57414u",
     {K(0x372A), K(0x4E2B), K(0x4A2D), K(0x352F), K(0x1C0D)}},
    {"kitty_keypad_navigation",
     "\x1b[57419u\x1b[57423;5u\x1b[57427~",
     {K(0x4800), K(0x7700), K(0x4C00)}},
    {"kitty_modified_cursor", "\x1b[1;5D\x1b[1;3A", {K(0x7300), K(0x9800)}},
    {"kitty_lock_modifiers_ignored", "\x1b[97;69u\x1b[57407;129u", {K(0x1E01), K(0x4838)}},
    {"kitty_alternate_keys", "\x1b[97:65;6u", {K(0x1E01)}},
    {"kitty_repeat_is_a_press", "\x1b[97;5:2u", {K(0x1E01)}},
    {"kitty_releases_are_no_keys", "\x1b[97;5:3u\x1b[1;5:3A\x1b[5;1:3~b", {kB}},
    {"kitty_unknown_functional_key", "\x1b[57376ub", {kB}},
};
// The modifier number is 1 plus a sum of bits: shift 1, alt 2, ctrl 4, and in the kitty protocol
// caps lock 64 and num lock 128. So 5 is ctrl, 6 is ctrl with shift, and 69 is ctrl with caps
// lock, which decodes like 5. A number after the colon is the kind of event: 2 for a repeat, which
// counts as a press, 3 for a release, which gives nothing.
INSTANTIATE_TEST_SUITE_P(Extended, CompleteKeys, ::testing::ValuesIn(kExtendedKeys), RowName);

// SGR mouse reports (xterm mode 1006): CSI < button ; column ; row M or m.
const Case kMouseReports[] = {
    {"left_press", "\x1b[<0;10;20M", {M(MouseAction::Press, MouseButton::Left, 20, 10)}},
    {"left_release", "\x1b[<0;10;20m", {M(MouseAction::Release, MouseButton::Left, 20, 10)}},
    {"middle_right",
     "\x1b[<1;1;1M\x1b[<2;80;25M",
     {M(MouseAction::Press, MouseButton::Middle, 1, 1),
      M(MouseAction::Press, MouseButton::Right, 25, 80)}},
    {"wheel",
     "\x1b[<64;5;6M\x1b[<65;5;6M\x1b[<66;5;6M\x1b[<67;5;6M",
     {M(MouseAction::WheelUp, MouseButton::None, 6, 5),
      M(MouseAction::WheelDown, MouseButton::None, 6, 5),
      M(MouseAction::WheelLeft, MouseButton::None, 6, 5),
      M(MouseAction::WheelRight, MouseButton::None, 6, 5)}},
    {"motion",
     "\x1b[<32;3;4M\x1b[<35;3;5M",
     {M(MouseAction::Motion, MouseButton::Left, 4, 3),
      M(MouseAction::Motion, MouseButton::None, 5, 3)}},
    {"extra_button", "\x1b[<128;3;4M", {M(MouseAction::Press, MouseButton::Other, 4, 3)}},
    {"then_a_key", "\x1b[<0;10;20Mb", {M(MouseAction::Press, MouseButton::Left, 20, 10), kB}},
    {"no_cell_dropped", "\x1b[<0;0;4M\x1b[<0;4;0Mb", {kB}},
    {"off_any_screen_dropped", "\x1b[<0;99999;4Mb", {kB}},
    {"wrong_count_dropped", "\x1b[<0;4M\x1b[<0;4;5;6Mb", {kB}},
    {"sub_parameters_dropped", "\x1b[<0:1;4;5Mb", {kB}},
};
// The low two bits of the first number name the button, with 3 for none; 32 marks motion and 64
// the wheel. So 32 is a drag with the left button and 35 a move with no button. Columns and rows
// count from 1, which is why a report with a 0 in either is dropped.
INSTANTIATE_TEST_SUITE_P(Mouse, CompleteKeys, ::testing::ValuesIn(kMouseReports), RowName);

TEST(MouseReports, CarryTheirModifiers) {
  KeyDecoder d;
  // 28 is 4 + 8 + 16, shift, alt and ctrl together, and leaves button 0, the left one. 4 is shift
  // alone.
  auto out = FeedAll(d, "\x1b[<28;3;4M\x1b[<4;3;4M");
  // Asserted first, because the lines below index both events.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].mouse.shift && out[0].mouse.alt && out[0].mouse.ctrl);
  EXPECT_EQ(out[0].mouse.button, MouseButton::Left);
  EXPECT_TRUE(out[1].mouse.shift);
  EXPECT_FALSE(out[1].mouse.alt || out[1].mouse.ctrl);
}

// Bracketed paste (xterm mode 2004): ESC [ 200 ~, the text, ESC [ 201 ~.
const Case kPastes[] = {
    {"path", "\x1b[200~C:\\TOOLS\\*.EXE\x1b[201~b", {P("C:\\TOOLS\\*.EXE"), kB}},
    {"controls_kept_as_text",
     "\x1b[200~a\rb\nc\x1b"
     "d\te\x1b[201~",
     {P("a\rb\nc\x1b"
        "d\te")}},
    {"sequences_inside_are_text",
     "\x1b[200~x\x1b[Ay\x1b[<0;1;1M\x1b[201~",
     {P("x\x1b[Ay\x1b[<0;1;1M")}},
    {"near_end_markers_are_text", "\x1b[200~\x1b[20x\x1b[201\x1b[201~", {P("\x1b[20x\x1b[201")}},
    {"utf8_as_cp437", "\x1b[200~\xc3\xa9\xe2\x82\xac!\xc3\x1b[201~", {P("\x82!")}},
    {"break_byte_is_text", "\x1b[200~\x1c\x1b[201~", {P("\x1c")}},
    {"empty_paste_is_nothing", "\x1b[200~\x1b[201~b", {kB}},
    {"two_pastes", "\x1b[200~a\x1b[201~\x1b[200~b\x1b[201~", {P("a"), P("b")}},
};
// In "near_end_markers_are_text" the ESC that interrupts ESC [ 201 starts the match anew, so the
// cut-off marker stays in the text and only the full one ends the paste. In "utf8_as_cp437" C3 A9
// becomes 82h, the euro sign has no CP437 byte, and the last C3 is dropped because the end marker
// cuts it off.
INSTANTIATE_TEST_SUITE_P(Paste, CompleteKeys, ::testing::ValuesIn(kPastes), RowName);

TEST(Paste, LongerThanTheCapKeepsItsStartAndTheKeyAfterArrives) {
  KeyDecoder d;
  // Three times the cap, so most of the text arrives after the collector is full.
  const std::string text(3 * PasteCollector::kMaxText, 'x');
  std::vector<InputEvent> out = FeedAll(d, "\x1b[200~");
  for (char c : text) {
    d.Feed(static_cast<std::uint8_t>(c), out);
    // Checked after each byte, since a limit that was passed for a while would not show at the
    // end. The assertion stops at the first failure instead of reporting one for each remaining
    // byte.
    ASSERT_LE(d.Held(), KeyDecoder::kMaxHeld);
  }
  auto rest = FeedAll(d, "\x1b[201~b");
  // Exactly two events: the overflow neither splits the paste in two nor lets its later characters
  // through as keys.
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0], P(std::string(PasteCollector::kMaxText, 'x')));
  EXPECT_EQ(rest[1], kB);
  // Collects the events of the start marker and of the whole text: nothing may be delivered before
  // the end marker.
  EXPECT_TRUE(out.empty());
}

TEST(Paste, SplitAcrossFeedsIsOnePaste) {
  KeyDecoder d;
  // Both markers are cut after their '2', the point where start and end markers still look the
  // same.
  EXPECT_TRUE(FeedAll(d, "\x1b[2").empty());
  EXPECT_TRUE(FeedAll(d, "00~ab\x1b[2").empty());
  EXPECT_TRUE(d.Pending());
  // The ESC [ 2 held back from the last feed turns out to belong to the end marker, so it does not
  // appear in the text.
  EXPECT_EQ(FeedAll(d, "01~"), std::vector{P("ab")});
  EXPECT_FALSE(d.Pending());
}

TEST(Paste, WhoseEndNeverComesIsDeliveredAtTheTimeoutAndKeysWorkAgain) {
  KeyDecoder d;
  // The input stops inside what could be an end marker, so the decoder holds both the text and the
  // marker's first four bytes.
  EXPECT_TRUE(FeedAll(d, "\x1b[200~C:\\X\x1b[20").empty());
  EXPECT_TRUE(d.Pending());
  std::vector<InputEvent> out;
  d.Timeout(out);
  // The half marker is handed over as part of the text, so no pasted byte is lost.
  EXPECT_EQ(out, std::vector{P("C:\\X\x1b[20")});
  EXPECT_FALSE(d.Pending());
  // Enter comes out as a key again and not as pasted text, so the timeout has also ended the paste
  // state.
  EXPECT_EQ(FeedAll(d, "\r"), std::vector{K(0x1C0D)});
}

// An OSC 52 clipboard answer, a long title: however long, a string is
// dropped whole and nothing of it is kept.
TEST(TerminalStrings, OfAnyLengthAreDroppedWholeWithoutBeingKept) {
  // Runs once for each way a string can end: BEL, and ST, which is ESC and a backslash.
  for (const char* end : {"\a", "\x1b\\"}) {
    KeyDecoder d;
    std::vector<InputEvent> out = FeedAll(d, "\x1b]52;c;");
    // 1 << 20 is 1048576 bytes. The test never calls SetTime, so the limit by time plays no part.
    for (int i = 0; i < 1 << 20; ++i) {
      // The literal has seven characters, so i % 7 never reaches its closing NUL. It includes CR,
      // LF and 1Ch, which would be Enter, Ctrl+J and Break outside a string.
      d.Feed(static_cast<std::uint8_t>("QUJD\r\n\x1c"[i % 7]), out);
      // Zero from the first byte on: the contents are dropped as they come, not gathered and
      // discarded at the end.
      ASSERT_EQ(d.Held(), 0u);
    }
    EXPECT_EQ(FeedAll(d, std::string(end) + "b"), std::vector{kB});
    EXPECT_TRUE(out.empty());
  }
}

// The time is what gives the keyboard back from a string whose end never
// comes, not its size: its bytes are dropped until then, input after.
TEST(TerminalStrings, WhoseEndNeverComesGiveTheKeyboardBackAfterATime) {
  KeyDecoder d;
  // The decoder takes its time from the caller, so the test can step to either side of the limit
  // without waiting.
  d.SetTime(5000);
  EXPECT_TRUE(FeedAll(d, "\x1bP1$r").empty());
  d.SetTime(5000 + KeyDecoder::kMaxStringMs - 1);
  // One millisecond before the limit even 100000 bytes are still taken as part of the string.
  EXPECT_TRUE(FeedAll(d, std::string(100000, 'x')).empty());
  EXPECT_TRUE(d.Pending());
  d.SetTime(5000 + KeyDecoder::kMaxStringMs);
  // At the limit itself the first byte, "b", is already a key. The outer parentheses keep the
  // comma between the braces from splitting the macro's arguments.
  EXPECT_EQ(FeedAll(d, "b\r"), (std::vector{kB, K(0x1C0D)}));
  EXPECT_FALSE(d.Pending());
  // A string that starts later has its own time.
  EXPECT_TRUE(FeedAll(d, "\x1b]0;x").empty());
  // The second string started at 5000 + kMaxStringMs, so this is again one millisecond short of
  // its limit: "y" is dropped, BEL ends the string and "b" is a key. Timed from the first string,
  // "y" would have come out as a key.
  d.SetTime(5000 + 2 * KeyDecoder::kMaxStringMs - 1);
  EXPECT_EQ(FeedAll(d, "y\ab"), std::vector{kB});
}

// Bytes that wait for more; the Esc timeout settles them.
const Case kSettled[] = {
    {"lone_esc", "\x1b", {K(0x011B)}},
    {"alt_esc", "\x1b\x1b", {K(0x0100)}},
    {"alt_esc_and_bracket", "\x1b\x1b[", {K(0x0100), K(0x1A5B)}},
    {"alt_esc_and_o", "\x1b\x1bO", {K(0x0100), K(0x184F)}},
    {"alt_esc_and_cut_off_csi", "\x1b\x1b[1;", {K(0x0100)}},
    {"alt_shift_o", "\x1bO", {K(0x1800)}},
    {"alt_bracket", "\x1b[", {K(0x1A00)}},
    {"alt_close_bracket", "\x1b]", {K(0x1B00)}},
    {"alt_shift_p", "\x1bP", {K(0x1900)}},
    {"alt_shift_x", "\x1bX", {K(0x2D00)}},
    {"alt_shift_underscore_has_no_code", "\x1b_", {}},
    {"cut_off_csi", "\x1b[1;", {}},
    {"cut_off_linux_fn", "\x1b[[", {}},
    {"cut_off_utf8", "\xe2\x96", {}},
    {"cut_off_osc", "\x1b]0;tit", {}},
    {"cut_off_st", "\x1b]0;title\x1b", {}},
    {"cut_off_x10_mouse", "\x1b[M !", {}},
    {"cut_off_sgr_mouse", "\x1b[<0;10", {}},
    {"cut_off_alt_e_acute", "\x1b\xc3", {}},
};

// Takes the same kind of row as CompleteKeys but needs its own fixture, because the test body asks
// for the opposite: the bytes must leave the decoder waiting.
class SettledKeys : public ::testing::TestWithParam<Case> {};

TEST_P(SettledKeys, WaitThenSettleOnTimeout) {
  KeyDecoder d;
  const Case& c = GetParam();
  // Nothing may come out early: a lone ESC could still be the start of a sequence, so Esc is
  // reported only by the timeout.
  EXPECT_TRUE(FeedAll(d, c.bytes).empty());
  EXPECT_TRUE(d.Pending());
  std::vector<InputEvent> out;
  d.Timeout(out);
  // What waits becomes the key it stands for on its own, or nothing: ESC [ settles as Alt+[, 1A00,
  // while ESC [ 1 ; is no key and is dropped. With a second ESC in front, Alt+Esc still comes out
  // and only the unfinished rest is lost.
  EXPECT_EQ(out, c.keys);
  EXPECT_FALSE(d.Pending());
}

INSTANTIATE_TEST_SUITE_P(Table, SettledKeys, ::testing::ValuesIn(kSettled), RowName);

TEST(KeyDecoder, SequenceSplitAcrossFeedsWaitsForItsEnd) {
  KeyDecoder d;
  EXPECT_TRUE(FeedAll(d, "\x1b[1;").empty());
  // Still waiting between two feeds: only Timeout gives up on a sequence, not the end of a read.
  EXPECT_TRUE(d.Pending());
  EXPECT_TRUE(FeedAll(d, "5").empty());
  EXPECT_EQ(FeedAll(d, "D"), std::vector{K(0x7300)});
  // The same holds for a character: C3 alone waits, and A9 completes it to CP437 82h.
  EXPECT_TRUE(FeedAll(d, "\xc3").empty());
  EXPECT_EQ(FeedAll(d, "\xa9"), std::vector{K(0x0082)});
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, EscapeAfterTimeoutStartsAfresh) {
  KeyDecoder d;
  std::vector<InputEvent> out;
  d.Feed(0x1B, out);
  d.Timeout(out);
  // The timeout has already turned the ESC into the Esc key, so '[' and 'A' are two plain keys,
  // 1A5B and 1E41, and not Up, 4800.
  EXPECT_EQ(FeedAll(d, "[A"), (std::vector{K(0x1A5B), K(0x1E41)}));
  EXPECT_EQ(out, std::vector{K(0x011B)});
  // A caller may run the timeout at an idle moment: it adds no second Esc to the one already in
  // out.
  d.Timeout(out);  // nothing waiting: nothing happens
  EXPECT_EQ(out.size(), 1u);
}

TEST(KeyDecoder, OverlongSequenceIsStillReadToItsEndAndDropped) {
  KeyDecoder d;
  std::string overlong = "\x1b[";
  for (int i = 0; i < 200; ++i)
    overlong += "1;";
  // The 400 bytes of parameters are far more than a key has. Reading on to the 'A' keeps the tail
  // from coming out as typed digits and semicolons.
  EXPECT_TRUE(FeedAll(d, overlong + "A").empty());
  EXPECT_FALSE(d.Pending());
  // The next sequence decodes as Down, so nothing of the long one is left behind.
  EXPECT_EQ(FeedAll(d, "\x1b[B"), std::vector{K(0x5000)});
}

TEST(KeyDecoder, TerminalsBackspaceSequenceCountsAsBackspace) {
  KeyDecoder d;
  // Without this setting ESC [ 3 ~ is Delete, 5300, as in the table above. The setting adds to the
  // built-in codes, so 7Fh remains Backspace too.
  d.SetBackspaceSequence("\x1b[3~");
  EXPECT_EQ(FeedAll(d, "\x1b[3~\x7f"), (std::vector{K(0x0E08), K(0x0E08)}));
}

}  // namespace

}  // namespace pickfile
