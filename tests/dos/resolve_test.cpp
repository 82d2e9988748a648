// Path resolution: DOS paths, absolute and relative, to host paths, also
// through directories that cannot be listed.
#include <pickfile/platform/dos/dos_fs.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "dos_fs_fixture.h"
#include "dos_listing.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

TEST_F(DosFsTest, ResolvesByDosNames) {
  tree.MakeSample();
  tree.Dir("My Projects");
  const std::string root = tree.Root();
  struct Case {
    std::string dos;
    std::uint16_t code;
    std::string host;
  };
  const Case cases[] = {
      {tree.Dos("README"), kDosOk, root + "/README"},
      {tree.Dos("readme"), kDosOk, root + "/README"},
      {tree.Dos("README.TXT"), kDosOk, root + "/readme.txt"},
      {tree.Dos("cmakel~1.txt"), kDosOk, root + "/CMakeLists.txt"},
      {tree.Dos("MYPROJ~1"), kDosOk, root + "/My Projects"},
      {tree.Dos("SUB\\..\\SUB\\.\\INNER.C"), kDosOk, root + "/sub/inner.c"},
      {"c:" + tree.Dos().substr(2) + "/sub/inner.c", kDosOk, root + "/sub/inner.c"},
      {"C:\\..\\..", kDosOk, "/"},
      {tree.Dos("NOSUCH\\FILE.TXT"), kDosPathNotFound, ""},
      {tree.Dos("NOSUCH.TXT"), kDosFileNotFound, ""},
      {tree.Dos("README\\X"), kDosPathNotFound, ""},
      {tree.Dos("CMakeLists.txt"), kDosFileNotFound, ""},  // the host name is not a DOS name
      {"A:\\TMP", kDosPathNotFound, ""},
      {"XY:FILE.TXT", kDosPathNotFound, ""},
      {"C:\\TMP\\A:B", kDosPathNotFound, ""},
      {"1:\\", kDosPathNotFound, ""},
  };
  for (const Case& c : cases) {
    FsResolved r = FsResolve(c.dos);
    EXPECT_EQ(r.code, c.code) << c.dos;
    if (c.code == kDosOk) {
      EXPECT_EQ(r.host, c.host) << c.dos;
    }
  }
}

TEST_F(DosFsTest, RelativePathsStartAtTheWorkingDirectory) {
  tree.MakeSample();
  ASSERT_EQ(chdir(tree.Host("sub").c_str()), 0);
  EXPECT_EQ(FsResolve("INNER.C").host, tree.Host("sub/inner.c"));
  EXPECT_EQ(FsResolve("C:..\\README").host, tree.Host("README"));
  EXPECT_EQ(FsResolve("").host, tree.Host("sub"));
}

// A home directory's parent that lists for nobody, and one that does not.
TEST_F(DosFsTest, ResolvesThroughADirectoryThatCannotBeListed) {
  if (!CanRunAsNobody())
    GTEST_SKIP() << kNeedsRoot;
  tree.Dir("home", 0711);
  tree.Dir("home/ann", 0755);
  tree.File("home/ann/notes.txt", 4);
  tree.Dir("home/My Files", 0755);
  tree.File("home/My Files/plan.txt", 4);
  const std::string dos = tree.Dos();
  ASSERT_EQ(chdir(tree.Host("home/My Files").c_str()), 0);
  int rc = RunAsNobody([&] {
    // Not listable: "ANN" is found by trying it in lower case.
    if (FsResolve(dos + "\\HOME\\ANN\\NOTES.TXT").host != tree.Host("home/ann/notes.txt"))
      return 1;
    if (FsResolve(dos + "\\HOME\\NOBODY").code != kDosFileNotFound)
      return 2;
    // The way to the working directory is known, alias and all.
    if (CurrentDos() != dos.substr(3) + "\\home\\MYFILE~1")
      return 3;
    if (FsResolve(dos + "\\HOME\\MYFILE~1\\PLAN.TXT").host != tree.Host("home/My Files/plan.txt"))
      return 4;
    Listing l = SearchAll(dos + "\\HOME\\MYFILE~1\\*.*");
    if (l.first != kDosOk || !l.Find("plan.txt"))
      return 5;
    // Listing the unlistable directory itself is refused.
    if (SearchAll(dos + "\\HOME\\*.*").first != kDosAccessDenied)
      return 6;
    return 0;
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace

}  // namespace pickfile
