// What the tests of the DOS view read of a search: every entry it delivers
// and the codes that began and ended it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <pickfile/platform/dos/dos_fs.h>

namespace pickfile {

// Every entry a search delivers, and the code of the call that ended it.
struct Listing {
  std::uint16_t first = 0;   // code of find first
  std::uint16_t last = 0;    // code that ended the search
  std::uint32_t handle = 0;  // the search's: a deferred one stays open on it
  std::vector<FsFound> found;
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const FsFound& f : found)
      n.push_back(f.name);
    return n;
  }
  const FsFound* Find(std::string_view name) const {
    for (const FsFound& f : found) {
      if (name == f.name)
        return &f;
    }
    return nullptr;
  }
};

inline Listing SearchAll(const std::string& path,
                         std::uint16_t attr_set = 0x3F,
                         FsCompletion completion = FsCompletion::BeforeHandedOut) {
  Listing l;
  FsFound f;
  l.first = FsFindFirst(path.c_str(), attr_set, &l.handle, &f, completion);
  std::uint16_t code = l.first;
  while (code == kDosOk) {
    l.found.push_back(f);
    code = FsFindNext(l.handle, &f);
  }
  l.last = code;
  return l;
}

inline bool operator==(const FsFound& a, const FsFound& b) {
  return a.attr == b.attr && a.stamp == b.stamp && a.size == b.size &&
         std::string_view(a.name) == std::string_view(b.name);
}

// The same entry, the same but for a stamp that others may change between
// two listings: that of /tmp, shared by every test, which ".." of a
// directory made in it stands for.
inline bool SameEntry(const FsFound& a, const FsFound& b, bool stamp_may_move) {
  FsFound c = b;
  if (stamp_may_move)
    c.stamp = a.stamp;
  return a == c;
}

}  // namespace pickfile
