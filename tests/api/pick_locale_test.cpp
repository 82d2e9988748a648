// A pick leaves the host's locale as the host set it.
#include <pickfile/pickfile.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "pty_child.h"
#include "temp_tree.h"

namespace pickfile {
namespace {

// The pick runs in a child on a pseudo-terminal, where the child compares its own locale
// afterwards: the exit code carries the verdict, the printed line the locale's name for a failure
// message.
TEST(PickLocale, APickLeavesTheHostsLocaleAsItWas) {
  TempTree tree;
  tree.File("ONE.TXT");
  const std::string dir = tree.Root();
  PtyChild child = SpawnOnPty("xterm-256color", 80, 25, [&dir] {
    std::setlocale(LC_ALL, "C");
    PickOptions options;
    options.start_dir = dir;
    Pick(options);
    // A null locale argument only queries, so the check changes nothing itself.
    const char* now = std::setlocale(LC_ALL, nullptr);
    std::printf("LOCALE AFTER [%s]\n", now);
    std::fflush(stdout);
    return std::strcmp(now, "C") == 0 ? 0 : 1;
  });
  std::size_t from = 0;
  ASSERT_TRUE(child.ReadUntil("Enter mask", from)) << child.Wait();
  // Esc ends the pick from the mask field, letting the child reach its check.
  child.Type("\x1b");
  ASSERT_TRUE(child.ReadUntil("LOCALE AFTER", from)) << child.Wait();
  const int code = child.Wait();
  EXPECT_EQ(code, 0) << child.output.substr(child.output.find("LOCALE AFTER"));
}

}  // namespace
}  // namespace pickfile
