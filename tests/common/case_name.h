// Names for the cases of a parameterised test, made from the text that says
// what each case checks, so that a test's name is the same on every run and
// tells what failed (GoogleTest's default is the case's index).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace pickfile {

// Letters and digits are kept, "." is spelled "dot" (so that "on ." and
// "on .." differ), and every other run of characters becomes one "_".
inline std::string TestNameFrom(std::string_view what) {
  std::string name;
  bool gap = false;
  auto put = [&](std::string_view word) {
    if (gap && !name.empty())
      name += '_';
    gap = false;
    name += word;
  };
  for (const char& c : what) {
    if (c == '.') {
      gap = true;
      put("dot");
      gap = true;
    } else if (std::isalnum(static_cast<unsigned char>(c))) {
      put(std::string_view(&c, 1));
    } else {
      gap = true;
    }
  }
  return name;
}

// For INSTANTIATE_TEST_SUITE_P, with a parameter that has a `what` text.
struct NameFromWhat {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return TestNameFrom(info.param.what);
  }
};

}  // namespace pickfile
