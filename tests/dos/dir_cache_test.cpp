// What resolution, the current-directory call and change directory keep of
// the directories they list: a directory is listed once while it stays the
// same, and seen anew once it changes. Listings are counted through the
// listing hook.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include <pickfile/platform/dos/dos_fs.h>
#include "dos_listing.h"
#include "fresh_context.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

std::string CurrentDos() {
  char buf[64];
  return FsCurrentDir(0, buf) ? buf : "<fails>";
}

std::string CurrentHost() {
  char buf[4096];
  return getcwd(buf, sizeof buf) ? buf : "";
}

class DirCacheTest : public ::testing::Test {
 protected:
  FreshContext fresh;  // first: it goes last
  void SetUp() override {
    FsSetListingHook([this](const std::string& dir, FsListingStep step) {
      if (step == FsListingStep::Opened)
        ++listings_[dir];
    });
  }
  void TearDown() override { FsSetListingHook(nullptr); }
  int Listings(const std::string& dir) const {
    auto it = listings_.find(dir);
    return it == listings_.end() ? 0 : it->second;
  }

  TempTree tree;
  CwdGuard cwd;
  std::map<std::string, int> listings_;
};

// A large directory with a long-named subdirectory (found through its alias)
// and an 8.3 one, on the way of every call.
TEST_F(DirCacheTest, ADirectoryThatStaysTheSameIsListedOnce) {
  char name[64];
  for (int i = 0; i < 3000; ++i) {
    std::snprintf(name, sizeof name, "big/some file %04d.txt", i);
    tree.File(name);
  }
  tree.Dir("big/Long Subdirectory/deeper");
  tree.Dir("big/sub");
  tree.Dir("Another Long Directory");
  LetStampsSettle();
  const std::string big = tree.Host("big");
  const std::string dos_big = tree.Dos("BIG");

  EXPECT_EQ(FsResolve(dos_big + "\\LONGSU~1\\DEEPER").host,
            tree.Host("big/Long Subdirectory/deeper"));
  EXPECT_EQ(Listings(big), 1);
  EXPECT_EQ(FsResolve(dos_big + "\\longsu~1").host, tree.Host("big/Long Subdirectory"));
  ASSERT_EQ(FsChangeDir((dos_big + "\\LONGSU~1").c_str()), kDosOk);
  EXPECT_EQ(CurrentHost(), tree.Host("big/Long Subdirectory"));
  EXPECT_EQ(CurrentDos(), tree.Dos().substr(3) + "\\big\\LONGSU~1");
  ASSERT_EQ(FsChangeDir("..\\SUB"), kDosOk);
  EXPECT_EQ(CurrentDos(), tree.Dos().substr(3) + "\\big\\sub");
  EXPECT_EQ(Listings(big), 1) << "listed again though nothing changed";
  // A search teaches the names of the subdirectories it lists.
  ASSERT_EQ(SearchAll(tree.Dos("*.*")).first, kDosOk);
  const int root_listings = Listings(tree.Root());
  EXPECT_EQ(FsResolve(tree.Dos("ANOTHE~1")).host, tree.Host("Another Long Directory"));
  EXPECT_EQ(Listings(tree.Root()), root_listings);
}

TEST_F(DirCacheTest, ARenamedOrRemovedParentIsSeen) {
  tree.Dir("parent/Child Directory");
  tree.File("parent/Child Directory/file.txt");
  LetStampsSettle();
  const std::string child = tree.Dos("PARENT\\CHILDD~1");
  ASSERT_EQ(FsResolve(child + "\\FILE.TXT").code, kDosOk);
  ASSERT_EQ(FsChangeDir(child.c_str()), kDosOk);
  ASSERT_EQ(chdir(tree.Root().c_str()), 0);

  ASSERT_EQ(rename(tree.Host("parent").c_str(), tree.Host("moved").c_str()), 0);
  EXPECT_EQ(FsResolve(child + "\\FILE.TXT").code, kDosPathNotFound);
  EXPECT_EQ(FsChangeDir(child.c_str()), kDosPathNotFound);
  EXPECT_EQ(FsResolve(tree.Dos("MOVED\\CHILDD~1\\FILE.TXT")).host,
            tree.Host("moved/Child Directory/file.txt"));

  // Another directory in the old place, with other contents.
  tree.Dir("parent/Child Directory Two");
  EXPECT_EQ(FsResolve(child).host, tree.Host("parent/Child Directory Two"));

  ASSERT_EQ(rename(tree.Host("moved/Child Directory").c_str(), tree.Host("gone").c_str()), 0);
  EXPECT_EQ(FsResolve(tree.Dos("MOVED\\CHILDD~1")).code, kDosFileNotFound);
}

// An entry added to a directory changes the aliases of others: the next call
// lists it again and finds what is there now.
TEST_F(DirCacheTest, ADirectoryThatChangedIsListedAnew) {
  tree.File("dir/longfilename.txt");
  LetStampsSettle();
  const std::string first = tree.Dos("DIR\\LONGFI~1.TXT");
  EXPECT_EQ(FsResolve(first).host, tree.Host("dir/longfilename.txt"));
  EXPECT_EQ(FsResolve(first).host, tree.Host("dir/longfilename.txt"));
  EXPECT_EQ(Listings(tree.Host("dir")), 1);

  tree.File("dir/LONGFI~1.TXT");  // an 8.3 name takes the alias
  EXPECT_EQ(FsResolve(first).host, tree.Host("dir/LONGFI~1.TXT"));
  EXPECT_EQ(FsResolve(tree.Dos("DIR\\LONGFI~2.TXT")).host, tree.Host("dir/longfilename.txt"));
  EXPECT_EQ(Listings(tree.Host("dir")), 3);
}

// A listing during which the directory changed is not kept.
TEST_F(DirCacheTest, WhatChangedWhileItWasReadIsNotKept) {
  tree.File("dir/longfilename.txt");
  LetStampsSettle();
  const std::string dir = tree.Host("dir");
  FsSetListingHook([&](const std::string& d, FsListingStep step) {
    if (d != dir)
      return;
    if (step == FsListingStep::Opened)
      ++listings_[d];
    if (step == FsListingStep::NamesRead && listings_[d] == 1)
      tree.File("dir/another long name.txt");
  });
  const std::string alias = tree.Dos("DIR\\LONGFI~1.TXT");
  EXPECT_EQ(FsResolve(alias).host, tree.Host("dir/longfilename.txt"));
  EXPECT_EQ(FsResolve(alias).host, tree.Host("dir/longfilename.txt"));
  EXPECT_EQ(Listings(dir), 2);
}

// Stamps that keep whole seconds (ext3 with small inodes, say), simulated by
// dropping their fractions. A rename in the second of the last change leaves
// them as they were, so names learnt within that second are not kept (kept,
// they would still say PROJEC~2 is Gamma); names learnt once a whole second
// has passed are kept, and the rename is seen.
TEST_F(DirCacheTest, WholeSecondStampsKeepNamesOnlyOnceTheirSecondHasPassed) {
  FsSetDirStatusFilter([](struct stat& st) {
    st.st_mtim.tv_nsec = 0;
    st.st_ctim.tv_nsec = 0;
  });
  for (bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "read a second after the change" : "read within its second");
    TempTree t;
    t.Dir("dir/Project Beta");
    t.Dir("dir/Project Gamma");
    if (wait) {
      struct stat st;
      ASSERT_EQ(stat(t.Host("dir").c_str(), &st), 0);
      struct timespec now;
      do {
        struct timespec ms = {0, 10000000};
        nanosleep(&ms, nullptr);
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
      } while (now.tv_sec <= st.st_ctim.tv_sec);
    }
    listings_.clear();
    const std::string second = t.Dos("DIR\\PROJEC~2");
    EXPECT_EQ(FsResolve(second).host, t.Host("dir/Project Gamma"));
    EXPECT_EQ(FsResolve(second).host, t.Host("dir/Project Gamma"));
    if (wait) {
      EXPECT_EQ(Listings(t.Host("dir")), 1) << "a settled listing was not kept";
    }
    ASSERT_EQ(rename(t.Host("dir/Project Beta").c_str(), t.Host("dir/Project Zeta").c_str()), 0);
    EXPECT_EQ(FsResolve(second).host, t.Host("dir/Project Zeta"));
  }
  FsSetDirStatusFilter(nullptr);
}

}  // namespace

}  // namespace pickfile
