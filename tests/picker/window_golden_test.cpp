// The whole picker window as a person sees it, compared cell by cell
// (glyphs and attributes) with a reviewed dump. Set PICKFILE_UPDATE_GOLDEN=1
// to write the dump anew after an intended change, then review the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <pickfile/picker/pick_file.h>
#include "pick_fixture.h"

namespace pickfile {

namespace {

std::string GoldenPath(const std::string& name) {
  return (std::filesystem::path(__FILE__).parent_path() / "golden" / name).string();
}

void CompareWithGolden(const std::string& name, const std::string& dump) {
  const std::string path = GoldenPath(name);
  if (const char* u = std::getenv("PICKFILE_UPDATE_GOLDEN"); u && *u == '1') {
    std::ofstream(path) << dump;
    return;
  }
  std::ifstream in(path);
  ASSERT_TRUE(in) << "no golden dump at " << path;
  std::stringstream want;
  want << in.rdbuf();
  // Line by line, so a failure names the row.
  std::istringstream a(dump), b(want.str());
  std::string got_line, want_line;
  for (int n = 1; std::getline(b, want_line); ++n) {
    ASSERT_TRUE(std::getline(a, got_line)) << name << ": dump ends early at line " << n;
    EXPECT_EQ(got_line, want_line) << name << " line " << n;
  }
  EXPECT_FALSE(std::getline(a, got_line)) << name << ": dump has extra lines";
}

class WindowGolden : public PickTest {};

TEST_F(WindowGolden, MaskEntryAndBrowsingLookAsReviewed) {
  // One level down, so that "." and ".." carry stamps the test sets.
  MakeRoot("PKGOLD");
  Dir("HOME");
  File("HOME/COMMAND.COM", 47845);
  File("HOME/README", 0);
  File("HOME/big.iso", 10LL * 1000 * 1000 * 1000);
  File("HOME/CMakeLists.txt", 1234);
  Dir("HOME/TOOLS");
  Stamp("HOME");
  Stamp("");
  ASSERT_EQ(chdir((root_ + "/HOME").c_str()), 0);
  std::vector<std::string> dumps;
  term.on_wait = [&](HeadlessTerminal&) { dumps.push_back(Dump()); };
  term.PushKeys({kKeyEnter, kKeyDown, kKeyDown, kKeyEsc});
  Text mask = "*.*", file;
  PickFile(mask, file);
  ASSERT_EQ(dumps.size(), 4u);
  CompareWithGolden("mask_entry.txt", dumps[0]);
  CompareWithGolden("browsing.txt", dumps[3]);
}

}  // namespace

}  // namespace pickfile
