/*
 * Splits a sequence in one forward pass: parameter bytes, then intermediates, then the final byte.
 * No state is kept between calls, so after More the caller scans again from the same start once it
 * has more bytes. A malformed sequence is flagged but still read to its final byte, so its length
 * is known.
 */
#include <pickfile/platform/tty/control_sequence.h>

namespace pickfile {

namespace {

constexpr std::uint32_t kValueCap = 100000000;  // larger values stay put; no key is near it
constexpr int kMaxSubs = static_cast<int>(std::tuple_size_v<decltype(CsiParam::sub)>);

bool IsParamByte(std::uint8_t c) {
  return c >= 0x30 && c <= 0x3F;
}
bool IsMarker(std::uint8_t c) {
  return c >= '<' && c <= '?';
}
bool IsIntermediateByte(std::uint8_t c) {
  return c >= 0x20 && c <= 0x2F;
}
bool IsFinalByte(std::uint8_t c) {
  return c >= 0x40 && c <= 0x7E;
}

void AddParamByte(ControlSequence& q, std::uint8_t c) {
  // Even a separator opens the first parameter: ";5" counts two, the first not given, the second
  // 5.
  if (q.count == 0)
    q.count = 1;
  CsiParam& p = q.params[static_cast<std::size_t>(q.count - 1)];
  if (c == ';') {
    if (q.count == ControlSequence::kMaxParams)
      q.malformed = true;
    else
      ++q.count;
  } else if (c == ':') {
    if (p.subs == kMaxSubs)
      q.malformed = true;
    else
      ++p.subs;
  } else {
    std::uint32_t& v = p.sub[static_cast<std::size_t>(p.subs - 1)];
    // The cap is tested before multiplying, so the largest result is 99999999 * 10 + 9 =
    // 999999999, which fits in 32 bits.
    v = v >= kValueCap ? v : v * 10 + static_cast<std::uint32_t>(c - '0');
    if (p.subs == 1)
      p.given = true;
  }
}

}  // namespace

SequenceScan ScanControlSequence(std::string_view s, std::size_t start, bool dollar_final) {
  SequenceScan r;
  ControlSequence& q = r.seq;
  std::size_t i = start;
  for (; i < s.size() && IsParamByte(static_cast<std::uint8_t>(s[i])); ++i) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    if (!IsMarker(c))
      AddParamByte(q, c);
    else if (i == start)
      q.marker = static_cast<char>(c);
    else
      q.malformed = true;
  }
  for (; i < s.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    const bool rxvt_dollar =
        dollar_final && c == '$' && q.marker == 0 && q.count <= 1 && q.intermediates == 0;
    if (!IsIntermediateByte(c) || rxvt_dollar)
      break;
    ++q.intermediates;
    q.intermediate = static_cast<char>(c);
  }
  if (i == s.size())
    return r;  // More
  const auto c = static_cast<std::uint8_t>(s[i]);
  // A "$" gets here only as rxvt's final byte; any other was taken as an intermediate by the loop
  // above.
  if (!IsFinalByte(c) && c != '$') {
    r.outcome = SequenceScan::Cut;
    r.used = i;
    return r;
  }
  r.outcome = SequenceScan::Complete;
  r.used = i + 1;
  q.final = static_cast<char>(c);
  return r;
}

}  // namespace pickfile
