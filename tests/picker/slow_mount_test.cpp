// Listings through a FUSE mount that lists every entry's type as unknown, as
// some file systems do, and answers status calls slowly: whatever the
// attribute set needs of an entry's kind is read before the search answers,
// and the deferred list once complete is the eager one.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <pickfile/picker/dir_list.h>
#include <pickfile/picker/pick_file.h>
#include <pickfile/platform/dos/dos_fs.h>
#include "dos_listing.h"
#include "pick_fixture.h"

namespace pickfile {

namespace {

class SlowMountTest : public PickTest {
 protected:
  void SetUp() override {
    PickTest::SetUp();
#ifndef PICKFILE_SLOW_FS
    GTEST_SKIP() << "built without libfuse3: no slow mount";
#else
    if (access("/dev/fuse", R_OK | W_OK) != 0)
      GTEST_SKIP() << "no /dev/fuse here: no slow mount";
    const std::string name = "sm" + std::to_string(getpid() % 1000000);
    MakeRoot(name);
    source_ = root_ + "/src";
    mount_ = root_ + "/mnt";
    std::filesystem::create_directories(source_ + "/SUB");
    std::filesystem::create_directories(mount_);
    for (const char* f : {"A.TXT", "B.TXT", "Z.TXT"})
      File(std::string("src/") + f, 3);
    ASSERT_EQ(symlink("SUB", (source_ + "/LINKDIR").c_str()), 0);
    ASSERT_EQ(symlink("A.TXT", (source_ + "/LINKFILE").c_str()), 0);
    // 200 microseconds a status call, every entry's type unknown. Built with
    // the tests' sanitizers, the mount's parent must not fail its exit over
    // what the FUSE library keeps for the daemon.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + std::string(PICKFILE_SLOW_FS) +
                                " " + source_ + " " + mount_ + " 200 --unknown-types 2>/dev/null";
    if (std::system(command.c_str()) != 0)
      GTEST_SKIP() << "the slow mount cannot be mounted here";
    mounted_ = true;
    dos_ = "C:\\tmp\\" + name + "\\mnt\\";
#endif
  }
  void TearDown() override {
    if (mounted_ && umount2(mount_.c_str(), MNT_DETACH) != 0)
      ADD_FAILURE() << "cannot unmount " << mount_;
    FsSetSearchThreads(0);
    PickTest::TearDown();
  }

  std::string source_, mount_, dos_;
  bool mounted_ = false;
};

// Directories and system files are refused by their kind, which only the
// status tells here: the deferred search reads it for every entry the
// attribute set could refuse, and answers as the eager one does.
TEST_F(SlowMountTest, TheKindTheAttributeSetNeedsIsReadBeforeTheAnswer) {
  struct Case {
    std::uint16_t attr_set;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {0x00, {"A.TXT", "B.TXT", "LINKFILE", "Z.TXT"}},
      {0x10, {".", "..", "A.TXT", "B.TXT", "LINKDIR", "LINKFILE", "SUB", "Z.TXT"}},
      {0x3F, {".", "..", "A.TXT", "B.TXT", "LINKDIR", "LINKFILE", "SUB", "Z.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr_set);
    const Listing eager = SearchAll(dos_ + "*.*", c.attr_set);
    EXPECT_EQ(eager.Names(), c.names);
    std::uint32_t handle = 0;
    FsFound f;
    std::vector<std::string> deferred;
    for (std::uint16_t code =
             FsFindFirst((dos_ + "*.*").c_str(), c.attr_set, &handle, &f, FsCompletion::Deferred);
         code == kDosOk; code = FsFindNext(handle, &f)) {
      deferred.push_back(f.name);
      FsFound done = f;
      ASSERT_EQ(FsFindComplete(handle, &done), kDosOk);
      const FsFound& e = eager.found[deferred.size() - 1];
      EXPECT_EQ(done.attr, e.attr) << f.name;
      EXPECT_EQ(done.size, e.size) << f.name;
    }
    FsFindEnd(handle);
    EXPECT_EQ(deferred, c.names);
  }
}

// The list through the slow mount, completed, is the eager list; with one
// thread and with several.
TEST_F(SlowMountTest, TheDeferredListOnceCompleteIsTheEagerList) {
  auto rows = [](const DirList& list) {
    std::vector<std::string> out;
    for (const DirEntry* e = list.ListHead; e; e = e->Next)
      if (!(e->Ext == "..  "))  // /tmp's stamp, which other tests change
        out.push_back((e->Name + e->Ext + e->Info() + e->Date() + e->Time()).Str());
    return out;
  };
  DirList list;
  ASSERT_TRUE(LoadDirectory(list, Text(dos_ + "*.*"), FsCompletion::BeforeHandedOut));
  const std::vector<std::string> eager = rows(list);
  ReleaseDirList(list);
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    FsSetSearchThreads(threads);
    ASSERT_TRUE(LoadDirectory(list, Text(dos_ + "*.*")));
    CompleteEntries(list, list.ListHead, 100);
    EXPECT_EQ(rows(list), eager);
    ReleaseDirList(list);
  }
}

}  // namespace

}  // namespace pickfile
