// The numbers aliases may no longer take, kept so that numbering steps past
// whatever is taken at once, however the names fall into groups.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "internal/dos_names.h"

namespace pickfile {

// An alias is base~n.ext with as much of the base as the digits of n leave
// room for, so groups whose bases start alike meet once their numbers grow
// (FILE00~9 and FILE01~9 both go on to FILE0~10). Taken numbers are kept for
// each alias space (the base as cut, the extension, the count of digits) as
// runs of consecutive numbers: a group that meets the numbers of others steps
// past each whole run at once instead of trying its numbers one by one.
class AliasNumbers {
  // First number to last, inclusive; two runs never touch.
  using Runs = std::map<std::uint32_t, std::uint32_t>;

 public:
  // Where a group of names sharing their alias parts has got to.
  struct Cursor {
    std::uint32_t next = 1;
    std::size_t digits = 0;  // of the space below, 0 before the first claim
    Runs* space = nullptr;
  };

  // Takes the number of a DOS name that has the shape of an alias.
  void Note(std::string_view dos_name);
  // The first number from the cursor on whose alias no other name has (with a
  // to z folded), taken now; kMaxAliasNumber, taken or not, when none is left.
  std::uint32_t Claim(const AliasParts& p, Cursor& c);

 private:
  Runs& SpaceOf(std::string_view base, std::string_view ext, std::size_t digits);
  static std::uint32_t FirstFree(const Runs& r, std::uint32_t n);
  static void Take(Runs& r, std::uint32_t n);

  std::unordered_map<std::string, Runs> spaces_;
};

}  // namespace pickfile
