/*
 * Compares DOS names with a mask by laying both out as 11 blank-padded characters, so that
 * matching is one pass over fixed positions, with letter case folded.
 */
#include "internal/dos_mask.h"

#include <pickfile/platform/dos/dos_fs.h>

#include <algorithm>
#include <cstring>

#include <pickfile/platform/ascii_case.h>
#include "internal/dos_names.h"

namespace pickfile {

namespace {

// A name or mask in the 11-character form; "." and ".." stand in the name
// field as they are.
void Expand(std::string_view s, char out[11]) {
  std::memset(out, ' ', 11);
  if (IsDotName(s)) {
    std::memcpy(out, s.data(), s.size());
    return;
  }
  std::size_t i = 0;
  auto field = [&](std::size_t from, std::size_t width) {
    std::size_t pos = 0;
    for (; i < s.size() && s[i] != '.'; ++i) {
      // Keeps scanning past a full field so that i still stops at the dot, where the extension
      // begins.
      if (pos >= width)
        continue;
      if (s[i] == '*') {
        std::memset(out + from + pos, '?', width - pos);
        pos = width;
      } else {
        out[from + pos++] = s[i];
      }
    }
  };
  field(0, 8);
  if (i < s.size())
    ++i;  // the dot
  field(8, 3);
}

}  // namespace

DosMask::DosMask(std::string_view mask) : empty_(mask.empty()) {
  Expand(mask, m_);
  // True for "*.*", but not for "*", whose blank extension admits only names without one.
  all_ = !empty_ && std::all_of(m_, m_ + 11, [](char c) { return c == '?'; });
}

bool DosMask::Matches(std::string_view dos_name) const {
  if (empty_ || all_)
    return !empty_;
  char n[11];
  Expand(dos_name, n);
  for (int k = 0; k < 11; ++k) {
    // A '?' also accepts padding, so "A?" matches "A".
    if (m_[k] != '?' && AsciiUpper(m_[k]) != AsciiUpper(n[k]))
      return false;
  }
  return true;
}

bool FsMaskMatches(std::string_view mask, std::string_view dos_name) {
  return DosMask(mask).Matches(dos_name);
}

}  // namespace pickfile
