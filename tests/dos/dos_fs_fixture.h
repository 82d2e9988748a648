// What the tests of the DOS view share: the list's key of a DOS name, the
// current directory as the host and as DOS see it, and a fixture with a
// temp tree that reads stamps in UTC.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include <pickfile/platform/dos/dos_fs.h>
#include "fresh_context.h"
#include "temp_tree.h"

namespace pickfile {

inline std::string Folded(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The list's 12-character key of a DOS name.
inline std::string KeyOf(std::string_view name) {
  std::size_t dot = std::min(name.find('.'), name.size());
  std::string base(name.substr(0, dot)), ext(name.substr(dot));
  base.resize(8, ' ');
  ext.resize(4, ' ');
  return Folded(base + ext);
}

inline std::string CurrentHost() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

inline std::string CurrentDos() {
  char buf[64];
  return FsCurrentDir(0, buf) ? buf : "<fails>";
}

// Stamps are local time; the tests read them in UTC.
class DosFsTest : public ::testing::Test {
 protected:
  FreshContext fresh;  // first: it goes last
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  TempTree tree;
  CwdGuard cwd;  // goes first, so the tree is left before it is removed
};

}  // namespace pickfile
