// The current directory: described in DOS names and changed through them,
// refused where it cannot be listed or would be too long, and the physical
// one whatever links led there.
#include <pickfile/platform/dos/dos_fs.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <pickfile/platform/dos/runtime_dir.h>
#include "dos_fs_fixture.h"
#include "dos_listing.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

TEST_F(DosFsTest, CurrentDirectoryRoundTrip) {
  tree.MakeSample();
  tree.Dir("My Projects/deep");
  EXPECT_EQ(FsCurrentDrive(), 2);
  ASSERT_EQ(FsChangeDir(tree.Dos().c_str()), kDosOk);
  EXPECT_EQ(CurrentHost(), tree.Root());
  EXPECT_EQ(CurrentDos(), tree.Dos().substr(3));
  ASSERT_EQ(FsChangeDir("myproj~1\\DEEP"), kDosOk);
  EXPECT_EQ(CurrentHost(), tree.Host("My Projects/deep"));
  EXPECT_EQ(CurrentDos(), tree.Dos().substr(3) + "\\MYPROJ~1\\deep");
  // What the runtime reads can be handed back to it.
  Text here = RuntimeCurrentDir();
  EXPECT_EQ(here.Str(), tree.Dos() + "\\MYPROJ~1\\deep");
  ASSERT_EQ(FsChangeDir("..\\.."), kDosOk);
  ChangeCurrentDir(here.View());
  EXPECT_EQ(CurrentHost(), tree.Host("My Projects/deep"));
  ChangeCurrentDir("C:");  // a drive alone changes nothing
  EXPECT_EQ(CurrentHost(), tree.Host("My Projects/deep"));
  ChangeCurrentDir("q:\\");  // another drive: ignored
  EXPECT_EQ(CurrentHost(), tree.Host("My Projects/deep"));
  ChangeCurrentDir("c:\\");
  EXPECT_EQ(CurrentHost(), "/");
  EXPECT_EQ(RuntimeCurrentDir().Str(), "C:\\");
  EXPECT_EQ(CurrentDos(), "");
  char buf[64];
  EXPECT_FALSE(FsCurrentDir(1, buf));
}

TEST_F(DosFsTest, ChangeDirectoryFailures) {
  tree.MakeSample();
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  EXPECT_EQ(FsChangeDir("NOSUCH"), kDosPathNotFound);
  EXPECT_EQ(FsChangeDir("README"), kDosPathNotFound);
  EXPECT_EQ(FsChangeDir("A:\\"), kDosPathNotFound);
  EXPECT_EQ(FsChangeDir(""), kDosPathNotFound);
  EXPECT_EQ(CurrentHost(), tree.Root());
}

TEST_F(DosFsTest, ChangeDirectoryRefusedWhereItCannotList) {
  if (!CanRunAsNobody())
    GTEST_SKIP() << kNeedsRoot;
  tree.MakeSample();
  tree.Dir("xonly", 0311);
  tree.Dir("ronly", 0644);
  tree.Dir("open", 0755);
  const std::string dos = tree.Dos();
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  int rc = RunAsNobody([&] {
    if (FsChangeDir("LOCKED") != kDosAccessDenied)
      return 1;
    if (FsChangeDir("XONLY") != kDosAccessDenied)
      return 2;
    if (FsChangeDir((dos + "\\RONLY").c_str()) != kDosAccessDenied)
      return 3;
    if (CurrentHost() != tree.Root())
      return 4;
    if (FsChangeDir("OPEN") != kDosOk || CurrentHost() != tree.Host("open"))
      return 5;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  // Root may list it.
  EXPECT_EQ(FsChangeDir("LOCKED"), kDosOk);
}

TEST_F(DosFsTest, CurrentDirectoryPathsStopAt59Characters) {
  // "TMP\pkXXXXXX" is 12 characters; five more of 9 make 57.
  const std::string five = "AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA/AAAAAAAA";
  tree.Dir(five + "/B");
  tree.Dir(five + "/BB");
  ASSERT_EQ(chdir(tree.Host(five).c_str()), 0);
  ASSERT_EQ(CurrentDos().size(), 57u);
  EXPECT_EQ(FsChangeDir("BB"), kDosPathNotFound);
  EXPECT_EQ(CurrentHost(), tree.Host(five));
  ASSERT_EQ(FsChangeDir("B"), kDosOk);
  EXPECT_EQ(CurrentDos().size(), 59u);
  // Started somewhere deeper: the current directory cannot be described.
  ASSERT_EQ(chdir(tree.Host(five + "/BB").c_str()), 0);
  char buf[64];
  EXPECT_FALSE(FsCurrentDir(0, buf));
  EXPECT_EQ(RuntimeCurrentDir().Str(), "C:\\");
  EXPECT_EQ(FsChangeDir(".."), kDosOk);
}

TEST_F(DosFsTest, CurrentDirectoryThatNoLongerExists) {
  tree.Dir("gone");
  ASSERT_EQ(chdir(tree.Host("gone").c_str()), 0);
  ASSERT_EQ(rmdir(tree.Host("gone").c_str()), 0);
  char buf[64];
  EXPECT_FALSE(FsCurrentDir(0, buf));
  EXPECT_EQ(RuntimeCurrentDir().Str(), "C:\\");
}

TEST_F(DosFsTest, WorkingDirectoryIsThePhysicalOne) {
  tree.MakeSample();
  tree.Dir("other/inside");
  tree.Link("shortcut", "other/inside");
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);
  ASSERT_EQ(FsChangeDir("SHORTCUT"), kDosOk);
  EXPECT_EQ(CurrentHost(), tree.Host("other/inside"));
  EXPECT_EQ(CurrentDos(), tree.Dos().substr(3) + "\\other\\inside");
  ASSERT_EQ(FsChangeDir(".."), kDosOk);
  EXPECT_EQ(CurrentHost(), tree.Host("other"));
  // Through a link in the middle of a path too.
  EXPECT_EQ(FsResolve(tree.Dos("SHORTCUT\\..\\INSIDE")).host, tree.Host("other/inside"));
}

}  // namespace

}  // namespace pickfile
