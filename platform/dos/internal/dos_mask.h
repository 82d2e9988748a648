// DOS masks: the last component of a search, matched against DOS names.
#pragma once

#include <string_view>

namespace pickfile {

// A mask in the 11-character form of a name field of 8 and an extension of 3,
// blank padded, in which "*" fills the rest of its field with "?".
class DosMask {
 public:
  explicit DosMask(std::string_view mask);
  bool Matches(std::string_view dos_name) const;
  // Whether every name matches (as "*.*" does): nothing need be looked at.
  bool MatchesAll() const { return all_; }

 private:
  bool empty_;
  bool all_ = false;
  char m_[11];
};

}  // namespace pickfile
