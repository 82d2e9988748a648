// A pick in a large directory: entering one of its subdirectories lists the
// large directory once, for the list the user chose from; the directory step
// and the next pass learn the way from that listing. Listings are counted
// through the listing hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include <pickfile/picker/pick_file.h>
#include <pickfile/platform/dos/dos_fs.h>
#include <pickfile/platform/heap.h>
#include "pick_fixture.h"
#include "temp_tree.h"

namespace pickfile {

namespace {

class LargeDirectoryTest : public PickTest {
 protected:
  void SetUp() override {
    PickTest::SetUp();
    MakeRoot("PKLARGE");
    char name[64];
    for (int i = 0; i < 3000; ++i) {
      std::snprintf(name, sizeof name, "a file named %04d.txt", i);
      File(name);
    }
    Dir("Sub Folder");  // SUBFOL~1, the last entry of the list
    File("Sub Folder/inner.txt");
    LetStampsSettle();
    FsSetListingHook([this](const std::string& dir, FsListingStep step) {
      if (step == FsListingStep::Opened)
        ++listings_[dir];
    });
  }
  void TearDown() override {
    FsSetListingHook(nullptr);
    PickTest::TearDown();
  }

  std::map<std::string, int> listings_;
};

TEST_F(LargeDirectoryTest, EnteringASubdirectoryListsTheLargeDirectoryOnce) {
  EnterRoot();
  term.PushKey(kKeyEnter);  // the all-files spec of the large directory
  term.PushKey(kKeyEnd);    // SUBFOL~1
  term.PushKey(kKeyEnter);  // into it
  term.PushKey(kKeyEsc);    // on "." of the subdirectory: the pick ends
  Text mask = "*.*", file = "";
  EXPECT_EQ(PickFile(mask, file), kKeyEsc);
  EXPECT_EQ(file, "SUBFOL~1");
  EXPECT_EQ(Cwd(), root_ + "/Sub Folder");
  EXPECT_EQ(listings_[root_], 1) << "the large directory was listed again";
  EXPECT_EQ(listings_[root_ + "/Sub Folder"], 1);
  EXPECT_EQ(HeapInUse(), 0u);
}

}  // namespace

}  // namespace pickfile
