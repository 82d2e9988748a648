// Splits the control sequences a terminal sends (CSI, ESC [, and SS3, ESC O)
// into their parts, as ECMA-48 section 5.4 lays them out: an optional private
// marker (< = > ?), parameters separated by ";" with sub-parameters separated
// by ":", intermediate bytes, one final byte. What the sequence means is for
// the caller to decide.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pickfile {

struct CsiParam {
  std::array<std::uint32_t, 4> sub{};  // an absent value is 0
  int subs = 1;                        // how many were given, at least 1
  bool given = false;                  // the first value was written out
  std::uint32_t value() const { return sub[0]; }
};

struct ControlSequence {
  static constexpr int kMaxParams = 8;
  char marker = 0;  // '<', '=', '>' or '?' before the parameters, or 0
  std::array<CsiParam, kMaxParams> params{};
  int count = 0;           // parameters given (0 when there are none at all)
  bool malformed = false;  // a marker inside, too many parameters or sub-parameters
  int intermediates = 0;   // how many intermediate bytes (20h-2Fh) stood before the final
  char intermediate = 0;   // the last of them
  char final = 0;

  // The first value of parameter i, or `absent` when it was not given.
  std::uint32_t Value(int i, std::uint32_t absent = 0) const {
    return i < count && params[static_cast<std::size_t>(i)].given
               ? params[static_cast<std::size_t>(i)].value()
               : absent;
  }
  // Sub-parameter j of parameter i, 0 when not given.
  std::uint32_t Sub(int i, int j) const {
    if (i >= count || j >= params[static_cast<std::size_t>(i)].subs)
      return 0;
    return params[static_cast<std::size_t>(i)].sub[static_cast<std::size_t>(j)];
  }
};

// What the bytes from `start` (just past ESC [ or ESC O) amount to.
struct SequenceScan {
  enum Outcome : std::uint8_t {
    More,      // the sequence goes on past the bytes there are
    Complete,  // `used` bytes (counted from the start of the text) make `seq`
    Cut,       // a byte that cannot stand in a sequence ends it at `used`,
               // unfinished; that byte is read on its own
  } outcome = More;
  std::size_t used = 0;
  ControlSequence seq;
};

// `dollar_final`: rxvt ends its Shift-modified keys with "$" (ESC [ 2 $);
// when set, a "$" after at most one parameter and no marker is a final byte,
// as it is nowhere else (DECRPM's CSI ? 2004 ; 1 $ y goes on to its "y").
SequenceScan ScanControlSequence(std::string_view s, std::size_t start, bool dollar_final);

}  // namespace pickfile
